// The tunnel adapter against the real library, sshd and SOCKS proxy.
#include "mvpcore/hollowwayadapter.h"

#include "support/processes.h"
#include "support/serviceprocess.h"
#include "support/socksclient.h"
#include "support/sshfixture.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using TestSupport::SshFixture;

namespace {

// Serialises access to g_logLines, which the Qt message handler and the library logger may append
// to from whatever thread they run on; cleanupTestCase reads the lines under the same lock.
QMutex g_logMutex;
// Every logged line of the run, kept so that cleanupTestCase can check that neither fixture
// password ever appeared in any log.
QStringList g_logLines;
// The handler that was installed before captureMessage; it is called on for every message and put
// back in cleanupTestCase.
QtMessageHandler g_previousHandler = nullptr;

// Records each Qt message under the lock, then forwards it to the earlier handler so normal test
// output is kept; the lock is released before forwarding, so the handler's work never holds it.
void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&g_logMutex);
        g_logLines.append(message);
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Logger callback handed to the library through hollowway_set_logger; its lines are decoded with
// the local 8-bit codec and stored next to the Qt messages.
void captureLibLine(const char* line)
{
    QMutexLocker locker(&g_logMutex);
    g_logLines.append(QString::fromLocal8Bit(line));
}

// Joins the NUL-separated argument lists of every process visible under /proc, one per line, so
// that tests can check a password never shows on any command line. Entries whose cmdline cannot be
// opened, such as processes that have just exited or non-process folders, are skipped.
QByteArray allCommandLines()
{
    QByteArray all;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly))
            all += cmdline.readAll() + '\n';
    }
    return all;
}

// Every signal of the adapter in arrival order, with the thread it arrived on.
class SignalLog : public QObject
{
public:
    // Each signal becomes a text entry in arrival order. sessionBegan only records its serial in
    // began, so expected entry lists never contain a "began" line. Each lambda has this log as its
    // context, so signals emitted on another thread are delivered on the log's thread, which
    // allOnMainThread then checks.
    explicit SignalLog(HollowwayAdapter* adapter)
    {
        connect(adapter, &HollowwayAdapter::started, this, [this](int proxy, int listen) {
            add(QStringLiteral("started %1 %2").arg(proxy).arg(listen));
        });
        connect(adapter, &HollowwayAdapter::stopped, this, [this] { add("stopped"); });
        connect(adapter, &HollowwayAdapter::startFailed, this,
                [this](hollowway_end_reason reason, const QString& detail) {
                    add(QStringLiteral("failed %1 %2").arg(int(reason)).arg(detail));
                });
        // Serials are kept apart from entries, so a test can compare ended with began and see that
        // exactly the sessions that began have ended.
        connect(adapter, &HollowwayAdapter::sessionBegan, this, [this](quint64 serial) { began << serial; });
        connect(adapter, &HollowwayAdapter::sessionEnded, this,
                [this](quint64 serial, hollowway_end_reason reason, const QString&) {
                    ended << serial;
                    // The detail text is dropped, so an ended entry carries only the reason
                    // number.
                    add(QStringLiteral("ended %1").arg(int(reason)));
                });
        connect(adapter, &HollowwayAdapter::statusChanged, this,
                [this](HollowwayAdapter::Status status) {
                    add(QStringLiteral("status %1").arg(int(status)));
                });
    }
    QStringList entries;
    QList<quint64> began;
    QList<quint64> ended;
    // Turns false for good as soon as any entry is added on a thread other than the application's
    // main thread.
    bool allOnMainThread = true;
    bool has(const QString& entry) const { return entries.contains(entry); }
    // A start that failed, or a session that ended, since the entries were last cleared.
    bool hasEnd() const
    {
        // Anchored at the start, so only entries written for startFailed or sessionEnded match.
        return !entries.filter(QRegularExpression(QStringLiteral("^(failed|ended) "))).isEmpty();
    }

private:
    void add(const QString& entry)
    {
        // The AND keeps one off-thread delivery visible even if later entries arrive on the main
        // thread.
        allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        entries.append(entry);
    }
};

} // namespace

// Each test takes the process-wide adapter from HollowwayAdapter::instance(). Several tests free
// it at their end, so the next instance() call gives them a new one. The sshd fixture runs for the
// whole class.
class TestHollowwayAdapter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void setParamsChecksPort_data();
    void setParamsChecksPort();
    void stopWhileNotStartedEmitsNothing();
    void unresolvedHostMakesNoLibraryCall();
    void libraryRejectionIsReported();
    void stopWithdrawsTheLookup();
    void latestStartWinsTheLookup();
    void startConnectsAndServerDropDisconnects();
    void restartAfterStop();
    void unicodePasswordConnects();
    void startRightAfterStop_data();
    void startRightAfterStop();
    void destroyWhileStartedStopsSilently();
    void recreateWhileSessionReports();

private:
    bool startTunnel(SignalLog& log, HollowwayAdapter* adapter);

    // Started once in initTestCase and shared by all tests; it gives the sshd port, the accounts
    // and dropConnections.
    SshFixture m_fixture;
};

void TestHollowwayAdapter::initTestCase()
{
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    // Installed before any adapter work, so every Qt message and library line from the tests is
    // captured for the password check.
    g_previousHandler = qInstallMessageHandler(captureMessage);
    hollowway_set_logger(captureLibLine);
}

void TestHollowwayAdapter::cleanupTestCase()
{
    // The adapter is freed before the logger and handler are removed, so lines written while it
    // shuts down are still captured.
    HollowwayAdapter::freeInstance();
    hollowway_set_logger(nullptr);
    qInstallMessageHandler(g_previousHandler);
    QMutexLocker locker(&g_logMutex);
    // Each captured line is checked against both the ASCII and the Unicode password; a match fails
    // with the offending line printed.
    for (const QString& line : std::as_const(g_logLines)) {
        for (const QString& password : {SshFixture::password(), SshFixture::unicodePassword()})
            QVERIFY2(!line.contains(password), qPrintable(line));
    }
}

// 65535 is the largest port accepted; 65536 and -1 must make setParams return false and set
// errorString.
void TestHollowwayAdapter::setParamsChecksPort_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("22") << 22 << true;
    QTest::newRow("65535") << 65535 << true;
    QTest::newRow("65536") << 65536 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestHollowwayAdapter::setParamsChecksPort()
{
    QFETCH(int, port);
    QFETCH(bool, accepted);
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    QCOMPARE(adapter->setParams("127.0.0.1", port, 1, "user", "secret"), accepted);
    if (!accepted) {
        QCOMPARE(adapter->errorString(),
                 QStringLiteral("setParams() : sshServerPort \"%1\" is not valid").arg(port));
    }
    // The short wait lets any queued signal arrive; setParams must emit nothing whether it accepts
    // or refuses.
    QTest::qWait(50);
    QVERIFY(log.entries.isEmpty());
}

void TestHollowwayAdapter::stopWhileNotStartedEmitsNothing()
{
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    QVERIFY(!adapter->isStarted());
    // stop(true) on an idle adapter still returns true, and the 300 ms wait shows it queues no
    // stopped() or status signal.
    QVERIFY(adapter->stop(true));
    QTest::qWait(300);
    QVERIFY(log.entries.isEmpty());
}

void TestHollowwayAdapter::unresolvedHostMakesNoLibraryCall()
{
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    // Leaves a known last error behind: any later library call would replace it.
    QCOMPARE(hollowway_set_params(nullptr, 0, 0, nullptr, nullptr), 1);
    // An impossible name is refused without asking any name server.
    QVERIFY(adapter->setParams("no..such..host", m_fixture.sshPort(), 1, SshFixture::user(),
                               SshFixture::password()));
    adapter->start();
    // The lookup fails asynchronously, so the test waits up to 20 s for exactly one failed entry.
    QVERIFY(TestSupport::waitUntil([&] { return !log.entries.isEmpty(); }, 20000));
    QCOMPARE(log.entries.size(), 1);
    QVERIFY2(log.entries.first().startsWith("failed 7 Ssh server address lookup failed: "),
             qPrintable(log.entries.first()));
    QVERIFY(log.entries.first().endsWith(", probably there is no internet connection."));
    // The text is longer than the template with nothing between its parts, so the lookup's own
    // error text was put in.
    QVERIFY(adapter->errorString().size() > QString("Ssh server address lookup failed: , "
                                                     "probably there is no internet connection.")
                                                .size());
    QCOMPARE(QString::fromUtf8(hollowway_last_error()), QString("Bad arguments"));
    QVERIFY(!adapter->isStarted());
}

void TestHollowwayAdapter::libraryRejectionIsReported()
{
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    // Port 0 passes setParams but the library refuses it. The comparison follows start() with no
    // wait, so startFailed is emitted within start() itself, with the library's last error in its
    // detail and no status entry before it.
    QVERIFY(adapter->setParams("127.0.0.1", 0, 1, SshFixture::user(), SshFixture::password()));
    adapter->start();
    QCOMPARE(log.entries,
             QStringList{"failed 11 setParams() : libhollowway internal error: Bad arguments"});
    QVERIFY(!adapter->isStarted());
}

namespace {

// Lookups that the test answers when it likes: each start's host and the id of its lookup.
struct HeldLookups
{
    QStringList hosts;
    QList<int> ids;
    // Returns a lookup hook that never answers on its own: it records the host and hands out the
    // ids 9000, 9001 and so on in call order. The test later feeds the answers through
    // hostLookedUp with the matching id.
    HollowwayAdapter::HostLookup lookup()
    {
        return [this](const QString& host, HollowwayAdapter*) {
            hosts << host;
            ids << 9000 + int(ids.size());
            return ids.last();
        };
    }
    static QHostInfo answer(int id, const QString& address)
    {
        // A QHostInfo that carries the given lookup id and a single address, in the form
        // hostLookedUp receives from a real lookup.
        QHostInfo info(id);
        info.setAddresses({QHostAddress(address)});
        return info;
    }
};

} // namespace

void TestHollowwayAdapter::stopWithdrawsTheLookup()
{
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    HeldLookups lookups;
    adapter->setHostLookup(lookups.lookup());
    SignalLog log(adapter);
    QVERIFY(adapter->setParams("slow.test", m_fixture.sshPort(), 1, SshFixture::user(), SshFixture::password()));
    adapter->start();
    QCOMPARE(lookups.hosts, QStringList{"slow.test"});
    // While the lookup is pending, the adapter reports isStarting rather than isStarted.
    QVERIFY(adapter->isStarting());
    QVERIFY(adapter->stop(true));
    // stop(true) clears the starting state at once, before any answer arrives.
    QVERIFY(!adapter->isStarting());
    // The answer comes after all: the server it was for is no longer wanted.
    adapter->hostLookedUp(HeldLookups::answer(lookups.ids.first(), "127.0.0.1"));
    // The long wait gives a wrongly accepted answer time to reach a login and emit something.
    QTest::qWait(1000);
    QVERIFY2(log.entries.isEmpty(), qPrintable(log.entries.join("; ")));
    QVERIFY(log.began.isEmpty());
    QVERIFY(!adapter->isStarted());
    // The hook captures this test's local HeldLookups, so the adapter is freed before that object
    // goes out of scope; the next instance() makes a new adapter.
    HollowwayAdapter::freeInstance();
}

void TestHollowwayAdapter::latestStartWinsTheLookup()
{
    // A start for a server whose name is still being looked up, then one for another: the
    // first answer must not start the second server's login at the first one's address.
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    HeldLookups lookups;
    adapter->setHostLookup(lookups.lookup());
    SignalLog log(adapter);
    // This first server uses port 1 and other credentials, and its lookup stays pending until it
    // is answered below.
    QVERIFY(adapter->setParams("first.test", 1, 1, "someone", "else"));
    adapter->start();
    QVERIFY(adapter->setParams("second.test", m_fixture.sshPort(), 1, SshFixture::user(), SshFixture::password()));
    adapter->start();
    QCOMPARE(lookups.hosts, (QStringList{"first.test", "second.test"}));
    // The first id is answered with a different address. After 300 ms no session has begun, so
    // this stale answer was dropped.
    adapter->hostLookedUp(HeldLookups::answer(lookups.ids.at(0), "127.0.0.9"));
    QTest::qWait(300);
    QVERIFY(log.began.isEmpty());
    // Only the answer carrying the second id starts a login, and the started entry shows it
    // reached the fixture's sshd.
    adapter->hostLookedUp(HeldLookups::answer(lookups.ids.at(1), "127.0.0.1"));
    QVERIFY2(TestSupport::waitUntil([&] { return log.has("started 26268 45679"); }, 30000),
             qPrintable(log.entries.join("; ")));
    QCOMPARE(log.began.size(), 1);
    QVERIFY(adapter->stop(true));
    QVERIFY(TestSupport::waitUntil([&] { return log.has("stopped"); }, 15000));
    // Exactly the sessions that began have ended, here a single one.
    QCOMPARE(log.ended, log.began);
    HollowwayAdapter::freeInstance();
}

// Sets parameters for the fixture's sshd and starts the tunnel. It waits up to 30 s for either
// started or any failure or end, and returns true only if started appeared, so a refused login
// returns early instead of waiting out the timeout.
bool TestHollowwayAdapter::startTunnel(SignalLog& log, HollowwayAdapter* adapter)
{
    if (!adapter->setParams("127.0.0.1", m_fixture.sshPort(), 1, SshFixture::user(),
                            SshFixture::password()))
        return false;
    adapter->start();
    return TestSupport::waitUntil(
        [&] { return log.has("started 26268 45679") || log.hasEnd(); },
        30000)
        && log.has("started 26268 45679");
}

void TestHollowwayAdapter::startConnectsAndServerDropDisconnects()
{
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    QVERIFY2(startTunnel(log, adapter), qPrintable(log.entries.join("; ")));
    // Exactly two entries, in this order: the status change that the checks below match with
    // Connected, then started with proxy port 26268 and listen port 45679.
    QCOMPARE(log.entries, (QStringList{"status 2", "started 26268 45679"}));
    QVERIFY(log.allOnMainThread);
    QVERIFY(adapter->isStarted());
    QCOMPARE(adapter->status(), HollowwayAdapter::Connected);
    QCOMPARE(adapter->proxyPort(), 26268);
    QCOMPARE(adapter->listenPort(), 45679);
    // A SOCKS handshake on the proxy port must succeed while the tunnel is up.
    QVERIFY(TestSupport::SocksClient::proxyAnswers(26268));
    QVERIFY(!allCommandLines().contains(SshFixture::password().toLatin1()));

    log.entries.clear();
    // The count must be positive, so the test really cut at least one server-side connection.
    QVERIFY(m_fixture.dropConnections() > 0);
    QVERIFY(TestSupport::waitUntil([&] { return log.entries.size() >= 2; }, 45000));
    // The extra wait lets any entry that would follow the two expected ones arrive.
    QTest::qWait(300);
    // A drop from the server side gives status 0 and then ended with reason 8, and no stopped,
    // because no stop was asked for.
    QCOMPARE(log.entries, (QStringList{"status 0", "ended 8"}));
    // After the drop, session() still returns the serial of the session that ended.
    QCOMPARE(log.ended, QList<quint64>{adapter->session()});
    QVERIFY(log.allOnMainThread);
    QCOMPARE(adapter->status(), HollowwayAdapter::Disconnected);
    QCOMPARE(adapter->listenPort(), 0);
}

void TestHollowwayAdapter::restartAfterStop()
{
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    // Later starts go through new parameters: the proxy port stays the first one's.
    QVERIFY2(startTunnel(log, adapter), qPrintable(log.entries.join("; ")));
    log.entries.clear();
    QVERIFY(adapter->stop(true));
    QVERIFY(TestSupport::waitUntil([&] { return log.has("stopped"); }, 15000));
    // A requested stop gives status 0, then ended with reason 0, then stopped, unlike the drop
    // above.
    QCOMPARE(log.entries,
             (QStringList{"status 0", "ended 0", "stopped"}));
    QVERIFY(!adapter->isStarted());

    log.entries.clear();
    QVERIFY2(startTunnel(log, adapter), qPrintable(log.entries.join("; ")));
    // The second start produces the same sequence with the same two ports.
    QCOMPARE(log.entries, (QStringList{"status 2", "started 26268 45679"}));
    log.entries.clear();
    QVERIFY(adapter->stop(true));
    QVERIFY(TestSupport::waitUntil([&] { return log.has("stopped"); }, 15000));
}

void TestHollowwayAdapter::unicodePasswordConnects()
{
    // The server compares the UTF-8 bytes of the password; one byte per character, or '?'
    // beyond Latin-1, is refused.
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    QVERIFY(adapter->setParams("127.0.0.1", m_fixture.sshPort(), 1, SshFixture::unicodeUser(),
                               SshFixture::unicodePassword()));
    adapter->start();
    QVERIFY(TestSupport::waitUntil(
        [&] { return log.has("started 26268 45679") || log.hasEnd(); },
        30000));
    // The wait also ends on a failure, so a refused Unicode login shows here as a mismatching
    // entry list.
    QCOMPARE(log.entries, (QStringList{"status 2", "started 26268 45679"}));
    QVERIFY(TestSupport::SocksClient::proxyAnswers(26268));
    // The UTF-8 form of the password must not appear on any process's command line.
    QVERIFY(!allCommandLines().contains(SshFixture::unicodePassword().toUtf8()));

    log.entries.clear();
    QVERIFY(adapter->stop(true));
    QVERIFY(TestSupport::waitUntil([&] { return log.has("stopped"); }, 15000));
}

void TestHollowwayAdapter::startRightAfterStop_data()
{
    // Each step: "params good" (the account's password), "params bad", "stop" or "start".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected");
    // end is the sequence a requested stop yields; up is that sequence followed by a fresh
    // successful start.
    const QStringList end{"status 0", "ended 0", "stopped"};
    const QStringList up = end + QStringList{"status 2", "started 26268 45679"};
    QTest::newRow("params, stop, start") << QStringList{"params good", "stop", "start"} << up;
    QTest::newRow("stop, params, start") << QStringList{"stop", "params good", "start"} << up;
    QTest::newRow("latest params win: good last")
        << QStringList{"stop", "params bad", "start", "params good", "start"} << up;
    // The wrong password is the latest, so after the stop sequence the new login ends with reason
    // 1, with no status or started entry.
    QTest::newRow("latest params win: bad last")
        << QStringList{"stop", "params good", "start", "params bad", "start"}
        << end + QStringList{"ended 1"};
    // A stop after the deferred start withdraws it, and only the stop sequence remains.
    QTest::newRow("a second stop withdraws the start")
        << QStringList{"stop", "params good", "start", "stop"} << end;
}

// A start that comes while the stopped session is still ending waits for its end, without
// holding up the caller, and then runs with the parameters given last.
void TestHollowwayAdapter::startRightAfterStop()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    SignalLog log(adapter);
    QVERIFY2(startTunnel(log, adapter), qPrintable(log.entries.join("; ")));
    log.entries.clear();

    QElapsedTimer callTime;
    callTime.start();
    // Every step is a direct call; none of them waits for signals.
    for (const QString& step : std::as_const(steps)) {
        if (step == "stop") {
            QVERIFY(adapter->stop(true));
        } else if (step == "start") {
            adapter->start();
        } else {
            const QString password = step == "params good" ? SshFixture::password() : "wrong";
            QVERIFY(adapter->setParams("127.0.0.1", m_fixture.sshPort(), 1, SshFixture::user(),
                                       password));
        }
    }
    // All steps together must return within 500 ms, so a start deferred behind the ending session
    // never blocks the caller.
    QVERIFY2(callTime.elapsed() < 500, qPrintable(QString::number(callTime.elapsed())));

    // The test waits for at least as many entries as expected, then waits one more second so that
    // any extra entry makes the comparison fail.
    QVERIFY2(TestSupport::waitUntil([&] { return log.entries.size() >= expected.size(); }, 30000),
             qPrintable(log.entries.join("; ")));
    QTest::qWait(1000);
    QCOMPARE(log.entries, expected);
    QVERIFY(log.allOnMainThread);
    // If expected contains started, the adapter must be started and the proxy must answer;
    // otherwise neither.
    const bool up = expected.contains("started 26268 45679");
    QCOMPARE(adapter->isStarted(), up);
    QCOMPARE(TestSupport::SocksClient::proxyAnswers(26268), up);

    // A tunnel left up is stopped, so the next row begins from a stopped adapter.
    if (up) {
        log.entries.clear();
        QVERIFY(adapter->stop(true));
        QVERIFY(TestSupport::waitUntil([&] { return log.has("stopped"); }, 15000));
    }
    QVERIFY(!adapter->isStarted());
}

void TestHollowwayAdapter::destroyWhileStartedStopsSilently()
{
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    {
        // The log lives only in this scope, so it is gone before the adapter is freed.
        SignalLog log(adapter);
        QVERIFY2(startTunnel(log, adapter), qPrintable(log.entries.join("; ")));
    }
    // A stop(true) earlier would otherwise make the end of this session emit stopped().
    QSignalSpy stoppedSpy(adapter, &HollowwayAdapter::stopped);
    // Freeing a started adapter must tear down the tunnel: within 15 s the proxy stops answering,
    // and within another 15 s no ssh child of this process remains.
    HollowwayAdapter::freeInstance();
    QVERIFY(TestSupport::waitUntil([] { return !TestSupport::SocksClient::proxyAnswers(26268); }, 15000));
    QVERIFY(TestSupport::waitUntil(
        [] { return TestSupport::childrenNamed(QCoreApplication::applicationPid(), "ssh").isEmpty(); }, 15000));

    // The late callbacks of the ended session reach no adapter, not even a new one.
    HollowwayAdapter* fresh = HollowwayAdapter::instance();
    SignalLog log(fresh);
    QTest::qWait(1000);
    // The new adapter may log other entries but never stopped.
    QVERIFY2(log.entries.isEmpty() || !log.has("stopped"), qPrintable(log.entries.join("; ")));
    QVERIFY(!fresh->isStarted());
    // The freed adapter emitted no stopped() either.
    QCOMPARE(stoppedSpy.count(), 0);
}

namespace {

// A hang would block the whole test run: the watchdog ends it with a message instead.
class Watchdog
{
public:
    // The thread waits up to `seconds` for the destructor to set m_over. On timeout it prints and
    // aborts the whole process, because a deadlocked main thread could not fail the test any other
    // way. The predicate form of wait_for ignores spurious wakeups.
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_over; })) {
                  std::fprintf(stderr, "watchdog: the main thread hangs\n");
                  std::abort();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // m_over is set under the mutex before notifying, so the waiting thread cannot miss it
            // between checking the predicate and going to sleep.
            m_over = true;
        }
        m_done.notify_all();
        // The join ensures the thread never outlives the mutex and the condition variable it uses.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    // Declared last, so the mutex, the condition variable and the flag are constructed before the
    // thread starts using them.
    std::thread m_thread;
};

} // namespace

// Makes and frees adapters until `done` holds, and 300 ms longer; false after `timeoutMs`.
static bool churnAdaptersUntil(const std::function<bool()>& done, int timeoutMs)
{
    // Each pass makes and frees 200 adapters and then checks done. The first time done holds,
    // doneAt records the time, and churning goes on for more than 300 ms longer so that creations
    // also overlap whatever follows. For example, if done first holds at 1200 ms, the call returns
    // after the first pass that ends past 1500 ms. Once doneAt is set, done is no longer called.
    QElapsedTimer timer;
    timer.start();
    qint64 doneAt = -1;
    while (timer.elapsed() < timeoutMs) {
        for (int i = 0; i < 200; ++i) {
            HollowwayAdapter::instance();
            HollowwayAdapter::freeInstance();
        }
        if (doneAt < 0 && done())
            doneAt = timer.elapsed();
        if (doneAt >= 0 && timer.elapsed() - doneAt > 300)
            return true;
    }
    return false;
}

void TestHollowwayAdapter::recreateWhileSessionReports()
{
    // The library reports connects and ends under its own lock; an adapter made at that
    // moment must not wait for that lock while holding what the report needs.
    const QByteArray user = SshFixture::user().toLatin1();
    const QByteArray password = SshFixture::password().toLatin1();
    // Three rounds, each with its own 90 s watchdog, so a deadlock in any round aborts the run
    // instead of hanging it.
    for (int round = 0; round < 3; ++round) {
        Watchdog watchdog(90);
        // No session runs here: this only makes the next start go through the local forward.
        hollowway_stop_local_forward();
        // The library is driven directly, with no adapter involved, so its connect and end reports
        // arrive while adapters are being made and freed.
        QCOMPARE(hollowway_set_params("127.0.0.1", m_fixture.sshPort(), 1, user.constData(),
                                      password.constData()),
                 0);
        unsigned short port = 0;
        QCOMPARE(hollowway_start_local_forward(&port), 0);
        // The proxy answering a 50 ms probe marks the connect; churning meanwhile runs instance()
        // while the library reports.
        QVERIFY(churnAdaptersUntil([] { return TestSupport::SocksClient::proxyAnswers(26268, 50); }, 30000));
        hollowway_stop_local_forward();
        // Churning goes on across the end report, until the proxy stops answering.
        QVERIFY(churnAdaptersUntil([] { return !TestSupport::SocksClient::proxyAnswers(26268, 50); }, 20000));
        // Runs any events queued during the round before the next round begins.
        QCoreApplication::processEvents();
    }
}

QTEST_GUILESS_MAIN(TestHollowwayAdapter)
#include "tst_hollowwayadapter.moc"
