#include "sys/processlisting.h"

#include "util/processreaper.h"

#include <QProcess>

#include <utility>

namespace Sys {

ProcessListing::ProcessListing(QObject* parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(ProcessProber::listingTimeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // A killed listing ends in finished() and is read as not finished.
        if (m_process)
            m_process->kill();
    });
}

ProcessListing::~ProcessListing()
{
    Util::ProcessReaper::release(std::exchange(m_process, nullptr), this);
}

void ProcessListing::start()
{
    Util::ProcessReaper::release(std::exchange(m_process, nullptr), this);
    m_process = new QProcess(this);
    connect(m_process, &QProcess::finished, this, &ProcessListing::end);
    // A start that fails reports at once, inside start(): the answer still comes from the
    // event loop, as every other one does.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end();
    }, Qt::QueuedConnection);
    ProcessProber::startListing(*m_process);
    m_deadline.start();
}

void ProcessListing::end()
{
    QProcess* process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    m_deadline.stop();
    const bool ok = m_result.readListing(*process);
    // It reports from its own signal: it goes once that has returned.
    process->disconnect(this);
    process->deleteLater();
    emit finished(ok);
}

} // namespace Sys
