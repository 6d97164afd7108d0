/*
 * Stops the clients' processes in stages from a poll loop. start() sets the interrupt stage and
 * asks for a process listing. Each finished listing reaches listed(), which collects the pids that
 * the helpers find in it. It reports success once a readable listing shows none, sends each
 * stage's signal once through enter(), and moves on to the next stage when the stage's deadline
 * passes. end() and cancel() both stop the timer and set Done, so a listing that answers late is
 * ignored.
 */
#include "torrent/client/clientstopper.h"

#include "sys/processprober.h"
#include "torrent/client/clienthelper.h"

namespace Torrent::Client {

ClientStopper::ClientStopper(ClientHelper* helper, const Timing& timing, QObject* parent)
    : ClientStopper(QList<ClientHelper*>{helper}, timing, parent)
{
}

ClientStopper::ClientStopper(const QList<ClientHelper*>& helpers, const Timing& timing, QObject* parent)
    : QObject(parent)
    , m_helpers(helpers)
    , m_timing(timing)
{
    // Single-shot, so that listed() schedules each next listing itself, pollMs after the previous
    // one answered.
    m_nextListing.setSingleShot(true);
    m_nextListing.setInterval(m_timing.pollMs);
    connect(&m_nextListing, &QTimer::timeout, &m_listing, &Sys::ProcessListing::start);
    connect(&m_listing, &Sys::ProcessListing::finished, this, &ClientStopper::listed);
}

void ClientStopper::start()
{
    // With m_signalled false, the first readable listing sends the interrupt through enter(),
    // which replaces this deadline with the stage's own.
    m_stage = Stage::Interrupt;
    m_signalled = false;
    // Bounds the wait for a list that can be read, too.
    m_stageEnd = QDeadlineTimer(m_timing.interruptWaitMs);
    m_listing.start();
}

void ClientStopper::cancel()
{
    m_nextListing.stop();
    m_stage = Stage::Done;
}

void ClientStopper::listed(bool ok)
{
    // Answers that arrive after cancel() or end() are dropped, since both set Done.
    if (!isActive())
        return;
    QList<int> pids;
    for (ClientHelper* helper : m_helpers)
        pids << helper->pidsIn(m_listing.result());
    // A list that could not be read says nothing: the stage's time runs on meanwhile.
    if (ok && pids.isEmpty()) {
        // Success as soon as a readable listing shows no process, whatever the stage.
        end(true);
        return;
    }
    // The stage's first readable listing: its signal goes to the pids just found, and its clock
    // restarts.
    if (ok && !m_signalled) {
        enter(m_stage, pids);
    } else if (m_stageEnd.hasExpired()) {
        if (!m_signalled)
            end(false);
        else
            enter(m_stage == Stage::Interrupt ? Stage::Terminate
                      : m_stage == Stage::Terminate && m_timing.killLast ? Stage::Kill
                                                                         : Stage::Done,
                  pids);
    }
    // enter() or end() may have set Done; only a stage still running polls again.
    if (isActive())
        m_nextListing.start();
}

void ClientStopper::enter(Stage stage, const QList<int>& pids)
{
    int waitMs = 0;
    Sys::ProcessProber::Signal signal = Sys::ProcessProber::Signal::Interrupt;
    switch (stage) {
    case Stage::Interrupt:
        waitMs = m_timing.interruptWaitMs;
        break;
    case Stage::Terminate:
        waitMs = m_timing.terminateWaitMs;
        signal = Sys::ProcessProber::Signal::Terminate;
        break;
    case Stage::Kill:
        waitMs = m_timing.killWaitMs;
        signal = Sys::ProcessProber::Signal::Kill;
        break;
    // Done, reached after Terminate without killLast or after Kill: the processes outlived every
    // signal, so the stop fails.
    default:
        end(false);
        return;
    }
    m_stage = stage;
    m_signalled = true;
    // With the default Timing, for example, Terminate allows 5000 ms before Kill or failure.
    m_stageEnd = QDeadlineTimer(waitMs);
    Sys::ProcessProber prober;
    for (const int pid : pids)
        prober.sendSignal(pid, signal);
}

void ClientStopper::end(bool stopped)
{
    m_nextListing.stop();
    // Done is set before finished() is emitted, so isActive() is false in any slot that it
    // reaches.
    m_stage = Stage::Done;
    emit finished(stopped);
}

} // namespace Torrent::Client
