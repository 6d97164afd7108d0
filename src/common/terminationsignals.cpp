/*
 * Relays SIGTERM, SIGINT and SIGHUP from a signal handler to the event loop through a nonblocking
 * socket pair. The handler writes the signal number as one byte to one end, and a socket notifier
 * on the other end wakes readSignal, which emits received for each byte. The pair is process-wide,
 * so a second install fails while another instance holds it.
 */
#include "common/terminationsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace Common {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler may only write to a descriptor; the event loop reads the other end.
int s_pipe[2] = {-1, -1};

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals()
{
    if (!m_installed)
        return;
    // Defaults are restored before the descriptors close, so no late signal reaches the handler
    // once they are closed.
    for (int number : handledSignals)
        std::signal(number, SIG_DFL);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

bool TerminationSignals::install()
{
    if (m_installed || s_pipe[0] != -1)
        return m_installed;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0)
        return false;
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handledSignals)
        sigaction(number, &action, nullptr);
    m_installed = true;
    return true;
}

void TerminationSignals::handle(int signalNumber)
{
    // errno is restored because the write may change it under the code the signal interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &byte, 1);
    errno = savedErrno;
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // The socket is nonblocking, so the loop ends at the first read that finds no byte instead of
    // hanging.
    while (::read(s_pipe[1], &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace Common
