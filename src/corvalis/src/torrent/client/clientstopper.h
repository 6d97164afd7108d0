#pragma once

#include "sys/processlisting.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QTimer>

namespace Torrent::Client {

class ClientHelper;

// Ends every running process of one or more clients without blocking: it asks with the
// interrupt signal, then with the termination signal (a client started in the background of
// a shell ignores the interrupt), each time waiting by a timer for the processes to go, and,
// where it is told to, kills what is left. The process list is read without waiting for it
// (Sys::ProcessListing). finished() tells whether none is left.
class ClientStopper : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        int pollMs = 250;
        int interruptWaitMs = 5000;
        int terminateWaitMs = 5000;
        // Killing loses what the client had not saved; only for a client that must not go on.
        bool killLast = false;
        int killWaitMs = 2000;
    };

    // `helper` lists the client's processes; it must outlive the stopper.
    ClientStopper(ClientHelper* helper, const Timing& timing, QObject* parent = nullptr);
    // All the clients' processes at once; the helpers must outlive the stopper.
    ClientStopper(const QList<ClientHelper*>& helpers, const Timing& timing, QObject* parent = nullptr);

    void start();
    // Gives up without another signal to the processes; finished() does not follow.
    void cancel();
    bool isActive() const { return m_stage != Stage::Idle && m_stage != Stage::Done; }

signals:
    void finished(bool stopped);

private:
    enum class Stage { Idle, Interrupt, Terminate, Kill, Done };

    void listed(bool ok);
    void enter(Stage stage, const QList<int>& pids);
    void end(bool stopped);

    QList<ClientHelper*> m_helpers;
    Timing m_timing;
    Stage m_stage = Stage::Idle;
    // The stage's signal has been sent (the first listing of the stage answered).
    bool m_signalled = false;
    QDeadlineTimer m_stageEnd;
    Sys::ProcessListing m_listing;
    QTimer m_nextListing;
};

} // namespace Torrent::Client
