#include "util/processreaper.h"

#include <QProcess>

namespace Util {

void ProcessReaper::release(QProcess* process, const QObject* owner)
{
    if (!process)
        return;
    // Nothing of the owner may be called any more, and the process must not die with it.
    process->disconnect(owner);
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A child that has not even started yet ends in errorOccurred() instead of finished().
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    process->kill();
}

} // namespace Util
