#pragma once

class QObject;
class QProcess;

namespace Util {

// Lets go of a child process that nobody waits for any more. A QProcess that is destroyed
// while its child runs kills it and then blocks until the child is gone, and the thread that
// destroys it (the GUI thread, mostly) freezes meanwhile. Released processes are killed
// when they still run and deleted from the event loop once their finished() has come, so
// the child is reaped without anyone waiting for it.
class ProcessReaper
{
public:
    // Takes `process` over from `owner`: it loses its parent and every connection to the
    // owner, which may be on its way out.
    static void release(QProcess* process, const QObject* owner);
};

} // namespace Util
