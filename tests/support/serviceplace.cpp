/*
 * Turns a place into the command line or the thread state that reaches it: with a namespace, a
 * program runs as `ip netns exec NAME program args`, and code runs after the calling thread joins
 * that namespace. For example, namespace "s1", program "/bin/x" and arguments {"-a"} give
 * "/usr/sbin/ip" with {"netns", "exec", "s1", "/bin/x", "-a"}; without a namespace, both come back
 * unchanged.
 */
#include "support/serviceplace.h"

#include <QtGlobal>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace TestSupport {

namespace {

const QString ipProgram = QStringLiteral("/usr/sbin/ip");

// A file descriptor closed with its scope.
class Descriptor
{
public:
    explicit Descriptor(const QByteArray& path) : m_fd(open(path.constData(), O_RDONLY | O_CLOEXEC)) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

QString ServicePlace::program(const QString& program) const
{
    return networkNamespace.isEmpty() ? program : ipProgram;
}

QStringList ServicePlace::arguments(const QString& program, const QStringList& arguments) const
{
    if (networkNamespace.isEmpty())
        return arguments;
    return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), networkNamespace, program} + arguments;
}

bool ServicePlace::within(const std::function<void()>& work) const
{
    if (networkNamespace.isEmpty()) {
        work();
        return true;
    }
    // A network namespace is a property of each thread: the rest of the process stays.
    const Descriptor home("/proc/thread-self/ns/net");
    // Named namespaces made by ip netns are files under /run/netns; both descriptors close on
    // every return.
    const Descriptor there(QByteArrayLiteral("/run/netns/") + networkNamespace.toLocal8Bit());
    if (home.fd() < 0 || there.fd() < 0 || setns(there.fd(), CLONE_NEWNET) != 0)
        return false;
    work();
    // Left in the other namespace, every later socket of this thread would open there, so the
    // process stops instead.
    if (setns(home.fd(), CLONE_NEWNET) != 0)
        qFatal("cannot return the thread to its network namespace");
    return true;
}

} // namespace TestSupport
