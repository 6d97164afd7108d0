/*
 * Reports whether a process with a given name is running, judged from the entries under /proc.
 * runningNames reads each process's command line and records it with NULs turned to blanks. When
 * the program can be resolved, it also records a form whose program part is its real path.
 * Processes without a command line are recorded by their bracketed comm. anyRunning builds that
 * set once, then tries each name as given and again through canonicalName.
 */
#include "processtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Reads at most 64 KiB. A file that cannot be opened gives an empty array, which callers treat as
// no command line.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(64 * 1024);
}

// The command line with the program named by its real path; empty when it names none.
QString canonicalCommandLine(const QString& base, const QList<QByteArray>& argv)
{
    QString program = QString::fromLocal8Bit(argv.value(0));
    // A program named without a slash was found through the search path, so its real path cannot
    // be known here.
    if (!program.contains(QLatin1Char('/')))
        return QString();
    // A relative program path is resolved against the process's working folder, read from its cwd
    // link.
    if (QDir::isRelativePath(program))
        program = QFileInfo(base + QStringLiteral("/cwd")).symLinkTarget() + QLatin1Char('/') + program;
    const QString real = QFileInfo(program).canonicalFilePath();
    if (real.isEmpty())
        return QString();
    QStringList words{real};
    for (qsizetype i = 1; i < argv.size(); ++i)
        words << QString::fromLocal8Bit(argv.at(i));
    return words.join(QLatin1Char(' ')).trimmed();
}

} // namespace

QString ProcessTable::canonicalName(const QString& name)
{
    if (!name.startsWith(QLatin1Char('/')))
        return QString(); // a bare name is looked up by the system, not here
    // A program's path may hold blanks itself: the longest leading part that is a file wins.
    for (qsizetype end = name.size(); end > 0; end = name.lastIndexOf(QLatin1Char(' '), end - 1)) {
        // For "/opt/my app/run -x", the first try is the whole name, then "/opt/my app/run", then
        // "/opt/my". The first that is a file keeps the rest (" -x") unchanged.
        const QFileInfo program(name.left(end));
        if (program.isFile())
            return program.canonicalFilePath() + name.mid(end);
    }
    return QString();
}

QSet<QString> ProcessTable::runningNames(qint64 exceptPid)
{
    QSet<QString> names;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Skipping exceptPid lets the caller leave itself out of the match.
        if (!isPid || pid == exceptPid)
            continue;
        const QString base = QStringLiteral("/proc/") + entry;
        QByteArray commandLine = readSmallFile(base + QStringLiteral("/cmdline"));
        // Trailing NULs are cut so that split yields no empty last argument and the joined line
        // ends with no blank.
        while (commandLine.endsWith('\0'))
            commandLine.chop(1);
        if (!commandLine.isEmpty()) {
            const QString canonical = canonicalCommandLine(base, commandLine.split('\0'));
            if (!canonical.isEmpty())
                names.insert(canonical);
            // The raw form is kept too, so a name given exactly as the command line matches even
            // when resolution fails.
            commandLine.replace('\0', ' ');
            names.insert(QString::fromLocal8Bit(commandLine).trimmed());
        } else {
            // Kernel threads and ended (zombie) processes have no command line.
            const QByteArray comm = readSmallFile(base + QStringLiteral("/comm")).trimmed();
            if (!comm.isEmpty())
                names.insert(QLatin1Char('[') + QString::fromLocal8Bit(comm) + QLatin1Char(']'));
        }
    }
    return names;
}

bool ProcessTable::anyRunning(const QStringList& names, qint64 exceptPid)
{
    // An empty list returns before any /proc scan.
    if (names.isEmpty())
        return false;
    const QSet<QString> running = runningNames(exceptPid);
    for (const QString& name : names) {
        if (running.contains(name))
            return true;
        // Only tried after the direct lookup misses, so a name given through a link still finds
        // the resolved entry.
        const QString canonical = canonicalName(name);
        if (!canonical.isEmpty() && running.contains(canonical))
            return true;
    }
    return false;
}
