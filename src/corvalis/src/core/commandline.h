#pragma once

#include <QString>
#include <QStringList>

namespace Core {

// What one start of qvclient was asked for, read from its arguments:
//
//   qvclient [--hidden] [--debug] [FILE.torrent | file://URL | magnet:?LINK]...
//   qvclient --help | --version
//
// and the updater's own two forms ("-u VERSION" after an update, "-wu" after a check that
// found none). The torrents come out as absolute paths, resolved against the working folder
// of the start that named them (a later start hands them to the running one, whose working
// folder is another), and magnet links as they were given. Whatever else names no local file
// (another URL scheme, a file URL of another host) is kept as given, so that the program can
// name it when it refuses it.
class CommandLine
{
public:
    // `arguments` as the process got them, the program first; `workingFolder` resolves
    // relative paths. False, with errorString(), for an unknown option or a missing value.
    bool parse(const QStringList& arguments, const QString& workingFolder);
    QString errorString() const { return m_error; }

    bool helpRequested() const { return m_help; }
    bool versionRequested() const { return m_version; }
    // The tunnel library's own lines go to its log too.
    bool debug() const { return m_debug; }
    // Started in the tray, without showing the window: the login item starts it so.
    bool hidden() const { return m_hidden; }
    QStringList torrents() const { return m_torrents; }

    // The arguments of main(), decoded as the system encodes file names.
    static QStringList fromArgv(int argc, char** argv);
    // What --help prints.
    static QString helpText(const QString& program);
    // What --version prints.
    static QString versionText();

private:
    static QString torrentItem(const QString& argument, const QString& workingFolder);

    QString m_error;
    bool m_help = false;
    bool m_version = false;
    bool m_debug = false;
    bool m_hidden = false;
    QStringList m_torrents;
};

} // namespace Core
