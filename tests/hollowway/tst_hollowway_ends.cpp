// Why sessions end, as the host hears it: each end typed, with its own session's serial,
// against a real sshd and SOCKS proxy. Built from the library's own objects, so that the SSH
// client's path can be pointed at a missing or broken program.
#include "hollowway/hollowway.h"
#include "hollowway/sshdriver.h"

#include "support/processes.h"
#include "support/sshfixture.h"
#include "support/tunnelevents.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <unistd.h>

using TestSupport::SshFixture;

using TestSupport::TunnelEvents;

// Each data row of sessionEnds drives one scenario, and results are read back from TunnelEvents by
// kind: 'r' is the remote-forward report, 'e' the session end, 'x' the stop callback and 's' a
// status change.
class TestHollowwayEnds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sessionEnds_data();
    void sessionEnds();
    void quickStopThenStart();

private:
    bool start(const QByteArray& password, quint16 port = 0);
    bool waitConnected();
    bool waitEnded(int timeoutMs = 30000);

    SshFixture m_fixture;
    QTemporaryDir m_dir;
    // start() uses this flag so the local forward is started only on the first call and reused by
    // every later session.
    bool m_localForwardStarted = false;
};

// The fixture is started before anything else because start() takes its ssh port, and the
// callbacks are installed before any session begins so that no status or end event is missed.
void TestHollowwayEnds::initTestCase()
{
    m_fixture.setProxyLogin(SshFixture::user(), SshFixture::password());
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    QVERIFY(m_dir.isValid());
    hollowway_set_status_callback(TunnelEvents::onStatus);
    hollowway_set_session_end_callback(TunnelEvents::onEnded);
    // Registered once: every end reaches it.
    hollowway_stop_remote_forward(TunnelEvents::onStopped);
}

// Clears the events, then stops and waits up to 10 s for 'x', so that a session left running is
// ended before the end callback is removed.
void TestHollowwayEnds::cleanupTestCase()
{
    TunnelEvents::clear();
    hollowway_stop_remote_forward(TunnelEvents::onStopped);
    TestSupport::waitUntil([] { return TunnelEvents::has('x'); }, 10000);
    hollowway_set_session_end_callback(nullptr);
}

bool TestHollowwayEnds::start(const QByteArray& password, quint16 port)
{
    const QByteArray user = SshFixture::user().toLatin1();
    if (hollowway_set_params("127.0.0.1", port ? port : m_fixture.sshPort(), 1, user.constData(),
                             password.constData())
        != 0)
        return false;
    if (!m_localForwardStarted) {
        unsigned short local = 0;
        if (hollowway_start_local_forward(&local) != 0)
            return false;
        m_localForwardStarted = true;
    }
    return hollowway_start_remote_forward(TunnelEvents::onStarted) == 0;
}

// Waits up to 30 s for any 'r', then also requires a recorded 'r' matching 45679.
bool TestHollowwayEnds::waitConnected()
{
    return TestSupport::waitUntil([] { return TunnelEvents::has('r'); }, 30000) && TunnelEvents::has('r', 45679);
}

// The end is judged by 'x' because in every checked run the stop callback arrives last, after 'e'.
bool TestHollowwayEnds::waitEnded(int timeoutMs)
{
    return TestSupport::waitUntil([] { return TunnelEvents::has('x'); }, timeoutMs);
}

// Each row holds the scenario key that sessionEnds branches on, the expected end reason, and a
// detail regex that is later anchored at both ends.
void TestHollowwayEnds::sessionEnds_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("reason");
    // A pattern; %port, %impostor and %program stand for this run's values.
    QTest::addColumn<QString>("detail");

    QTest::newRow("wrong password") << "wrong password" << int(HOLLOWWAY_END_AUTH_REFUSED)
                                    << "Permission denied, please try again\\.";
    QTest::newRow("nothing listening") << "nothing listening" << int(HOLLOWWAY_END_CONNECTION_REFUSED)
                                       << "ssh: connect to host 127\\.0\\.0\\.1 port %port: Connection refused";
    QTest::newRow("host key changed") << "impostor" << int(HOLLOWWAY_END_HOST_KEY_CHANGED) << "%impostor";
    QTest::newRow("pinned key does not match") << "pinned impostor" << int(HOLLOWWAY_END_HOST_KEY_CHANGED)
                                               << "%impostor";
    // An empty pattern becomes "^$", so a plain stop must carry an empty detail.
    QTest::newRow("pinned key matches") << "pinned genuine" << int(HOLLOWWAY_END_STOPPED) << "";
    // ".+" only demands some detail; the text for a dropped connection is not pinned down.
    QTest::newRow("killed on the server") << "killed" << int(HOLLOWWAY_END_CONNECTION_LOST) << ".+";
    QTest::newRow("stopped") << "stop" << int(HOLLOWWAY_END_STOPPED) << "";
    QTest::newRow("server's proxy stopped") << "proxy stopped" << int(HOLLOWWAY_END_PROXY_UNANSWERED)
                                            << "channel \\d+: open failed: connect failed: Connection refused";
    QTest::newRow("ssh missing") << "ssh missing" << int(HOLLOWWAY_END_SSH_MISSING)
                                 << "%program: No such file or directory";
    QTest::newRow("ssh cannot be run") << "ssh broken" << int(HOLLOWWAY_END_SSH_MISSING)
                                       << "%program: Exec format error";
}

void TestHollowwayEnds::sessionEnds()
{
    QFETCH(QString, scenario);
    QFETCH(int, reason);
    QFETCH(QString, detail);

    const QByteArray password = SshFixture::password().toLatin1();
    const QString knownHosts = m_dir.path() + "/known_hosts";
    // Every row starts with nothing pinned; the pinned rows set a key further down.
    QCOMPARE(hollowway_set_host_key_policy(knownHosts.toLocal8Bit().constData(), nullptr), 0);
    quint16 port = m_fixture.sshPort();
    QString program = "/usr/bin/ssh";

    if (scenario == "impostor") {
        // The genuine key is known first.
        TunnelEvents::clear();
        // Clearing before the stop lets waitEnded see only this stop's 'x' and not an earlier one.
        QVERIFY(start(password));
        QVERIFY(waitConnected());
        TunnelEvents::clear();
        hollowway_stop_remote_forward(TunnelEvents::onStopped);
        QVERIFY(waitEnded());
        QVERIFY(m_fixture.restartWith(SshFixture::HostKey::Impostor));
    } else if (scenario.startsWith("pinned")) {
        // The pinned key is always the genuine server's published key; only the server's key
        // changes, so "pinned genuine" connects and "pinned impostor" is refused.
        const auto key = scenario == "pinned genuine" ? SshFixture::HostKey::Genuine : SshFixture::HostKey::Impostor;
        QVERIFY(m_fixture.restartWith(key));
        const QByteArray published = m_fixture.hostPublicKey(SshFixture::HostKey::Genuine);
        QCOMPARE(hollowway_set_host_key_policy(knownHosts.toLocal8Bit().constData(), published.constData()), 0);
    } else if (scenario == "nothing listening") {
        // A free port has no listener, so ssh gets "Connection refused"; this port also fills
        // %port in the pattern.
        port = TestSupport::freeTcpPort();
    } else if (scenario == "proxy stopped") {
        m_fixture.stopProxy();
    } else if (scenario == "ssh missing") {
        program = m_dir.path() + "/no-such-ssh";
    } else if (scenario == "ssh broken") {
        // The file is executable but is neither a script nor a binary, so exec fails with "Exec
        // format error".
        program = m_dir.path() + "/not-a-program";
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("neither a script nor a program\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Set for this row only; it is reset to /usr/bin/ssh once the session has ended, so later rows
    // and tests use the real client.
    hollowway::set_ssh_program(program.toStdString());

    // The sshd log size is taken before the start so that only this session's lines are checked
    // below.
    const qsizetype logBefore = m_fixture.sshdLog().size();
    TunnelEvents::clear();
    QVERIFY(start(scenario == "wrong password" ? QByteArray("not-the-password") : password, port));
    // The serial is read right after the start; the end event must carry this value and not a
    // later one.
    const unsigned long serial = hollowway_session_serial();
    // Only these three scenarios reach a connected session and need an action to end it; every
    // other row ends on its own.
    if (scenario == "killed" || scenario == "stop" || scenario == "pinned genuine") {
        QVERIFY2(waitConnected(), qPrintable(TunnelEvents::summary()));
        if (scenario == "killed")
            QVERIFY(m_fixture.dropConnections() > 0);
        else
            hollowway_stop_remote_forward(TunnelEvents::onStopped);
    }
    QVERIFY2(waitEnded(45000), qPrintable(TunnelEvents::summary()));
    // Gives any later event time to be recorded, so that a second end would make the count below
    // fail.
    QTest::qWait(100);
    hollowway::set_ssh_program("/usr/bin/ssh");
    const QByteArray sshdLog = m_fixture.sshdLog().mid(logBefore);

    // Each end once, with its own session's serial, between the remote-forward report and the
    // stop callback, whose code is the same reason.
    const QList<TestSupport::TunnelEvent> ends = TunnelEvents::ofKind('e');
    QCOMPARE(ends.size(), 1);
    QCOMPARE(ends.first().session, serial);
    QCOMPARE(ends.first().value, reason);
    const QList<TestSupport::TunnelEvent> all = TunnelEvents::all();
    // The ternary keeps at() in range: with fewer than three events, '-' never equals 'r', so the
    // compare fails and returns before the next line indexes the list.
    QCOMPARE(all.size() >= 3 ? all.at(all.size() - 3).kind : '-', 'r');
    QCOMPARE(all.at(all.size() - 3).value, 0);
    QCOMPARE(all.at(all.size() - 2).kind, 'e');
    QCOMPARE(all.last().kind, 'x');
    QCOMPARE(all.last().value, reason);

    // The fingerprint and program path are escaped because they can hold regex characters, for
    // example a '.' in the path must match only a dot. The port is plain digits and is not
    // escaped.
    QString pattern = detail;
    pattern.replace("%port", QString::number(port));
    pattern.replace("%impostor", QRegularExpression::escape(m_fixture.hostKeyFingerprint(SshFixture::HostKey::Impostor)));
    pattern.replace("%program", QRegularExpression::escape(program));
    const QRegularExpression wanted("^" + pattern + "$");
    QVERIFY2(wanted.match(QString::fromLatin1(ends.first().detail)).hasMatch(), ends.first().detail.constData());
    // The detail text must never carry the password.
    QVERIFY(!ends.first().detail.contains(password));

    if (reason == HOLLOWWAY_END_HOST_KEY_CHANGED) {
        // Ended before authentication: the password was never typed.
        QVERIFY2(!sshdLog.contains("password for"), sshdLog.constData());
        QVERIFY(sshdLog.contains("Connection closed by 127.0.0.1"));
    }
    // Exactly one failed attempt in this session's log slice, so the wrong password was sent only
    // once.
    if (scenario == "wrong password")
        QCOMPARE(sshdLog.count("Failed password for " + SshFixture::user().toLatin1()), 1);

    // Back to the genuine server with its proxy, and first-use trust in a clean file.
    if (scenario == "impostor" || scenario.startsWith("pinned"))
        QVERIFY(m_fixture.restartWith(SshFixture::HostKey::Genuine));
    // Only the row that stopped the proxy restarts it.
    if (scenario == "proxy stopped")
        QVERIFY(m_fixture.startProxy());
    QCOMPARE(hollowway_forget_host_key("127.0.0.1", m_fixture.sshPort()), 0);
}

// Stops a session and starts the next one right away, without waiting for the end. It checks that
// the serial rises by one, that at most one ssh child is ever seen, and that the first session's
// end comes before the second is connected.
void TestHollowwayEnds::quickStopThenStart()
{
    const QByteArray password = SshFixture::password().toLatin1();
    TunnelEvents::clear();
    QVERIFY(start(password));
    const unsigned long first = hollowway_session_serial();
    QVERIFY(waitConnected());

    // Never two clients at once, however quick the next start.
    std::atomic<bool> sampling{true};
    std::atomic<int> most{0};
    // Every 2 ms, counts the child processes named ssh and keeps the highest count. Only this
    // thread writes most, so the separate load and store cannot lose an update.
    std::thread sampler([&] {
        while (sampling) {
            most = std::max(most.load(), int(TestSupport::childrenNamed(getpid(), "ssh").size()));
            usleep(2000);
        }
    });
    TunnelEvents::clear();
    hollowway_stop_remote_forward(TunnelEvents::onStopped);
    // No waitEnded here: the new start follows the stop directly, which is the case under test.
    const bool restarted = start(password);
    const unsigned long second = hollowway_session_serial();
    // Not the ending session's connected state: the new session's own.
    const bool connected = TestSupport::waitUntil([] { return TunnelEvents::has('r', 45679); }, 30000);
    // Sampling stops only once the new session is up or the wait has timed out, so it covers the
    // whole handover.
    sampling = false;
    sampler.join();
    // The checks come after join so that a failing QVERIFY cannot return while the thread is still
    // joinable.
    QVERIFY(restarted);
    QVERIFY2(connected, qPrintable(TunnelEvents::summary()));
    QCOMPARE(second, first + 1);
    QVERIFY(most.load() <= 1);

    // The first session's end arrived with its own serial, before the second came up.
    const QList<TestSupport::TunnelEvent> ends = TunnelEvents::ofKind('e');
    QCOMPARE(ends.size(), 1);
    QCOMPARE(ends.first().session, first);
    QCOMPARE(ends.first().value, int(HOLLOWWAY_END_STOPPED));
    const QList<TestSupport::TunnelEvent> all = TunnelEvents::all();
    qsizetype endAt = -1;
    qsizetype upAt = -1;
    // Keeps the last index of each kind, so upAt > endAt means the last connected status came
    // after the end.
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (all.at(i).kind == 'e')
            endAt = i;
        if (all.at(i).kind == 's' && all.at(i).value == HOLLOWWAY_STATUS_CONNECTED)
            upAt = i;
    }
    QVERIFY2(endAt >= 0 && upAt > endAt, qPrintable(TunnelEvents::summary()));

    TunnelEvents::clear();
    // Ends the second session so that no session is left running. value(0) yields a default event
    // if none arrived, so the compare fails instead of indexing an empty list.
    hollowway_stop_remote_forward(TunnelEvents::onStopped);
    QVERIFY(waitEnded());
    QCOMPARE(TunnelEvents::ofKind('e').value(0).session, second);
}

QTEST_GUILESS_MAIN(TestHollowwayEnds)
#include "tst_hollowway_ends.moc"
