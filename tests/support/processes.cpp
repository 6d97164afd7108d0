/*
 * Finds processes by parent and name by reading the stat line of each numeric entry under /proc.
 */
#include "support/processes.h"

#include "support/files.h"

#include <QDir>

namespace TestSupport {

QList<qint64> childrenNamed(qint64 parent, const QByteArray& name)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // "pid (name) state ppid ..."
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The name lies between the first '(' and the last ')', since it may itself hold brackets
        // or spaces; after ") " come state and then the parent pid, hence fields.at(1).
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent
            && stat.mid(open + 1, close - open - 1) == name)
            found << pid;
    }
    return found;
}

} // namespace TestSupport
