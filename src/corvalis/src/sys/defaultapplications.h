#pragma once

#include <QString>
#include <QStringList>

namespace Sys {

// The programs the desktop opens files and links with, by MIME type (magnet links are
// "x-scheme-handler/magnet"): read and set through the desktop's own tool (xdg-mime, which
// speaks to whichever desktop runs), each program named by its desktop entry ("name.desktop").
//
// Every operation runs the tool and waits for it (at most the time given): call them off the
// GUI thread.
class DefaultApplications
{
public:
    explicit DefaultApplications(int timeoutMs = 10000);

    // The entry that opens `mimeType`, or empty when none does. False when it cannot be asked.
    bool query(const QString& mimeType, QString* desktopEntry);
    // Makes `desktopEntry` the one that opens each of `mimeTypes`.
    bool setDefault(const QStringList& mimeTypes, const QString& desktopEntry);
    // Takes `desktopEntry` out of the user's own choices for `mimeTypes` (the tool cannot): the
    // desktop then falls back on what the system and the installed programs say.
    bool clearDefault(const QStringList& mimeTypes, const QString& desktopEntry);

    // Whether the desktop knows the entry: it lies in an applications folder of the XDG data
    // folders.
    static bool isInstalled(const QString& desktopEntry);

    QString errorString() const { return m_error; }

private:
    bool run(const QStringList& arguments, QByteArray* output = nullptr);

    int m_timeoutMs;
    QString m_error;
};

} // namespace Sys
