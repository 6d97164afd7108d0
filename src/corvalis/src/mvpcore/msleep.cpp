#include "mvpcore/msleep.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

namespace MvpCore {

void msleep(unsigned long ms)
{
    QMutex mutex;
    QWaitCondition never;
    QMutexLocker locker(&mutex);
    // Nobody wakes the condition; a spurious wake-up only waits again for the time left.
    const QDeadlineTimer deadline{qint64(ms)};
    while (!deadline.hasExpired())
        never.wait(&mutex, deadline);
}

} // namespace MvpCore
