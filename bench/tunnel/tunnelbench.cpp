// The tunnel library beside a bare `ssh -N -L` with the client's default options, in one run
// against the same loopback sshd: connect time, raw bytes through one connection and through
// several at once (from a SOCKS5 byte source on the server's port 1080, which limits
// neither), the SSH clients' CPU while they carry them, and the host's idle CPU. Each figure
// is printed beside its goal.
#include "hollowway/hollowway.h"

#include "support/bareforward.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/socksbytesource.h"
#include "support/socksclient.h"
#include "support/sshfixture.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using TestSupport::SshFixture;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int connectRuns = 7;
constexpr int throughputRuns = 3;
constexpr int parallelConnections = 4;
constexpr unsigned short barePort = 26269;
constexpr unsigned short tunnelPort = 26268;
constexpr long long payloadBytes = 512ll * 1024 * 1024;

std::mutex g_mutex;
std::condition_variable g_changed;
int g_status = 0;
bool g_stopped = false;

void onStatus(hollowway_status status)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_status = status;
    g_changed.notify_all();
}
void onStarted(unsigned short) {}
void onStopped(unsigned short)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_stopped = true;
    g_changed.notify_all();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* verdict(bool pass)
{
    return pass ? "PASS" : "MISS";
}

// Library: from the start call to the connected report (the server's proxy has answered).
double libraryConnectMs(const SshFixture& fixture, bool& firstStart)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_status = 0;
        g_stopped = false;
    }
    const QByteArray user = SshFixture::user().toLatin1();
    const QByteArray password = SshFixture::password().toLatin1();
    const auto t0 = Clock::now();
    hollowway_set_params("127.0.0.1", fixture.sshPort(), 1, user.constData(), password.constData());
    if (firstStart) {
        unsigned short port = 0;
        hollowway_start_local_forward(&port);
        firstStart = false;
    }
    hollowway_start_remote_forward(onStarted);
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_changed.wait_for(lock, std::chrono::seconds(30),
                            [] { return g_status == HOLLOWWAY_STATUS_CONNECTED; }))
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void libraryStop()
{
    hollowway_stop_remote_forward(onStopped);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_changed.wait_for(lock, std::chrono::seconds(15), [] { return g_stopped; });
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One of this process's ssh children: the library's (which asks for a Unix-socket forward)
// or the bare one.
qint64 sshChild(bool library)
{
    for (const qint64 pid : TestSupport::childrenNamed(getpid(), "ssh")) {
        const bool ours = TestSupport::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("StreamLocalBindUnlink");
        if (ours == library)
            return pid;
    }
    return -1;
}

// CPU seconds (user and system) that a process has used so far.
double processCpuSeconds(qint64 pid)
{
    const QByteArray stat = TestSupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields, counted from the pid.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of sshd's per-connection processes (the server's side of both tunnels).
double sshdSessionsCpuSeconds(qint64 sshd)
{
    double total = 0;
    QList<qint64> pending = TestSupport::childrenNamed(sshd, "sshd");
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeFirst();
        total += processCpuSeconds(pid);
        pending += TestSupport::childrenNamed(pid, "sshd");
    }
    return total;
}

// The first cipher that the library's client asked for.
QByteArray libraryFirstCipher()
{
    const QByteArrayList args = TestSupport::readFile(QStringLiteral("/proc/%1/cmdline").arg(sshChild(true))).split('\0');
    for (const QByteArray& arg : args) {
        if (arg.startsWith("Ciphers="))
            return arg.mid(8).split(',').first();
    }
    return "?";
}

// A transfer's rate and the share of one core that each part of the way used meanwhile.
struct Throughput
{
    double mibs = 0;
    double client = 0; // the ssh client
    double server = 0; // sshd's session processes
    double host = 0;   // this process: the relay (library) and the benchmark's own reader and source
};

// The best of the runs: the machine's other load moves single figures a lot.
Throughput download(unsigned short port, qint64 client, qint64 sshd, int connections)
{
    Throughput best;
    for (int i = 0; i < throughputRuns; ++i) {
        const double clientBefore = processCpuSeconds(client);
        const double serverBefore = sshdSessionsCpuSeconds(sshd);
        const double hostBefore = cpuSeconds();
        const auto t0 = Clock::now();
        const double mibs = TestSupport::socksDownloadMiBs(port, payloadBytes, connections);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (mibs > best.mibs) {
            best = {mibs, (processCpuSeconds(client) - clientBefore) / seconds,
                    (sshdSessionsCpuSeconds(sshd) - serverBefore) / seconds, (cpuSeconds() - hostBefore) / seconds};
        }
    }
    return best;
}

// "ssh 40 %, sshd 60 %, host 90 % of a core"
QByteArray shares(const Throughput& t)
{
    return QStringLiteral("ssh %1 %, sshd %2 %, this process %3 % of a core")
        .arg(100 * t.client, 0, 'f', 0)
        .arg(100 * t.server, 0, 'f', 0)
        .arg(100 * t.host, 0, 'f', 0)
        .toLatin1();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    SshFixture fixture;
    if (!fixture.start()) {
        std::fprintf(stderr, "fixture: %s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    hollowway_set_status_callback(onStatus);

    std::vector<double> lib, bare;
    bool firstStart = true;
    for (int i = 0; i < connectRuns; ++i) {
        lib.push_back(libraryConnectMs(fixture, firstStart));
        libraryStop();
        // Alike for both: until the server's proxy answers through the tunnel.
        const auto t0 = Clock::now();
        TestSupport::BareSshForward forward;
        bool answered = forward.start(fixture, barePort);
        while (answered && !TestSupport::SocksClient::proxyAnswers(barePort, 5000)) {
            answered = Clock::now() - t0 < std::chrono::seconds(30);
        }
        bare.push_back(answered ? std::chrono::duration<double, std::milli>(Clock::now() - t0).count() : -1);
        forward.stop();
    }
    const double libMs = median(lib), bareMs = median(bare);
    std::printf("connect samples (ms), library:");
    for (double v : lib)
        std::printf(" %.0f", v);
    std::printf("; bare ssh:");
    for (double v : bare)
        std::printf(" %.0f", v);
    std::printf("\n");
    std::printf("connect time, start to the server's proxy answering through the tunnel (median of %d): "
                "library %.1f ms, bare ssh %.1f ms, ratio %.2f (goal <= 1.20) %s\n",
                connectRuns, libMs, bareMs, libMs / bareMs, verdict(libMs / bareMs <= 1.20));

    // The server's proxy gives way to a source that streams as fast as it is read.
    fixture.stopProxy();
    TestSupport::SocksByteSource source;
    if (!source.start(SshFixture::socksPort)) {
        std::fprintf(stderr, "no byte source on port %u\n", SshFixture::socksPort);
        return 1;
    }
    if (libraryConnectMs(fixture, firstStart) < 0) {
        std::fprintf(stderr, "the library's tunnel did not come up\n");
        return 1;
    }
    TestSupport::BareSshForward bareForward;
    if (!bareForward.start(fixture, barePort)) {
        std::fprintf(stderr, "the bare forward did not come up\n");
        return 1;
    }
    const qint64 libraryClient = sshChild(true);
    const qint64 bareClient = sshChild(false);
    const QByteArray cipher = libraryFirstCipher();
    const bool aes = cipher.startsWith("aes");
    std::printf("ciphers: the library asks for %s first (%s); the bare ssh uses the client's default order "
                "(chacha20-poly1305 first)\n",
                cipher.constData(), aes ? "the processor has AES instructions" : "no AES instructions");

    Throughput libOne, bareOne, libMany, bareMany;
    // Alternating, so that a change of the machine's load hits both alike.
    for (int round = 0; round < 2; ++round) {
        const Throughput a = download(tunnelPort, libraryClient, fixture.sshdPid(), 1);
        const Throughput b = download(barePort, bareClient, fixture.sshdPid(), 1);
        if (a.mibs > libOne.mibs)
            libOne = a;
        if (b.mibs > bareOne.mibs)
            bareOne = b;
    }
    const double ratio = libOne.mibs / bareOne.mibs;
    std::printf("raw bytes, one connection (%lld MiB, best of %d): library through its relay %.1f MiB/s (%s), "
                "bare ssh -L %.1f MiB/s (%s), ratio %.2f %s\n",
                payloadBytes >> 20, 2 * throughputRuns, libOne.mibs, shares(libOne).constData(), bareOne.mibs,
                shares(bareOne).constData(), ratio,
                aes ? (ratio >= 1.2 ? "(goal >= 1.20) PASS" : "(goal >= 1.20) MISS")
                    : "(no AES instructions: reported only)");

    libMany = download(tunnelPort, libraryClient, fixture.sshdPid(), parallelConnections);
    bareMany = download(barePort, bareClient, fixture.sshdPid(), parallelConnections);
    std::printf("raw bytes, %d connections at once through the same tunnel: library %.1f MiB/s in all (%.2f x one "
                "connection; %s), bare ssh -L %.1f MiB/s (%.2f x; %s)\n",
                parallelConnections, libMany.mibs, libMany.mibs / libOne.mibs, shares(libMany).constData(),
                bareMany.mibs, bareMany.mibs / bareOne.mibs, shares(bareMany).constData());
    bareForward.stop();

    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = cpuSeconds() - before;
    std::printf("idle CPU of the host process over 10 s with the tunnel up: %.4f %% (goal < 0.1 %%) %s\n",
                used / 10.0 * 100.0, verdict(used / 10.0 * 100.0 < 0.1));
    libraryStop();
    source.stop();
    fixture.stop();
    return 0;
}
