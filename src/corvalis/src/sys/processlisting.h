#pragma once

#include "sys/processprober.h"

#include <QObject>
#include <QTimer>

class QProcess;

namespace Sys {

// Reads the process list without waiting for it: start() runs the listing command, and
// finished() comes from the event loop once its output is in result(). The command has
// ProcessProber::listingTimeoutMs to end; a listing still running when the object goes is
// killed and reaped in the background.
class ProcessListing : public QObject
{
    Q_OBJECT

public:
    explicit ProcessListing(QObject* parent = nullptr);
    ~ProcessListing() override;

    // A listing that is still running is abandoned for the new one.
    void start();
    bool isRunning() const { return m_process != nullptr; }
    // The processes of the last listing that ended, with its error when it failed.
    const ProcessProber& result() const { return m_result; }

signals:
    void finished(bool ok);

private:
    void end();

    QProcess* m_process = nullptr;
    QTimer m_deadline;
    ProcessProber m_result;
};

} // namespace Sys
