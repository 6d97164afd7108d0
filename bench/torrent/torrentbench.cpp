// The built-in client in figures, in one run:
// - the cost of one statistics refresh of the five table models plus the data reads of one
//   repaint of the visible rows, at 100, 1000 and 5000 paused torrents;
// - 500 torrent files added at once (as a drop of 500 files hands them over): the longest the
//   client's thread (the GUI thread in the program) stays away from its event loop, by a
//   10 ms heartbeat, until every row is there;
// - a 256 MiB download through the tunnel library's SSH forward (127.0.0.1:26268), next to
//   the same download by a reference client (python3-libtorrent, default settings) through
//   the same tunnel, and next to the same number of bytes through a bare `ssh -L` forward.
#include "core/applicationsettings.h"
#include "mvpcore/hollowwayadapter.h"
#include "mvpcore/torrentclient/torrentclient.h"

#include "corvalis/mvpcore/torrentclient/enginetestkit.h"

#include "support/bareforward.h"
#include "support/files.h"
#include "support/seederfixture.h"
#include "support/sshfixture.h"
#include "support/testenv.h"
#include "support/torrentfile.h"
#include "support/trackerfixture.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>
#include <utility>
#include <vector>

using TestSupport::SshFixture;

namespace {

constexpr qint64 downloadBytes = 256ll << 20;
constexpr int runs = 3;
constexpr int visibleRows = 20;
constexpr quint16 barePort = 26269;

// CPU seconds of this process (the engine) so far.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Busy and total ticks of the whole machine, from /proc/stat.
// The process's anonymous resident memory (its heap and the engine's buffers), in KiB.
qint64 anonymousKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

const char* verdict(bool pass)
{
    return pass ? "PASS" : "MISS";
}

std::pair<qint64, qint64> machineTicks()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {0, 0};
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    qint64 total = 0;
    for (int i = 1; i < fields.size(); ++i)
        total += fields.at(i).toLongLong();
    const qint64 idle = fields.value(4).toLongLong() + fields.value(5).toLongLong();
    return {total - idle, total};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// A fresh torrents folder and no saved entries, so that the next client restores nothing.
void forgetTorrents()
{
    QDir(QDir::homePath() + "/Corvalis").removeRecursively();
    Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    Core::ApplicationSettings::TorrentsParams params = settings->torrentsParams();
    params.torrentSavePaths.clear();
    settings->setTorrentsParams(params);
    settings->write();
}

struct Models : EngineTestKit::TableModels
{
    // One statistics tick of the client model: new statuses asked for, the tables refreshed.
    void tick(MvpCore::TorrentClient* client, int selected)
    {
        client->updateStatistics();
        refresh(client, selected);
    }

    // What a repaint reads: headers, and text and alignment of the visible cells.
    qsizetype paint()
    {
        qsizetype characters = 0;
        for (QAbstractItemModel* model : all()) {
            for (int column = 0; column < model->columnCount(); ++column) {
                characters += model->headerData(column, Qt::Horizontal).toString().size();
                for (int row = 0; row < std::min(model->rowCount(), visibleRows); ++row) {
                    const QModelIndex index = model->index(row, column);
                    characters += model->data(index).toString().size();
                    characters += model->data(index, Qt::TextAlignmentRole).toInt() > 0;
                }
            }
        }
        return characters;
    }
};

void modelRefresh(int count)
{
    forgetTorrents();
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "generated torrent " + QByteArray::number(i);
        const TestSupport::TorrentFile torrent =
            TestSupport::TorrentFile::make(name, name.repeated(64), QStringLiteral("http://127.0.0.1:9/announce"));
        TestSupport::writeFile(QDir::homePath() + "/Corvalis/" + name + ".torrent", torrent.bytes);
    }
    // The proxy leads nowhere and the session is paused: the torrents stay as they are.
    EngineTestKit::FixedProxy nowhere(EngineTestKit::deadEndpoint());
    EngineTestKit::ScriptedQuestions questions;
    QElapsedTimer loading;
    loading.start();
    const qint64 anonymousBefore = anonymousKib();
    MvpCore::TorrentClient client(&nowhere, &questions);
    EngineTestKit::startReady(client);
    const bool loaded = TestSupport::waitUntil([&] {
        client.updateStatistics();
        QThread::msleep(100);
        return client.getStatsValues().size() == count;
    }, 300000);
    if (!loaded) {
        std::printf("models at %d torrents: only %lld loaded\n", count, static_cast<long long>(client.getStatsValues().size()));
        return;
    }
    const qint64 loadMs = loading.elapsed();
    // Let the session finish with the new torrents first: the figures are of the steady state.
    TestSupport::waitUntil([] { return false; }, 2000);
    // The engine's own share: the session and its paused torrents, before any table.
    const double perThousandMB = double(anonymousKib() - anonymousBefore) * 1024 / 1e6 * 1000 / count;
    std::printf("memory of %d paused torrents in the engine: %.1f MB anonymous per 1000 torrents, goal <= 30 MB: %s\n",
                count, perThousandMB, verdict(perThousandMB <= 30));
    Models models;
    QElapsedTimer timer;
    timer.start();
    models.tick(&client, 0);
    models.paint();
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    std::vector<double> samples;
    std::vector<double> refreshes;
    qsizetype characters = 0;
    constexpr int ticks = 100;
    for (int i = 0; i < ticks; ++i) {
        // Ticks apart, as the client model's timer has them.
        TestSupport::waitUntil([] { return false; }, 20);
        timer.restart();
        models.tick(&client, i % count);
        refreshes.push_back(double(timer.nsecsElapsed()) / 1e6);
        characters += models.paint();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    // Pausing and resuming the whole session changes every torrent's status: each of these
    // refreshes meets a fresh set of rows.
    std::vector<double> changed;
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0)
            client.resume();
        else
            client.stop();
        const QList<lt::torrent_status> before = client.getStatsValues();
        client.updateStatistics();
        TestSupport::waitUntil([&] {
            return client.getStatsValues().constData() != before.constData();
        }, 5000);
        timer.restart();
        models.tick(&client, i % count);
        models.paint();
        changed.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    client.stop();
    std::printf("models at %5d torrents: refresh + repaint of %d rows: median %.3f ms, 90th percentile %.3f ms,"
                " worst %.3f ms; after every status changed: median %.3f ms, worst %.3f ms"
                " (refresh alone: median %.3f ms; first refresh, with reset: %.3f ms;"
                " %lld characters read per repaint; restoring took %lld ms)\n",
                count, visibleRows, median(samples), samples[samples.size() * 9 / 10], samples.back(),
                median(changed), *std::max_element(changed.begin(), changed.end()), median(refreshes), firstMs,
                static_cast<long long>(characters / ticks), static_cast<long long>(loadMs));
}

struct Load
{
    double engineCpuSeconds = 0; // this process
    double machineBusy = 0;      // share of all cores busy, 0 to 1
};

// Seconds from adding the torrent to having all of it, and from its first byte to all of it.
bool engineDownload(const TestSupport::TestTorrent& torrent, quint16 proxyPort, double* total, double* transfer,
                    Load* load)
{
    forgetTorrents();
    const QString folder = QDir::homePath() + "/engine-download";
    QDir(folder).removeRecursively();
    EngineTestKit::FixedProxy tunnel({QStringLiteral("127.0.0.1"), proxyPort, SshFixture::user(), SshFixture::password()});
    EngineTestKit::ScriptedQuestions questions;
    MvpCore::TorrentClient client(&tunnel, &questions);
    // Made paused, as the program makes it; the kill switch's allowing is not measured.
    if (!EngineTestKit::startAllowed(client))
        return false;
    const double cpuBefore = processCpuSeconds();
    const std::pair<qint64, qint64> ticksBefore = machineTicks();
    QElapsedTimer timer;
    timer.start();
    // The engine's own notice marks the end, taken on its thread: no statistics asked for
    // meanwhile, which would cost the engine more than the program's page ever asks.
    std::atomic<qint64> finishedNs{-1};
    QObject::connect(&client, &MvpCore::TorrentClient::torrentMessage, &client,
                     [&] { finishedNs = timer.nsecsElapsed(); }, Qt::DirectConnection);
    client.openTorrentFile(torrent.torrentPath, folder);
    // The first byte, from the library's counters, a few times a second until it comes.
    qint64 firstByteNs = -1;
    const bool done = TestSupport::waitUntil([&] {
        if (firstByteNs < 0) {
            client.updateStatistics();
            const QList<lt::torrent_status> rows = client.getStatsValues();
            if (!rows.isEmpty() && rows.first().total_payload_download > 0)
                firstByteNs = timer.nsecsElapsed();
            QThread::msleep(50);
        } else {
            QThread::msleep(5);
        }
        return finishedNs >= 0;
    }, 300000);
    const qint64 endNs = finishedNs;
    const std::pair<qint64, qint64> ticksAfter = machineTicks();
    load->engineCpuSeconds = processCpuSeconds() - cpuBefore;
    load->machineBusy = double(ticksAfter.first - ticksBefore.first)
        / double(std::max<qint64>(1, ticksAfter.second - ticksBefore.second));
    *total = double(endNs) / 1e9;
    *transfer = double(endNs - firstByteNs) / 1e9;
    QDir(folder).removeRecursively();
    return done;
}

bool referenceDownload(const TestSupport::TestTorrent& torrent, quint16 proxyPort, double* seconds)
{
    const QString folder = QDir::homePath() + "/reference-download";
    QDir(folder).removeRecursively();
    QProcess reference;
    reference.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(CORVALIS_TESTS_DIR "/support/torrentpeer.py"), QStringLiteral("fetch"),
                     QStringLiteral("--torrent"), torrent.torrentPath, QStringLiteral("--save"), folder,
                     QStringLiteral("--proxy"), QStringLiteral("127.0.0.1:%1").arg(proxyPort),
                     QStringLiteral("--timeout"), QStringLiteral("280")});
    const bool finished = reference.waitForFinished(300000);
    const QString answer = QString::fromLatin1(reference.readAllStandardOutput()).trimmed();
    QDir(folder).removeRecursively();
    if (!finished || !answer.startsWith(QLatin1String("done "))) {
        std::fprintf(stderr, "reference client: %s %s\n", qPrintable(answer),
                     qPrintable(QString::fromLocal8Bit(reference.readAllStandardError())));
        return false;
    }
    *seconds = answer.mid(5).toDouble();
    return true;
}

bool startTunnel(const SshFixture& ssh)
{
    HollowwayAdapter* tunnel = HollowwayAdapter::instance();
    QSignalSpy started(tunnel, &HollowwayAdapter::started);
    if (!tunnel->setParams("127.0.0.1", ssh.sshPort(), 1, SshFixture::user(), SshFixture::password()))
        return false;
    tunnel->start();
    return TestSupport::waitForCount(started, 1, 30000);
}

double megabytesPerSecond(double seconds)
{
    return seconds > 0 ? double(downloadBytes) / (1024.0 * 1024.0) / seconds : 0;
}

int transfer(bool engineOnly)
{
    SshFixture ssh;
    TestSupport::TrackerFixture tracker;
    TestSupport::SeederFixture seeder(&tracker);
    TestSupport::ByteSink sink;
    if (!ssh.start() || !tracker.start() || !seeder.start() || !sink.start()) {
        std::fprintf(stderr, "fixtures: %s %s %s\n", qPrintable(ssh.errorString()), qPrintable(tracker.errorString()),
                     qPrintable(seeder.errorString()));
        return 1;
    }
    TestSupport::TestTorrent torrent;
    if (!seeder.addTorrent(QStringLiteral("benchmark 256 MiB"), downloadBytes, 1, &torrent, true, 0)) {
        std::fprintf(stderr, "seeder: %s\n", qPrintable(seeder.errorString()));
        return 1;
    }
    if (!startTunnel(ssh)) {
        std::fprintf(stderr, "tunnel: %s\n", qPrintable(HollowwayAdapter::instance()->errorString()));
        return 1;
    }
    const quint16 tunnelPort = quint16(HollowwayAdapter::instance()->proxyPort());
    TestSupport::BareSshForward bare;
    if (!bare.start(ssh, barePort)) {
        std::fprintf(stderr, "bare ssh forward did not start\n");
        return 1;
    }
    // Alternating, so that the machine's other load falls on all three alike.
    std::vector<double> engineTotal, engineTransfer, reference, ceiling, tunnelRaw, engineCpu, busy;
    for (int i = 0; i < runs; ++i) {
        double total = 0, moving = 0, seconds = 0;
        Load load;
        if (engineDownload(torrent, tunnelPort, &total, &moving, &load)) {
            engineTotal.push_back(megabytesPerSecond(total));
            engineTransfer.push_back(megabytesPerSecond(moving));
            engineCpu.push_back(load.engineCpuSeconds);
            busy.push_back(load.machineBusy * 100);
        }
        if (engineOnly)
            continue;
        if (referenceDownload(torrent, tunnelPort, &seconds))
            reference.push_back(megabytesPerSecond(seconds));
        ceiling.push_back(TestSupport::socksThroughputMBs(barePort, sink.port(), downloadBytes));
        tunnelRaw.push_back(TestSupport::socksThroughputMBs(tunnelPort, sink.port(), downloadBytes));
    }
    const auto best = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    const auto list = [](const std::vector<double>& v) {
        QStringList texts;
        for (double value : v)
            texts << QString::number(value, 'f', 1);
        return texts.join(QStringLiteral(", "));
    };
    std::printf("256 MiB through the tunnel, MB/s per run: engine %s (from the first byte: %s); reference %s;"
                " bare ssh -L %s\n",
                qPrintable(list(engineTotal)), qPrintable(list(engineTransfer)), qPrintable(list(reference)),
                qPrintable(list(ceiling)));
    std::printf("best of %d: engine %.1f MB/s (from the first byte %.1f), reference client %.1f MB/s,"
                " bare ssh -L %.1f MB/s\n",
                runs, best(engineTotal), best(engineTransfer), best(reference), best(ceiling));
    std::printf("engine / reference: %.2f (target >= 1.0); engine / bare ssh -L: %.2f, from the first byte"
                " %.2f (target >= 0.8)\n",
                best(engineTotal) / best(reference), best(engineTotal) / best(ceiling),
                best(engineTransfer) / best(ceiling));
    std::printf("the same bytes through the tunnel library's forward, without BitTorrent: %s MB/s;"
                " engine / that: %.2f\n",
                qPrintable(list(tunnelRaw)), best(engineTotal) / best(tunnelRaw));
    if (!tunnelRaw.empty()) {
        const double ratio = best(engineTotal) / best(tunnelRaw);
        std::printf("built-in client's download through the tunnel / raw bytes through the same tunnel: %.2f,"
                    " goal >= 0.80: %s\n",
                    ratio, verdict(ratio >= 0.8));
    }
    std::printf("during the engine's downloads: engine process %s CPU seconds per 256 MiB; whole machine busy %s %%"
                " (the seeder, the proxy, sshd and ssh share the same %d cores)\n",
                qPrintable(list(engineCpu)), qPrintable(list(busy)), QThread::idealThreadCount());
    bare.stop();
    HollowwayAdapter::instance()->stop(false);
    HollowwayAdapter::freeInstance();
    return 0;
}

} // namespace

// 500 files at once, opened one after the other in one turn of the event loop as the program's
// hand-over does; a heartbeat timer says how late the loop came back to it.
void addingStall(int count)
{
    forgetTorrents();
    QTemporaryDir files;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "added torrent " + QByteArray::number(i);
        const QString path = files.path() + "/" + name + ".torrent";
        TestSupport::writeFile(path, TestSupport::TorrentFile::make(name, name.repeated(64),
                                                                    QStringLiteral("http://127.0.0.1:9/announce"))
                                         .bytes);
        paths << path;
    }
    EngineTestKit::FixedProxy nowhere(EngineTestKit::deadEndpoint());
    EngineTestKit::ScriptedQuestions questions;
    MvpCore::TorrentClient client(&nowhere, &questions);
    EngineTestKit::startReady(client);
    Models models;
    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = -1;
    qint64 worstLateMs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (lastBeat >= 0)
            worstLateMs = std::max(worstLateMs, now - lastBeat - 10);
        lastBeat = now;
    });
    heartbeat.start();
    QTest::qWait(100);
    worstLateMs = 0;
    const qint64 from = clock.elapsed();
    QTimer::singleShot(0, [&] {
        for (const QString& path : paths)
            client.openTorrentFile(path, files.path());
    });
    qint64 rowsAt = -1;
    TestSupport::waitUntil([&] {
        models.tick(&client, 0);
        if (models.torrents.rowCount() == count && rowsAt < 0)
            rowsAt = clock.elapsed();
        return rowsAt >= 0;
    }, 300000);
    heartbeat.stop();
    std::printf("%d torrents added at once: every row after %.2f s; longest stall of the client's thread %lld ms,"
                " goal < 50 ms: %s\n",
                count, rowsAt < 0 ? -1.0 : double(rowsAt - from) / 1000, static_cast<long long>(worstLateMs),
                verdict(rowsAt >= 0 && worstLateMs < 50));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Quiet: the engine's debug lines are not figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    TestSupport::TempHome home;
    Core::ApplicationSettings::instance()->read(home.path() + "/app.conf");
    const QStringList arguments = app.arguments();
    if (!arguments.contains(QStringLiteral("--transfer-only"))) {
        for (int count : {100, 1000, 5000})
            modelRefresh(count);
        addingStall(500);
    }
    const int result = arguments.contains(QStringLiteral("--models-only"))
        ? 0
        : transfer(arguments.contains(QStringLiteral("--engine-only")));
    Core::ApplicationSettings::freeInstance();
    return result;
}
