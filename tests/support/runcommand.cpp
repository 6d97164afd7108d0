/*
 * Runs a program synchronously with QProcess and returns its exit code along with both output
 * streams.
 */
#include "support/runcommand.h"

#include <QProcess>

namespace TestSupport {

CommandResult runCommand(const QString& program, const QStringList& arguments, int timeoutMs,
                         const QProcessEnvironment& environment)
{
    CommandResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // On timeout, or when the program cannot start, it is killed and given 3 s more; exitCode
    // stays -1 and ok stays false, as they do after a crash.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
        result.ok = result.exitCode == 0;
    }
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

} // namespace TestSupport
