/*
 * Turns one start's arguments into the requested flags and a list of torrents, resolving each file
 * argument against the starting process's working folder. parse() walks the arguments once after
 * the program name. Anything that is not an option, and everything after "--", goes through
 * torrentItem(), which keeps magnet links and non-local URLs as given and makes local paths
 * absolute. The updater's options are accepted and skipped here. helpText() and versionText() only
 * build the texts the caller prints.
 */
#include "core/commandline.h"

#include "core/global.h"
#include "sys/startupprovider.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

namespace Core {

namespace {

bool isMagnetLink(const QString& argument)
{
    return argument.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive);
}

// "scheme://" at the start, as the desktop hands files over (%U). A colon alone makes no URL:
// "Season 1: Pilot.torrent" is a file name.
bool hasUrlScheme(const QString& argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(argument).hasMatch();
}

} // namespace

QStringList CommandLine::fromArgv(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return arguments;
}

bool CommandLine::parse(const QStringList& arguments, const QString& workingFolder)
{
    *this = CommandLine();
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is taken as a file name, not an option, and so is every argument after "--".
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            m_torrents << torrentItem(argument, workingFolder);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            m_help = true;
        } else if (argument == QLatin1String("--version")) {
            m_version = true;
        } else if (argument == QLatin1String("--debug")) {
            m_debug = true;
        } else if (argument == QLatin1String(Sys::StartupProvider::hiddenStartOption)) {
            m_hidden = true;
        } else if (argument == QLatin1String("-wu")) {
            // The updater found no newer version; the program reads it from its arguments.
        } else if (argument == QLatin1String("-u")) {
            // The updater installed this version; the program records the check.
            if (++i == arguments.size()) {
                m_error = QStringLiteral("option '-u' needs the installed version");
                // On failure the torrents gathered so far are dropped, so a rejected command line
                // adds none.
                m_torrents.clear();
                return false;
            }
        } else {
            m_error = QStringLiteral("unknown option '%1'").arg(argument);
            m_torrents.clear();
            return false;
        }
    }
    return true;
}

QString CommandLine::torrentItem(const QString& argument, const QString& workingFolder)
{
    if (isMagnetLink(argument))
        return argument;
    if (hasUrlScheme(argument)) {
        const QUrl url(argument);
        const QString host = url.host();
        const bool thisComputer = host.isEmpty() || host == QLatin1String("localhost");
        if (!url.isValid() || !url.isLocalFile() || !thisComputer)
            return argument;
        // The path alone: Qt would take "localhost" for a share of another computer.
        return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(url.path()));
    }
    // Relative names resolve against workingFolder, and cleanPath removes "." and ".." parts;
    // "../a.torrent" in /home/u/dl becomes /home/u/a.torrent.
    return QDir::cleanPath(QDir(workingFolder).absoluteFilePath(argument));
}

QString CommandLine::helpText(const QString& program)
{
    return QStringLiteral(
               "Usage: %1 [OPTION]... [FILE.torrent | MAGNET-LINK]...\n"
               "Corvalis sends your torrent client's traffic through a private tunnel.\n"
               "\n"
               "Torrent files (paths or file:// URLs) and magnet links are added to the\n"
               "built-in client once the connection is protected. When Corvalis is running\n"
               "already, they go to it, and its window opens.\n"
               "\n"
               "  --hidden     start in the tray without opening the window\n"
               "  --debug      write the tunnel's own messages to its log as well\n"
               "  -h, --help   show this help and exit\n"
               "  --version    show the version and exit\n"
               "\n"
               "Logs: $XDG_STATE_HOME/Corvalis (~/.local/state/Corvalis).\n")
        .arg(program);
}

QString CommandLine::versionText()
{
    const Global global;
    return QStringLiteral("%1 %2\n").arg(global.appName(), global.appVersionString());
}

} // namespace Core
