#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace TestSupport {

struct CommandResult
{
    bool ok = false;    // ended normally with exit code 0 within the time
    int exitCode = -1;  // -1 when it did not end normally in time
    QByteArray output;  // standard output
    QByteArray errors;  // standard error
};

// Runs a program to its end, killing it after `timeoutMs`.
CommandResult runCommand(const QString& program, const QStringList& arguments, int timeoutMs = 30000,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace TestSupport
