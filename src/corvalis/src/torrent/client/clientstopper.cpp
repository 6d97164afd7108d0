#include "torrent/client/clientstopper.h"

#include "sys/processprober.h"
#include "torrent/client/clienthelper.h"

namespace Torrent::Client {

ClientStopper::ClientStopper(ClientHelper* helper, const Timing& timing, QObject* parent)
    : QObject(parent)
    , m_helper(helper)
    , m_timing(timing)
{
    m_poll.setInterval(m_timing.pollMs);
    connect(&m_poll, &QTimer::timeout, this, &ClientStopper::poll);
}

void ClientStopper::start()
{
    enter(Stage::Interrupt);
    m_poll.start();
}

void ClientStopper::enter(Stage stage)
{
    m_stage = stage;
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
    default:
        return;
    }
    m_stageEnd = QDeadlineTimer(waitMs);
    Sys::ProcessProber prober;
    for (const int pid : m_helper->runningPids())
        prober.sendSignal(pid, signal);
}

void ClientStopper::poll()
{
    if (!isActive())
        return;
    if (m_helper->runningPids().isEmpty()) {
        end(true);
        return;
    }
    if (!m_stageEnd.hasExpired())
        return;
    if (m_stage == Stage::Interrupt)
        enter(Stage::Terminate);
    else if (m_stage == Stage::Terminate && m_timing.killLast)
        enter(Stage::Kill);
    else
        end(false);
}

void ClientStopper::end(bool stopped)
{
    m_poll.stop();
    m_stage = Stage::Done;
    emit finished(stopped);
}

} // namespace Torrent::Client
