#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The names of the running processes as the process list shows them: the command line with
// its arguments joined by spaces, or the bracketed command name when there is none. A program
// started through a link is also known by its real path, so that a name given either way
// finds it.
class ProcessTable
{
public:
    static QSet<QString> runningNames(qint64 exceptPid);
    static bool anyRunning(const QStringList& names, qint64 exceptPid);
    // The name with its program part (the longest leading part that names a file) replaced
    // by the program's real path; empty when no leading part names a file.
    static QString canonicalName(const QString& name);
};
