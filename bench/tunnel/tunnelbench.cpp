// Connect time, throughput and idle CPU of the tunnel library, each next to a bare
// `ssh -N -L` answered on a pseudo-terminal, in one run on the same loopback sshd.
#include "hollowway/hollowway.h"

#include "support/bareforward.h"
#include "support/sshfixture.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

using TestSupport::SshFixture;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int runs = 7;
constexpr unsigned short barePort = 26269;
constexpr long long payloadBytes = 256ll * 1024 * 1024;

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

// Library: from the start call to the connected report.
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

// MB/s of the payload sent through the SOCKS proxy behind `proxyPort` to the sink.
double throughputMBs(unsigned short proxyPort, unsigned short sinkPort)
{
    return TestSupport::socksThroughputMBs(proxyPort, sinkPort, payloadBytes);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    TestSupport::ByteSink sink;
    if (!sink.start())
        return 1;

    std::vector<double> lib, bare;
    bool firstStart = true;
    for (int i = 0; i < runs; ++i) {
        lib.push_back(libraryConnectMs(fixture, firstStart));
        libraryStop();
        double ms = 0;
        TestSupport::BareSshForward forward;
        forward.start(fixture, barePort, &ms);
        forward.stop();
        bare.push_back(ms);
    }
    const double libMs = median(lib), bareMs = median(bare);
    std::printf("connect samples (ms), library:");
    for (double v : lib)
        std::printf(" %.0f", v);
    std::printf("; bare ssh:");
    for (double v : bare)
        std::printf(" %.0f", v);
    std::printf("\n");
    std::printf("connect time (median of %d): library %.1f ms, bare ssh %.1f ms, ratio %.2f (target <= 1.20)\n",
                runs, libMs, bareMs, libMs / bareMs);

    std::printf("throughput through microsocks alone: %.1f MB/s\n",
                throughputMBs(SshFixture::socksPort, sink.port()));
    libraryConnectMs(fixture, firstStart);
    TestSupport::BareSshForward bareForward;
    bareForward.start(fixture, barePort);
    // Alternating, best of three each: the machine's other load moves single figures a lot.
    double libBest = 0, bareBest = 0;
    for (int i = 0; i < 3; ++i) {
        libBest = std::max(libBest, throughputMBs(26268, sink.port()));
        bareBest = std::max(bareBest, throughputMBs(barePort, sink.port()));
    }
    std::printf("throughput (256 MiB, best of 3): library %.1f MB/s, bare ssh %.1f MB/s, ratio %.2f (target >= 0.95)\n",
                libBest, bareBest, libBest / bareBest);
    bareForward.stop();

    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = cpuSeconds() - before;
    std::printf("idle CPU of the host process over 10 s with the tunnel up: %.4f %% (target < 0.1 %%)\n",
                used / 10.0 * 100.0);
    libraryStop();
    fixture.stop();
    return 0;
}
