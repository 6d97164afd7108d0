#pragma once

#include "core/applicationsettings.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace MvpCore {

// Whether the desktop opens magnet links and torrent files with Corvalis. Turning it on makes
// Corvalis the user's default program for both (the desktop's default applications) and
// remembers the programs that were before it; turning it off gives those back. This is the
// user's own choice, apart from anything the built-in client's use changes.
//
// The desktop's tool takes its time: each change runs in the background, and finished() tells
// how it went. The setting is stored in app.conf once the desktop has taken it.
class DefaultHandlerSetting : public QObject
{
    Q_OBJECT

public:
    // Magnet links and torrent files.
    static const QStringList mimeTypes;
    // The desktop entry that the installation puts in place.
    static const QString desktopEntry;

    struct Outcome
    {
        Core::ApplicationSettings::DesktopParams params;
        QString error; // empty when the desktop took the change
    };

    explicit DefaultHandlerSetting(QObject* parent = nullptr);
    ~DefaultHandlerSetting() override;

    bool isOn() const;
    bool isBusy() const { return m_busy; }
    // Nothing happens while a change is under way, or when the setting is so already.
    void setOn(bool on);

    // The change itself, as it runs in the background: the desktop's defaults set or given
    // back, and the stored values that go with it.
    static Outcome change(bool on, const Core::ApplicationSettings::DesktopParams& current);

signals:
    // `on` is the setting as it now stands; `error` says why the change did not happen.
    void finished(bool on, const QString& error);

private:
    void apply(const Outcome& outcome);

    bool m_busy = false;
};

} // namespace MvpCore
