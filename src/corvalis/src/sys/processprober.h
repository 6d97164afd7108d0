#pragma once

#include "sys/processproberbase.h"

class QProcess;

namespace Sys {

// Reads the system's process list command and ends processes with the interrupt signal.
class ProcessProber : public ProcessProberBase
{
public:
    // How long terminateByPid() waits for the process to end after the signal.
    explicit ProcessProber(int terminateWaitMs = 5000) : m_terminateWaitMs(terminateWaitMs) {}

    bool refreshProcessList() override;
    // Sends SIGINT and answers true only when the process has ended within the wait; a
    // process that ignores the signal gives false (error 6) instead of a hang.
    bool terminateByPid(int pid) override;

    enum class Signal { Interrupt, Terminate, Kill };
    // terminateByPid() with another signal.
    bool endProcess(int pid, Signal signal);
    // Sends the signal and returns at once; true when it was delivered.
    bool sendSignal(int pid, Signal signal);
    // Whether a process of that id is running (an ended child that is not reaped yet is not).
    static bool isRunning(int pid);
    // Whether the process belongs to the user that runs this program.
    static bool belongsToThisUser(int pid);
    // The configuration folder (XDG) that the process's environment names, where it can be
    // read: a program started with another home keeps its settings elsewhere. Empty when the
    // environment cannot be read.
    static QString configHomeOf(int pid);
    // Whether the process uses the same network as this program (its network namespace,
    // where the system has them); a process that cannot be looked at counts as sharing it.
    static bool sharesNetwork(int pid);

    // The command text under which the listing command shows itself.
    static QString listingCommandText();
    // Rebuilds the list from the output of the listing command.
    bool parseListing(const QByteArray& output);

    // How long a listing may take before it counts as failed.
    static constexpr int listingTimeoutMs = 10000;
    // The two halves of a listing, for a caller that does not wait for it (ProcessListing):
    // starts the listing command in `ps`, and rebuilds the list from `ps` once it has ended
    // (or failed to start; a listing still running, or killed, counts as not finished).
    static void startListing(QProcess& ps);
    bool readListing(QProcess& ps);

private:
    int m_terminateWaitMs;
};

} // namespace Sys
