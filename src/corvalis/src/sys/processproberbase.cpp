/*
 * Lookups over the id-to-command map that subclasses fill: exact command-text matches, matches by
 * program file name, and termination by name that finds an id and hands it to the subclass's
 * terminateByPid(). QMap iterates in key order, so the first match is the lowest id and lists come
 * out ascending.
 */
#include "sys/processproberbase.h"

#include <QRegularExpression>

namespace Sys {

bool ProcessProberBase::terminateByName(const QString& name)
{
    const int pid = pidByName(name);
    // Error 4 when no process has exactly this command text.
    if (pid < 0) {
        setError(4, QStringLiteral("Unable to find process by name \"%1\"").arg(name));
        return false;
    }
    return terminateByPid(pid);
}

int ProcessProberBase::pidByName(const QString& name) const
{
    for (auto it = m_processes.cbegin(); it != m_processes.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

QList<int> ProcessProberBase::pidsByName(const QString& name) const
{
    QList<int> pids;
    for (auto it = m_processes.cbegin(); it != m_processes.cend(); ++it) {
        if (it.value() == name)
            pids << it.key();
    }
    return pids;
}

QList<int> ProcessProberBase::pidsOfPrograms(const QStringList& programNames) const
{
    QList<int> pids;
    for (auto it = m_processes.cbegin(); it != m_processes.cend(); ++it) {
        if (programNames.contains(programOf(it.value())))
            pids << it.key();
    }
    return pids;
}

QString ProcessProberBase::programOf(const QString& commandText)
{
    // Programs of the clients lie in folders without blanks; the listing does not quote.
    const QStringList words = commandText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A word with no '/' gives lastIndexOf -1, so mid(0) returns it whole.
    const auto fileName = [](const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); };
    if (words.isEmpty())
        return QString();
    const QString program = fileName(words.first());
    static const QRegularExpression interpreter(
        QStringLiteral("^(python[0-9.]*|perl[0-9.]*|ruby[0-9.]*|node|sh|bash|dash)$"));
    if (!interpreter.match(program).hasMatch())
        return program;
    // The first word after the interpreter's own options is the script.
    for (int i = 1; i < words.size(); ++i) {
        if (!words.at(i).startsWith(QLatin1Char('-')))
            return fileName(words.at(i));
    }
    return program;
}

void ProcessProberBase::setError(int code, const QString& message)
{
    m_error = code;
    m_errorString = message;
}

} // namespace Sys
