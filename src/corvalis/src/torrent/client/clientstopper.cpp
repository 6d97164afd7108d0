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
    m_poll.setInterval(m_timing.pollMs);
    connect(&m_poll, &QTimer::timeout, this, &ClientStopper::poll);
}

void ClientStopper::start()
{
    enter(Stage::Interrupt);
    m_poll.start();
}

void ClientStopper::cancel()
{
    m_poll.stop();
    m_stage = Stage::Done;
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
    for (const int pid : runningPids())
        prober.sendSignal(pid, signal);
}

void ClientStopper::poll()
{
    if (!isActive())
        return;
    if (runningPids().isEmpty()) {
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

QList<int> ClientStopper::runningPids() const
{
    QList<int> pids;
    for (ClientHelper* helper : m_helpers)
        pids << helper->runningPids();
    return pids;
}

void ClientStopper::end(bool stopped)
{
    m_poll.stop();
    m_stage = Stage::Done;
    emit finished(stopped);
}

} // namespace Torrent::Client
