// The tunnel library through its C interface only, against a real sshd and SOCKS proxy. The
// whole process runs with a hostile SSH set-up of the user's (a private mount of a made-up
// home over the real one, so that nothing of the user's is touched): the library must not
// let it play any part.
#include "hollowway/hollowway.h"

#include "support/socksclient.h"
#include "support/sshfixture.h"
#include "support/testenv.h"
#include "support/threadedtcpserver.h"
#include "support/tunnelevents.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <system_error>

using TestSupport::SshFixture;

using TestSupport::TunnelEvents;
using Event = TestSupport::TunnelEvent;

namespace {

// Guards g_logLines and g_dataAtConnect, which the callbacks handed to the library write and the
// test functions read.
QMutex g_mutex;
// Every line the library passed to onLog, in arrival order. It is never cleared, so a test notes
// its size first and then looks only at the lines after that with mid.
QList<QByteArray> g_logLines;
// The fixture's echo target. It stays zero until initTestCase sets it, and onStarted only probes
// through the tunnel when it is nonzero.
quint16 g_targetPort = 0;
// Whether onStarted's echo through the tunnel succeeded at the latest nonzero start. clearEvents
// resets it, so a true value belongs to the session started after that reset.
bool g_dataAtConnect = false;

// Resets the recorded events and the data flag so that each check sees only what follows. The log
// lines are kept, because tests slice them by an index taken earlier.
void clearEvents()
{
    TunnelEvents::clear();
    QMutexLocker locker(&g_mutex);
    g_dataAtConnect = false;
}

QList<QByteArray> logLines()
{
    // Returns a copy taken under the lock, so callers can iterate over it while the logger keeps
    // appending.
    QMutexLocker locker(&g_mutex);
    return g_logLines;
}

// A SOCKS5 client that logs in as the torrent clients do: with the account's tunnel login.
void useAccount(TestSupport::SocksClient& client)
{
    // Sends the same login that initTestCase gave the fixture's proxy through setProxyLogin.
    client.setCredentials(SshFixture::user().toLatin1(), SshFixture::password().toLatin1());
}

// Passed to hollowway_start_remote_forward. A port of 0 reports that no forward came up, as in the
// failure tests' {'r', 0} events. The probe runs before the event is recorded, so by the time
// waitConnected sees the event, g_dataAtConnect already holds the probe's result.
void onStarted(unsigned short port)
{
    // The host points its torrent client at the tunnel the moment it hears of it.
    if (port != 0 && g_targetPort != 0) {
        TestSupport::SocksClient client;
        useAccount(client);
        QByteArray answer;
        // Connects through the local port to the echo target and requires the exact text back,
        // each step within 5 s.
        const bool ok = client.connectThrough(26268, g_targetPort, 5000)
            && client.echo("through the tunnel", &answer, 5000) && answer == "through the tunnel";
        QMutexLocker locker(&g_mutex);
        g_dataAtConnect = ok;
    }
    // Forwarded last, so the event and the flag become visible in that order.
    TunnelEvents::onStarted(port);
}

// Called once per line; the C string is copied, so the pointer need not outlive the call.
void onLog(const char* line)
{
    QMutexLocker locker(&g_mutex);
    g_logLines.append(line);
}

bool hasEvent(const Event& wanted)
{
    // Matches on both kind and value over every event recorded since the last clear.
    return TunnelEvents::all().contains(wanted);
}

Event endEvent()
{
    // The first 'e' event, or a default-constructed one when there is none, because
    // QList::value(0) on an empty list gives a default value.
    return TunnelEvents::ofKind('e').value(0);
}

// Every command line of every process on the machine.
QByteArray allCommandLines()
{
    // Each cmdline holds the arguments separated by NUL bytes; a newline separates processes. A
    // process that ends before it is read simply fails to open and is skipped.
    QByteArray all;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly))
            all += cmdline.readAll() + '\n';
    }
    return all;
}

// The argument vectors of the running processes whose program is `program` and whose last
// argument is `last`.
QList<QByteArrayList> commandLinesOf(const QByteArray& program, const QByteArray& last)
{
    QList<QByteArrayList> found;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        // Drops the trailing NUL so that the last element is the real last argument and not an
        // empty string.
        QByteArray all = cmdline.readAll();
        if (all.endsWith('\0'))
            all.chop(1);
        // An empty cmdline still splits into one empty element, so first() and last() stay valid
        // and simply fail to match.
        const QByteArrayList args = all.split('\0');
        if (args.first() == program && args.last() == last)
            found.append(args);
    }
    return found;
}

// Whether the test itself can listen on 127.0.0.1:port (or on every address).
bool testCanListen(quint16 port, const QHostAddress& address = QHostAddress::LocalHost)
{
    // The server closes when it goes out of scope, so the probe never holds the port itself. A
    // failed listen means something else holds the port.
    QTcpServer server;
    return server.listen(address, port);
}

// Stands where the server's proxy would be and keeps every byte that reaches it.
class RecordingServer : public TestSupport::ThreadedTcpServer
{
public:
    // Stops serving before m_received and m_mutex are destroyed, because serve appends to them.
    ~RecordingServer() override { stop(); }
    QByteArrayList received() const
    {
        QMutexLocker locker(&m_mutex);
        return m_received;
    }

protected:
    // Each connection reserves its own slot under the lock before it reads anything, so even a
    // connection that sends nothing shows up as an empty entry. Reading ends after 30 s of
    // silence, on close, or on error.
    void serve(int fd) override
    {
        int index = 0;
        {
            QMutexLocker locker(&m_mutex);
            index = int(m_received.size());
            m_received.append(QByteArray());
        }
        char buffer[4096];
        while (waitReadable(fd, 30000)) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // A zero means the peer closed and a negative value means an error; either way, the
            // bytes kept so far stay in the slot.
            if (n <= 0)
                return;
            QMutexLocker locker(&m_mutex);
            // Appends by index rather than to the last slot, because other connections may have
            // added slots in the meantime. Slots are only ever appended, so the index stays valid.
            m_received[index].append(buffer, int(n));
        }
    }

private:
    // Mutable so that the const received() can lock it.
    mutable QMutex m_mutex;
    QByteArrayList m_received;
};

// The file's lines naming `name`.
QByteArrayList linesNaming(const QString& path, const QByteArray& name)
{
    QFile file(path);
    QByteArrayList found;
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name + ' '))
            found << line;
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and these tests share state
// across that order: the claimed local port, the local forward that is started once, the
// callbacks, and the host key policy set in firstContactRecordsKey. Reordering the slots changes
// what each test meets.
class TestHollowway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before any session and leaves the local port claimed, which later tests rely on.
    void claimNeedsFreePort();
    void setParamsRejects_data();
    void setParamsRejects();
    void lastErrorAfterSuccess();
    void remoteForwardNeedsCallback();
    void stopWithoutSessionSucceeds();
    // Must run while no local forward has been started; it verifies this first.
    void sessionThatCannotStartIsRefused();
    void trafficStats();
    void exportsOnlyCInterface();
    void refusedWhileNotConnected_data();
    void refusedWhileNotConnected();
    void unreachableServerEndsSession();
    void silentServerEndsSession();
    void connectedForwardCarriesData();
    void secondSessionAfterStop();
    void processesRunBesideTunnel();
    void relayedTrafficIsCounted();
    void wrongPasswordNeverConnects();
    void squatterCannotTakeLocalPort();
    void serverDropEndsSession();
    void openConnectionsClosedWhenSessionDies();
    void vanishedServerEndsSession();
    // Sets the host key policy that the two tests after it depend on.
    void firstContactRecordsKey();
    void hostKeyPolicyRejects_data();
    void hostKeyPolicyRejects();
    void forgottenKeyIsRecordedAnew();
    void ownSshSetupPlaysNoPart();

private:
    // Starts a session the way the host does: the first through the local forward, later
    // ones through new parameters.
    bool startSession(const QByteArray& password);
    bool waitConnected();
    bool waitEnded(int timeoutMs = 30000);
    bool stopAndWait();
    // Makes the home that ssh would read (the user's entry in the password database, not
    // $HOME) a made-up one, with an SSH set-up that would break or identify any session
    // that used it.
    bool shadowUsersHome();

    // The made-up home. Its runtime folder is where the library's private folder must appear.
    TestSupport::TempHome m_home;
    bool m_homeShadowed = false;
    // Set when shadowUsersHome fails and shown when ownSshSetupPlaysNoPart skips.
    QString m_homeSkipReason;
    SshFixture m_fixture;
    // Holds the known_hosts file that the host key tests name in hollowway_set_host_key_policy.
    QTemporaryDir m_keys;
    // The local forward is started at most once per process and never stopped afterwards, so every
    // session helper checks this flag before starting it.
    bool m_localForwardStarted = false;
};

bool TestHollowway::shadowUsersHome()
{
    // Reads the home from the password database, as the comment on the declaration says ssh does,
    // instead of from $HOME.
    const passwd* user = getpwuid(geteuid());
    if (!user || !user->pw_dir || !QDir(QString::fromLocal8Bit(user->pw_dir)).exists()) {
        m_homeSkipReason = "no home folder in the password database";
        return false;
    }
    // Only this process (and what it starts) sees the made-up home; the real one stays as
    // it is.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount(m_home.path().toLocal8Bit().constData(), user->pw_dir, nullptr, MS_BIND, nullptr) != 0) {
        m_homeSkipReason = QString("no private mount of a made-up home (%1; run as root)")
                               .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    QDir().mkpath(m_home.path() + "/.ssh");
    QFile config(m_home.path() + "/.ssh/config");
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // Every line would either break a session or identify it: a wrong port and user, a proxy
    // command that fails, and a key offered first.
    config.write("Host *\n"
                 "  Port 1\n"
                 "  User nobody\n"
                 "  IdentityFile ~/.ssh/id_ed25519\n"
                 "  PubkeyAuthentication yes\n"
                 "  PreferredAuthentications publickey,password\n"
                 "  UserKnownHostsFile ~/.ssh/known_hosts\n"
                 "  ProxyCommand /bin/false\n");
    config.close();
    QProcess keygen;
    // Creates a passphrase-free key, so a session that read this set-up would offer it, and the
    // sshd log check would see "publickey".
    keygen.start("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", m_home.path() + "/.ssh/id_ed25519"});
    // Fails if ssh-keygen runs longer than 15 s or exits with a nonzero code.
    return keygen.waitForFinished(15000) && keygen.exitCode() == 0;
}

void TestHollowway::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Before any thread of the library exists: they inherit the private mount.
    m_homeShadowed = shadowUsersHome();
    // No session exists yet, so the serial starts at 0.
    QCOMPARE(hollowway_session_serial(), 0ul);
    // The service's proxies demand the account's tunnel login.
    m_fixture.setProxyLogin(SshFixture::user(), SshFixture::password());
    QVERIFY2(m_fixture.start(), qPrintable(m_fixture.errorString()));
    QVERIFY(m_keys.isValid());
    g_targetPort = m_fixture.targetPort();
    // Registered once for the whole run. Every event the tests inspect arrives through these
    // callbacks and onStarted.
    hollowway_set_logger(onLog);
    hollowway_set_status_callback(TunnelEvents::onStatus);
    hollowway_set_session_end_callback(TunnelEvents::onEnded);
}

void TestHollowway::cleanupTestCase()
{
    // Ends any session still running and waits up to 10 s for its {'x', 0} before clearing the
    // callbacks, so they are not called while the process exits.
    hollowway_stop_remote_forward(TunnelEvents::onStopped);
    TestSupport::waitUntil([] { return hasEvent({'x', 0}); }, 10000);
    hollowway_set_session_end_callback(nullptr);
    hollowway_set_logger(nullptr);
}

void TestHollowway::claimNeedsFreePort()
{
    {
        // Another program holds the port before the claim.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 26268));
        // A claim fails with 1 when an IPv4 listener already holds the port. Leaving the scope
        // frees the port for the claim below.
        QCOMPARE(hollowway_claim_local_port(), 1);
        QCOMPARE(QString::fromUtf8(hollowway_last_error()), QString("Local port in use"));
    }
    // One on ::1 only is no obstacle: the tunnel's port is IPv4.
    QTcpServer ipv6Only;
    QVERIFY(ipv6Only.listen(QHostAddress::LocalHostIPv6, 26268));
    QCOMPARE(hollowway_claim_local_port(), 0);
    // A repeated claim also returns 0. After it, neither the loopback address nor the any address
    // can be bound.
    QCOMPARE(hollowway_claim_local_port(), 0);
    QVERIFY(!testCanListen(26268));
    QVERIFY(!testCanListen(26268, QHostAddress::Any));
    // Claiming the port starts no session.
    QCOMPARE(hollowway_session_serial(), 0ul);
}

void TestHollowway::setParamsRejects_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("nullHost");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("nullUser");
    QTest::addColumn<bool>("nullPassword");
    QTest::addColumn<QString>("message");

    // Null pointers give "Bad arguments"; values that are present but unacceptable give "Bad
    // parameter values".
    QTest::newRow("port 0") << QByteArray("127.0.0.1") << false << 0 << false << false
                            << "Bad arguments";
    QTest::newRow("null host") << QByteArray() << true << 22 << false << false << "Bad arguments";
    QTest::newRow("null user") << QByteArray("127.0.0.1") << false << 22 << true << false
                               << "Bad arguments";
    QTest::newRow("null password") << QByteArray("127.0.0.1") << false << 22 << false << true
                                   << "Bad arguments";
    QTest::newRow("empty host") << QByteArray("") << false << 22 << false << false
                                << "Bad parameter values";
    // The host comes from the service's server list and becomes an ssh argument.
    QTest::newRow("option as host") << QByteArray("-oProxyCommand=touch /tmp/hw") << false << 22
                                    << false << false << "Bad parameter values";
    QTest::newRow("blank in host") << QByteArray("a b") << false << 22 << false << false
                                   << "Bad parameter values";
}

void TestHollowway::setParamsRejects()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, nullHost);
    QFETCH(int, port);
    QFETCH(bool, nullUser);
    QFETCH(bool, nullPassword);
    QFETCH(QString, message);

    clearEvents();
    // The null flags decide between a null pointer and the row's bytes. The constant 1 is passed
    // the same way in every call of this document.
    const int result = hollowway_set_params(nullHost ? nullptr : host.constData(),
                                            static_cast<unsigned short>(port), 1,
                                            nullUser ? nullptr : "user",
                                            nullPassword ? nullptr : "secret");
    QCOMPARE(result, 1);
    QCOMPARE(QString::fromUtf8(hollowway_last_error()), message);
    // Waits 200 ms to make sure that no callback arrives late for a refused call.
    QTest::qWait(200);
    QVERIFY(TunnelEvents::all().isEmpty());
}

void TestHollowway::lastErrorAfterSuccess()
{
    // Sets an error first, so the check below shows that a later successful call replaces it.
    hollowway_set_params(nullptr, 22, 1, "u", "p");
    QCOMPARE(QString::fromUtf8(hollowway_last_error()), QString("Bad arguments"));
    hollowway_stop_local_forward();
    // Stopping the local forward before any was started counts as success. The expected text is
    // the system's message for error code 0, computed here because it varies between platforms.
    QCOMPARE(QString::fromUtf8(hollowway_last_error()),
             QString::fromStdString(std::system_category().message(0)));
}

void TestHollowway::remoteForwardNeedsCallback()
{
    hollowway_stop_local_forward();
    QCOMPARE(hollowway_start_remote_forward(nullptr), 1);
    QCOMPARE(QString::fromUtf8(hollowway_last_error()), QString("Bad arguments"));
}

void TestHollowway::stopWithoutSessionSucceeds()
{
    clearEvents();
    // Returns 1 with no session running, and raises no events.
    QCOMPARE(hollowway_stop_remote_forward(TunnelEvents::onStopped), 1);
    QTest::qWait(200);
    QVERIFY(TunnelEvents::all().isEmpty());
}

void TestHollowway::sessionThatCannotStartIsRefused()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runtime probes memory through a pipe; with no descriptor left it reports
    // every object as inaccessible.
    QSKIP("needs free descriptors under the address sanitizer");
#endif
    QVERIFY(!m_localForwardStarted);
    const QByteArray user = SshFixture::user().toLatin1();
    QCOMPARE(hollowway_set_params("127.0.0.1", m_fixture.sshPort(), 1, user.constData(), "x"), 0);
    clearEvents();

    // With every descriptor in use no pseudo-terminal can be opened.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 256;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QList<int> fillers;
    for (int fd = spare; fd >= 0; fd = ::dup(spare))
        fillers << fd;
    unsigned short port = 0;
    const int result = hollowway_start_local_forward(&port);
    // The result and the error are captured while the descriptors are still full. Everything is
    // restored before the first QCOMPARE below, because a failing QCOMPARE returns at once and
    // would otherwise leave the process starved for the tests that follow.
    const QString error = QString::fromUtf8(hollowway_last_error());
    for (const int fd : fillers)
        ::close(fd);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);

    QCOMPARE(result, 1);
    QCOMPARE(error, QString("Failed to open port"));
    // A failed start leaves the output port at 0.
    QCOMPARE(port, (unsigned short)0);
    // No session began.
    QCOMPARE(hollowway_session_serial(), 0ul);
    QTest::qWait(300);
    QVERIFY(TunnelEvents::all().isEmpty());
}

void TestHollowway::trafficStats()
{
    // Both start at 7, so a 0 proves that the call wrote them. A null in-pointer is accepted and
    // the out-count is still written.
    unsigned long long in = 7, out = 7;
    hollowway_traffic_stats(nullptr, &out);
    QCOMPARE(out, 0ull);
    hollowway_disable_traffic_stats();
    hollowway_reset_traffic_stats();
    hollowway_traffic_stats(&in, &out);
    QCOMPARE(in, 0ull);
    QCOMPARE(out, 0ull);
    // Re-enabled so that later counting starts from the enabled state.
    hollowway_enable_traffic_stats();
}

void TestHollowway::exportsOnlyCInterface()
{
    QProcess nm;
    // nm -D --defined-only lists the symbols the shared library defines in its dynamic table.
    nm.start("nm", {"-D", "--defined-only", CORVALIS_BIN_DIR "/libhollowway.so.1"});
    QVERIFY(nm.waitForFinished(15000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList symbols;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Only lines with three fields (address, type, name) are kept.
        if (fields.size() == 3)
            symbols.append(QString::fromLatin1(fields.at(2)));
    }
    symbols.sort();
    // The sorted list must equal exactly these 17 C functions, so any other exported symbol fails
    // the test.
    QCOMPARE(symbols, (QStringList{"hollowway_claim_local_port", "hollowway_disable_traffic_stats",
                                   "hollowway_enable_traffic_stats", "hollowway_forget_host_key",
                                   "hollowway_last_error", "hollowway_reset_traffic_stats",
                                   "hollowway_session_serial", "hollowway_set_host_key_policy",
                                   "hollowway_set_logger", "hollowway_set_params",
                                   "hollowway_set_session_end_callback",
                                   "hollowway_set_status_callback",
                                   "hollowway_start_local_forward",
                                   "hollowway_start_remote_forward",
                                   "hollowway_stop_local_forward",
                                   "hollowway_stop_remote_forward", "hollowway_traffic_stats"}));
}

void TestHollowway::refusedWhileNotConnected_data()
{
    QTest::addColumn<QString>("moment");
    // In this order: the first comes before the process's first session.
    QTest::newRow("before any session") << "before";
    QTest::newRow("forward served, the server's proxy silent") << "silent proxy";
    QTest::newRow("after the session ended") << "after";
}

void TestHollowway::refusedWhileNotConnected()
{
    QFETCH(QString, moment);
    // The bytes the library sends where the server's proxy would be; the recorder is checked for
    // exactly these.
    const QByteArray probe = QByteArray::fromHex("05020002");
    // Runs and stops a full session, so the local forward remains but no session is running.
    if (moment == "after") {
        clearEvents();
        QVERIFY(startSession(SshFixture::password().toLatin1()));
        QVERIFY(waitConnected());
        QVERIFY(stopAndWait());
    }
    // Nothing but a recorder where the server's proxy would be.
    m_fixture.stopProxy();
    RecordingServer recorder;
    QVERIFY(recorder.start(SshFixture::socksPort));
    if (moment == "silent proxy") {
        clearEvents();
        QVERIFY(startSession(SshFixture::password().toLatin1()));
        // The library's own greeting has arrived: the forward is served, and the session waits
        // for the proxy's answer.
        QVERIFY(TestSupport::waitUntil([&] { return recorder.received().contains(probe); }, 30000));
        QVERIFY(!hasEvent({'s', HOLLOWWAY_STATUS_CONNECTED}));
    }

    // A torrent client's SOCKS5 greeting with the account's login.
    const QByteArray user = SshFixture::user().toLatin1();
    const QByteArray password = SshFixture::password().toLatin1();
    // Greeting, method choice, and the username/password sub-negotiation in one write. Each length
    // is a single byte, so the user and the password must each be shorter than 256 bytes.
    const QByteArray login = QByteArray::fromHex("050102") + char(1) + char(user.size()) + user
        + char(password.size()) + password;
    // Three connections show that the refusal lasts and is not a one-off.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(26268);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        QElapsedTimer timer;
        timer.start();
        // The library may already have reset the connection, so send may fail with ECONNRESET or
        // EPIPE. MSG_NOSIGNAL keeps SIGPIPE from killing the test.
        const ssize_t sent = send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL);
        QVERIFY(sent == login.size() || errno == ECONNRESET || errno == EPIPE);
        // Closed at once, with a reset and not a word.
        pollfd in{fd, POLLIN, 0};
        // Within 1 s the socket must become readable through close or reset, yield no byte, and do
        // so before the timer passes 1 s.
        QCOMPARE(poll(&in, 1, 1000), 1);
        char answer[16];
        const ssize_t n = recv(fd, answer, sizeof answer, 0);
        QVERIFY(n <= 0);
        QVERIFY(timer.elapsed() < 1000);
        ::close(fd);
    }
    // Gives late bytes 300 ms to reach the recorder before it is checked.
    QTest::qWait(300);
    // What reached the proxy's place came from the library alone: its greeting, no login.
    for (const QByteArray& bytes : recorder.received()) {
        QCOMPARE(bytes, probe);
        QVERIFY(!bytes.contains(password));
    }
    QVERIFY(!m_fixture.sshdLog().contains(password));

    // Ends the waiting session first, then restores the real proxy for the tests that follow.
    if (moment == "silent proxy")
        QVERIFY(stopAndWait());
    recorder.stop();
    QVERIFY(m_fixture.startProxy());
}

void TestHollowway::unreachableServerEndsSession()
{
    clearEvents();
    // Ends any session and registers the stop callback; the clear that follows drops any event
    // that caused.
    hollowway_stop_remote_forward(TunnelEvents::onStopped);
    clearEvents();
    // A port with no listener, so the connection is refused.
    const quint16 closedPort = TestSupport::freeTcpPort();
    QVERIFY(hollowway_set_params("127.0.0.1", closedPort, 1, "nobody", "secret") == 0);
    if (!m_localForwardStarted) {
        unsigned short port = 0;
        QCOMPARE(hollowway_start_local_forward(&port), 0);
        QCOMPARE(port, (unsigned short)26268);
        m_localForwardStarted = true;
    }
    QCOMPARE(hollowway_start_remote_forward(onStarted), 0);
    QVERIFY(waitEnded(20000));
    // withoutEnds leaves out the end callback's events. The sequence reports that no forward came
    // up, then the refusal.
    QCOMPARE(TunnelEvents::withoutEnds(), (QList<Event>{{'r', 0}, {'x', HOLLOWWAY_END_CONNECTION_REFUSED}}));
}

void TestHollowway::silentServerEndsSession()
{
    // Takes the connection and never says a word: only the connect time-out ends the wait.
    QTcpServer silent;
    // The kernel completes the connection, but nothing is ever sent, so the library has to time
    // out.
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // No session runs: this only registers the stop callback.
    QCOMPARE(hollowway_stop_remote_forward(TunnelEvents::onStopped), 1);
    clearEvents();
    QVERIFY(hollowway_set_params("127.0.0.1", silent.serverPort(), 1, "nobody", "secret") == 0);
    if (!m_localForwardStarted) {
        unsigned short port = 0;
        QCOMPARE(hollowway_start_local_forward(&port), 0);
        m_localForwardStarted = true;
    }
    QCOMPARE(hollowway_start_remote_forward(onStarted), 0);
    QVERIFY(waitEnded(45000));
    QCOMPARE(TunnelEvents::withoutEnds(), (QList<Event>{{'r', 0}, {'x', HOLLOWWAY_END_TIMED_OUT}}));
}

// Sets the parameters first, starts the local forward only the first time, and then registers
// onStarted. A false result comes with a warning naming the failed call.
bool TestHollowway::startSession(const QByteArray& password)
{
    const QByteArray user = SshFixture::user().toLatin1();
    if (hollowway_set_params("127.0.0.1", m_fixture.sshPort(), 1, user.constData(),
                             password.constData())
        != 0) {
        qWarning() << "set_params:" << hollowway_last_error();
        return false;
    }
    if (!m_localForwardStarted) {
        unsigned short port = 0;
        if (hollowway_start_local_forward(&port) != 0 || port != 26268) {
            qWarning() << "start_local_forward:" << hollowway_last_error() << port;
            return false;
        }
        m_localForwardStarted = true;
    }
    return hollowway_start_remote_forward(onStarted) == 0;
}

bool TestHollowway::waitConnected()
{
    // Stops waiting early on a failed start ({'r', 0}), then reports true only for the forward's
    // port 45679.
    return TestSupport::waitUntil([] { return hasEvent({'r', 45679}) || hasEvent({'r', 0}); },
                                  30000)
        && hasEvent({'r', 45679});
}

bool TestHollowway::waitEnded(int timeoutMs)
{
    return TestSupport::waitUntil([] { return TunnelEvents::has('x'); }, timeoutMs);
}

bool TestHollowway::stopAndWait()
{
    // Clears first, so the awaited {'x', 0} is caused by this stop and not by an earlier one. A
    // return of 1 alone does not prove that a session ran, since stopping with none also returns
    // 1.
    clearEvents();
    if (hollowway_stop_remote_forward(TunnelEvents::onStopped) != 1)
        return false;
    return TestSupport::waitUntil([] { return hasEvent({'x', 0}); }, 15000);
}

void TestHollowway::connectedForwardCarriesData()
{
    clearEvents();
    const unsigned long serialBefore = hollowway_session_serial();
    const QByteArray password = SshFixture::password().toLatin1();
    QVERIFY(startSession(password));
    // Each started session raises the serial by exactly one.
    QCOMPARE(hollowway_session_serial(), serialBefore + 1);
    QVERIFY2(waitConnected(), qPrintable(QString::fromLocal8Bit(m_fixture.sshdLog())));
    {
        // A fresh connection yields exactly two events: the connected status, then the forward's
        // port.
        const QList<Event> seen = TunnelEvents::all();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0), (Event{'s', HOLLOWWAY_STATUS_CONNECTED}));
        QCOMPARE(seen.at(1), (Event{'r', 45679}));
    }
    QVERIFY(g_dataAtConnect);

    // Registering again while connected answers at once, on this thread.
    clearEvents();
    // A registration during a connection is answered before the call returns.
    QCOMPARE(hollowway_start_remote_forward(onStarted), 0);
    QCOMPARE(TunnelEvents::all(), (QList<Event>{{'r', 45679}}));

    // One client per port: no second session while this one runs.
    const QByteArray user = SshFixture::user().toLatin1();
    // A second set_params during a session is refused and starts nothing, so the serial is
    // unchanged.
    QCOMPARE(hollowway_set_params("127.0.0.1", m_fixture.sshPort(), 1, user.constData(),
                                  password.constData()),
             1);
    QCOMPARE(QString::fromUtf8(hollowway_last_error()), QString("Tunnel already started"));
    QCOMPARE(hollowway_session_serial(), serialBefore + 1);

    QVERIFY(!allCommandLines().contains(password));
    QVERIFY(!m_fixture.sshdLog().contains(password));
    // Exactly one ssh process, identified by its last argument, the sshd's port.
    const QList<QByteArrayList> running =
        commandLinesOf("/usr/bin/ssh", QByteArray::number(m_fixture.sshPort()));
    QCOMPARE(running.size(), 1);
    const QByteArrayList args = running.first();
    // If there is no "-L", indexOf gives -1 and value(0) returns the program path, which then
    // fails the pattern below.
    const QByteArray forwardArgument = args.value(args.indexOf("-L") + 1);
    QByteArray ciphers;
    for (const QByteArray& arg : args) {
        if (arg.startsWith("Ciphers="))
            ciphers = arg;
    }
    // The forward's socket and the first-use known_hosts lie in a private folder of this
    // process, under its runtime folder.
    static const QRegularExpression forwardPattern("^(/.*/hollowway-[A-Za-z0-9]{6})/forward-(\\d+):127\\.0\\.0\\.1:1080$");
    const QRegularExpressionMatch forward = forwardPattern.match(QString::fromLatin1(forwardArgument));
    QVERIFY2(forward.hasMatch(), forwardArgument.constData());
    const QString folder = forward.captured(1);
    QCOMPARE(QFileInfo(folder).path(), m_home.runtimeDir());
    // Owner-only access: for a folder the test user owns, the Owner and User flags describe the
    // same rights.
    QCOMPARE(QFile::permissions(folder),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                 | QFile::ExeUser);
    QCOMPARE(forward.captured(2).toULong(), hollowway_session_serial());
    // What matters of the command line (the internal test holds it whole): nothing of the
    // user's SSH set-up, the private known_hosts with first-use trust, password only, and
    // the forward on the private socket.
    QCOMPARE(args.first(), QByteArray("/usr/bin/ssh"));
    // Arguments are joined with spaces, so each fragment below must appear as adjacent arguments
    // in this order.
    const QByteArray line = args.join(' ');
    for (const QByteArray& part :
         {QByteArray("-F none"), "-o UserKnownHostsFile=\"" + folder.toLatin1() + "/known_hosts\"",
          QByteArray("-o GlobalKnownHostsFile=/dev/null -o StrictHostKeyChecking=accept-new"),
          QByteArray("-o PubkeyAuthentication=no -o IdentityAgent=none -o PreferredAuthentications=password"),
          QByteArray("-o Compression=no"), "-N -L " + forwardArgument,
          "-l " + SshFixture::user().toLatin1() + " 127.0.0.1 -p " + QByteArray::number(m_fixture.sshPort())})
        QVERIFY2(line.contains(part), line.constData());
    // Fastest first for this processor: AES-GCM with AES instructions, else ChaCha20.
    QVERIFY(ciphers == "Ciphers=aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,aes128-ctr,aes192-ctr,aes256-ctr"
            || ciphers == "Ciphers=chacha20-poly1305@openssh.com,aes128-gcm@openssh.com,aes256-gcm@openssh.com,aes128-ctr,aes192-ctr,aes256-ctr");
    {
        QMutexLocker locker(&g_mutex);
        QVERIFY(!g_logLines.isEmpty());
        for (const QByteArray& line : std::as_const(g_logLines))
            QVERIFY2(!line.contains(password), line.constData());
    }

    QVERIFY(stopAndWait());
    // A deliberate stop reports disconnected, no forward, and stopped, and leaves an empty detail.
    QCOMPARE(TunnelEvents::all(), (QList<Event>{{'s', HOLLOWWAY_STATUS_DISCONNECTED}, {'r', 0}, {'e', HOLLOWWAY_END_STOPPED},
                                     {'x', HOLLOWWAY_END_STOPPED}}));
    QCOMPARE(endEvent().session, hollowway_session_serial());
    QCOMPARE(endEvent().detail, QByteArray());
    // The session's socket goes with it.
    QVERIFY(!QFile::exists(QString::fromLatin1(forwardArgument.split(':').first())));
}

void TestHollowway::secondSessionAfterStop()
{
    // QDir::System also counts descriptors of sockets and pipes. The descriptor that QDir uses for
    // the listing is counted both times, so the two counts stay comparable.
    const int descriptorsBefore = QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    QCOMPARE(TunnelEvents::all().first(), (Event{'s', HOLLOWWAY_STATUS_CONNECTED}));
    QVERIFY(g_dataAtConnect);
    QVERIFY(stopAndWait());
    // Terminal, process and wake-up descriptors go with their session.
    QCOMPARE(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size(), descriptorsBefore);
}

void TestHollowway::processesRunBesideTunnel()
{
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    // Three short-lived children start and end while the tunnel's ssh runs; ps must see "ssh" each
    // time.
    for (int i = 0; i < 3; ++i) {
        QProcess ps;
        ps.start("/bin/ps", {"-A"});
        QVERIFY(ps.waitForFinished(10000));
        QCOMPARE(ps.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ps.exitCode(), 0);
        QVERIFY(ps.readAllStandardOutput().contains("ssh"));
    }
    // The tunnel is untouched by the other children coming and going.
    QVERIFY(!hasEvent({'r', 0}));
    TestSupport::SocksClient client;
    useAccount(client);
    QByteArray answer;
    QVERIFY2(client.connectThrough(26268, m_fixture.targetPort(), 5000), qPrintable(client.errorString()));
    QVERIFY(client.echo("still there", &answer, 5000));
    QCOMPARE(answer, QByteArray("still there"));
    QVERIFY(stopAndWait());
    QCOMPARE(TunnelEvents::all().first(), (Event{'s', HOLLOWWAY_STATUS_DISCONNECTED}));
}

void TestHollowway::relayedTrafficIsCounted()
{
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    // Enabled and reset only after the connection is up, so onStarted's probe is not counted.
    hollowway_enable_traffic_stats();
    hollowway_reset_traffic_stats();
    TestSupport::SocksClient client;
    useAccount(client);
    const QByteArray payload(100000, 'p');
    QByteArray answer;
    QVERIFY2(client.connectThrough(26268, m_fixture.targetPort(), 5000), qPrintable(client.errorString()));
    QVERIFY(client.echo(payload, &answer, 10000));
    QCOMPARE(answer, payload);
    // Every byte of the exchange, the SOCKS5 one included: greeting, login and request out;
    // choice, login status and reply in.
    // The relay counts right after it has passed the bytes on, so the count may trail the
    // client's reading by a moment.
    const qsizetype login = 3 + SshFixture::user().size() + SshFixture::password().size();
    const auto expectedOut = (unsigned long long)(3 + login + 10 + payload.size());
    const auto expectedIn = (unsigned long long)(2 + 2 + 10 + payload.size());
    unsigned long long in = 0, out = 0;
    // The result of the wait is ignored: if it times out, the exact comparisons below report the
    // shortfall, and the 100 ms wait lets any trailing count settle.
    TestSupport::waitUntil([&] {
        hollowway_traffic_stats(&in, &out);
        return in >= expectedIn && out >= expectedOut;
    }, 5000);
    QTest::qWait(100);
    hollowway_traffic_stats(&in, &out);
    QVERIFY(stopAndWait());
    QCOMPARE(out, expectedOut);
    QCOMPARE(in, expectedIn);
}

void TestHollowway::wrongPasswordNeverConnects()
{
    clearEvents();
    QVERIFY(startSession("not-the-password"));
    // Up to 60 s for the server to refuse the password.
    QVERIFY(waitEnded(60000));
    QCOMPARE(TunnelEvents::withoutEnds(), (QList<Event>{{'r', 0}, {'x', HOLLOWWAY_END_AUTH_REFUSED}}));
}

void TestHollowway::squatterCannotTakeLocalPort()
{
    // Between sessions the port stays the library's: a program that would take it, and so
    // receive what the torrent clients send, cannot.
    QVERIFY(!testCanListen(26268));
    QVERIFY(!testCanListen(26268, QHostAddress::Any));
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    QVERIFY(g_dataAtConnect);
    QVERIFY(stopAndWait());
    QVERIFY(!testCanListen(26268));
}

void TestHollowway::serverDropEndsSession()
{
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    // Cleared after connecting, so only the drop's events remain.
    clearEvents();
    QVERIFY(m_fixture.dropConnections() > 0);
    QVERIFY(waitEnded(45000));
    QCOMPARE(TunnelEvents::withoutEnds(), (QList<Event>{{'s', HOLLOWWAY_STATUS_DISCONNECTED}, {'r', 0},
                                            {'x', HOLLOWWAY_END_CONNECTION_LOST}}));
}

void TestHollowway::openConnectionsClosedWhenSessionDies()
{
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    QList<TestSupport::SocksClient*> clients;
    for (int i = 0; i < 3; ++i) {
        auto* client = new TestSupport::SocksClient;
        clients << client;
        useAccount(*client);
        QByteArray answer;
        QVERIFY(client->connectThrough(26268, m_fixture.targetPort(), 5000));
        QVERIFY(client->echo("open", &answer, 5000));
    }
    QVERIFY(m_fixture.dropConnections() > 0);
    QVERIFY(waitEnded(45000));
    for (TestSupport::SocksClient* client : std::as_const(clients)) {
        // Each open connection must become readable within 2 s and then yield no byte: it was
        // closed because the session died.
        pollfd in{client->descriptor(), POLLIN, 0};
        QCOMPARE(poll(&in, 1, 2000), 1);
        char byte = 0;
        QVERIFY(recv(client->descriptor(), &byte, 1, 0) <= 0);
        delete client;
    }
    // The port stays held by the library after the session dies.
    QVERIFY(!testCanListen(26268));
}

void TestHollowway::vanishedServerEndsSession()
{
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    clearEvents();
    // Nothing is closed: only the keep-alives can tell that the server is gone.
    QVERIFY(m_fixture.freezeConnections() > 0);
    const bool ended = waitEnded(60000);
    // Unfreezes the fixture before the verdict, so a failure does not leave it frozen for later
    // tests.
    m_fixture.dropConnections();
    QVERIFY(ended);
    QCOMPARE(TunnelEvents::withoutEnds(), (QList<Event>{{'s', HOLLOWWAY_STATUS_DISCONNECTED}, {'r', 0},
                                            {'x', HOLLOWWAY_END_TIMED_OUT}}));
    QVERIFY2(endEvent().detail.startsWith("Timeout, server 127.0.0.1 not responding"), endEvent().detail);
}

void TestHollowway::firstContactRecordsKey()
{
    const QString knownHosts = m_keys.path() + "/known_hosts";
    // A null key means the file alone decides, and first use records the key.
    QCOMPARE(hollowway_set_host_key_policy(knownHosts.toLocal8Bit().constData(), nullptr), 0);
    // The bracketed host:port form that known_hosts uses for this port.
    const QByteArray name = "[127.0.0.1]:" + QByteArray::number(m_fixture.sshPort());
    const QString fingerprint = m_fixture.hostKeyFingerprint(SshFixture::HostKey::Genuine);
    QVERIFY(fingerprint.startsWith("SHA256:"));
    const qsizetype logBefore = logLines().size();

    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    const QByteArrayList genuine = m_fixture.hostPublicKey(SshFixture::HostKey::Genuine).split(' ');
    // Exactly one line: the name, then the key's type and its base64 text, without the key's
    // comment.
    QCOMPARE(linesNaming(knownHosts, name), QByteArrayList{name + ' ' + genuine.at(0) + ' ' + genuine.at(1)});
    QCOMPARE(QFile::permissions(knownHosts), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QByteArray firstContact = "First contact with " + name + ": its ED25519 key " + fingerprint.toLatin1()
        + " is recorded in " + knownHosts.toLocal8Bit();
    QVERIFY(logLines().mid(logBefore).contains(firstContact));
    QVERIFY(stopAndWait());

    // Known from now on: no second first contact.
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    QVERIFY(stopAndWait());
    // The second session finds the key already known, so there is still only one log line and one
    // file line.
    QCOMPARE(logLines().mid(logBefore).count(firstContact), 1);
    QCOMPARE(linesNaming(knownHosts, name).size(), 1);
}

void TestHollowway::hostKeyPolicyRejects_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("nullPath");
    QTest::addColumn<QByteArray>("key");
    const QByteArray good = m_fixture.hostPublicKey(SshFixture::HostKey::Genuine);
    const QByteArray path = "/tmp/known_hosts";
    QTest::newRow("null path") << QByteArray() << true << QByteArray();
    QTest::newRow("relative path") << QByteArray("known_hosts") << false << QByteArray();
    QTest::newRow("quote in path") << QByteArray("/tmp/a\"b") << false << QByteArray();
    QTest::newRow("malformed key") << path << false << QByteArray("ssh-ed25519 AAAA");
    // A key followed by a further known_hosts line is refused as well.
    QTest::newRow("second line in key") << path << false << good + "\n[127.0.0.1]:22 " + good;
}

void TestHollowway::hostKeyPolicyRejects()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, nullPath);
    QFETCH(QByteArray, key);
    QCOMPARE(hollowway_set_host_key_policy(nullPath ? nullptr : path.constData(), key.constData()), 1);
    QCOMPARE(QString::fromUtf8(hollowway_last_error()), QString("Bad arguments"));
    // The policy is unchanged: the next session still checks the file set before.
    const qsizetype logBefore = logLines().size();
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    QVERIFY(stopAndWait());
    bool checked = false;
    // The log must mention the file set earlier, so the refused call changed nothing.
    for (const QByteArray& line : logLines().mid(logBefore))
        checked = checked || line.contains("host key: the key recorded in " + m_keys.path().toLocal8Bit() + "/known_hosts");
    QVERIFY(checked);
}

void TestHollowway::forgottenKeyIsRecordedAnew()
{
    const QString knownHosts = m_keys.path() + "/known_hosts";
    const QByteArray name = "[127.0.0.1]:" + QByteArray::number(m_fixture.sshPort());
    // Other servers' lines, which the forgetting must leave exactly as they are.
    {
        QFile file(knownHosts);
        QVERIFY(file.open(QIODevice::Append));
        // The comment line ends in CRLF. Splitting on '\n' keeps its '\r', so the comparison below
        // requires the forgetting to preserve those bytes exactly.
        file.write("# other servers\r\n[198.19.1.2]:2222 " + m_fixture.hostPublicKey(SshFixture::HostKey::Impostor)
                   + "\n");
    }
    QFile before(knownHosts);
    QVERIFY(before.open(QIODevice::ReadOnly));
    QByteArray others;
    // Every nonempty line that does not name this server, each ended with '\n': the file expected
    // after forgetting.
    for (const QByteArray& line : before.readAll().split('\n')) {
        if (!line.startsWith(name + ' ') && !line.isEmpty())
            others += line + '\n';
    }
    before.close();

    QVERIFY(m_fixture.restartWith(SshFixture::HostKey::Impostor));
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitEnded());
    // The end reports a changed key, with the new key's fingerprint as its detail.
    QCOMPARE(endEvent().value, int(HOLLOWWAY_END_HOST_KEY_CHANGED));
    const QString impostor = m_fixture.hostKeyFingerprint(SshFixture::HostKey::Impostor);
    QCOMPARE(QString::fromLatin1(endEvent().detail), impostor);

    // The user's deliberate trust of the new key.
    QCOMPARE(hollowway_forget_host_key("127.0.0.1", m_fixture.sshPort()), 0);
    QFile after(knownHosts);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), others);
    QCOMPARE(QFile::permissions(knownHosts), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    QVERIFY(stopAndWait());
    const QByteArrayList key = m_fixture.hostPublicKey(SshFixture::HostKey::Impostor).split(' ');
    // After forgetting, first use records the new key as the only line for this server.
    QCOMPARE(linesNaming(knownHosts, name), QByteArrayList{name + ' ' + key.at(0) + ' ' + key.at(1)});
    bool logged = false;
    for (const QByteArray& line : logLines())
        logged = logged || line.startsWith("First contact with " + name + ": its ED25519 key " + impostor.toLatin1());
    QVERIFY(logged);

    // Back to the genuine server for what follows.
    QCOMPARE(hollowway_forget_host_key("127.0.0.1", m_fixture.sshPort()), 0);
    QVERIFY(m_fixture.restartWith(SshFixture::HostKey::Genuine));
    QCOMPARE(hollowway_forget_host_key(nullptr, 22), 1);
    QCOMPARE(QString::fromUtf8(hollowway_last_error()), QString("Bad arguments"));
    // A host that looks like an option is refused as well.
    QCOMPARE(hollowway_forget_host_key("-oProxyCommand=x", 22), 1);
}

void TestHollowway::ownSshSetupPlaysNoPart()
{
    if (!m_homeShadowed)
        QSKIP(qPrintable(m_homeSkipReason));
    // Port 1, user nobody and a ProxyCommand that fails: the session would never come up
    // if the user's configuration took part.
    clearEvents();
    QVERIFY(startSession(SshFixture::password().toLatin1()));
    QVERIFY(waitConnected());
    QVERIFY(g_dataAtConnect);
    QVERIFY(stopAndWait());
    // No connection of this whole run offered the user's key, or any key.
    const QByteArray log = m_fixture.sshdLog();
    // The sshd log covers the whole run: the password was accepted, and no connection ever used
    // public keys.
    QVERIFY(log.contains("Accepted password for " + SshFixture::user().toLatin1()));
    QVERIFY2(!log.contains("publickey"), log.constData());
    // And nothing was written into the user's own SSH folder.
    QCOMPARE(QDir(m_home.path() + "/.ssh").entryList(QDir::Files, QDir::Name),
             (QStringList{"config", "id_ed25519", "id_ed25519.pub"}));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestHollowway)
#include "tst_hollowway.moc"
