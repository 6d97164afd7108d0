// The tunnel library's internal pieces: prompt matching, error texts, counters, log hook, the
// host-key helpers (SHA-256, base64, keys, known_hosts), the SSH command line, the end
// classifier, the private folder, and the relay on a port of the test's own.
#include "hollowway/base64.h"
#include "hollowway/end_classifier.h"
#include "hollowway/known_hosts_file.h"
#include "hollowway/local_relay.h"
#include "hollowway/log.h"
#include "hollowway/private_folder.h"
#include "hollowway/prompt_matcher.h"
#include "hollowway/public_key.h"
#include "hollowway/sha256.h"
#include "hollowway/ssh_command.h"
#include "hollowway/traffic_stats.h"
#include "hollowway/tunnel_error.h"

#include "support/echoserver.h"
#include "support/loopbacksocket.h"
#include "support/serviceprocess.h"
#include "support/waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Tests the tunnel library's internal helpers through one Qt Test class whose private slots each
// run a check, most of them fed row by row from a matching _data slot through QFETCH. File-scope
// helpers do raw POSIX socket work: listenUnix makes the Unix socket that stands where the SSH
// client's forward would be, readToEnd and exchange drive a client descriptor with poll, and
// pattern makes repeatable payloads. RelayBench ties a temporary folder, an echo server on that
// socket and a local_relay on a free TCP port together, and its start or startOpen must succeed
// before a test connects. The traffic counters, the logger and the private folder are process-wide
// singletons, so each test that uses them sets, resets or restores them itself; g_lines collects
// what onLog receives.
QList<QByteArray> g_lines;
// Logger callback that appends each line it gets; since g_lines is global, the test clears it
// before hooking this in.
void onLog(const char* line) { g_lines.append(line); }

// Turns a digest into lowercase hex, the form of the sha256 table's expected strings, so they
// compare as plain byte arrays.
QByteArray hex(const hollowway::sha256::digest_type& digest)
{
    return QByteArray(reinterpret_cast<const char*>(digest.data()), int(digest.size())).toHex();
}

// A known host key and its fingerprint as `ssh-keygen -lf` printed it.
const char ed25519Key[] = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJv1o01MCulTSNv5qbKHbupmTjaFLkz0/MkY5+Q6JHfY";
// 43 characters follow the prefix: a 32-byte digest in base64 takes 44 with one '=' pad, so the
// pad is dropped here and fingerprint() must match that form exactly.
const char ed25519Fingerprint[] = "SHA256:XrFRtWVpknLnhY7J6wF767PYsULAGII8iFTuJ2lMZcU";
// The same blob declared as another type.
const char mislabelledKey[] = "ssh-rsa AAAAC3NzaC1lZDI1NTE5AAAAIJv1o01MCulTSNv5qbKHbupmTjaFLkz0/MkY5+Q6JHfY";

// A listening Unix socket at `path`, where the SSH client's forward would be; -1 on failure.
int listenUnix(const QString& path)
{
    // SOCK_CLOEXEC keeps this descriptor out of the processes the test starts, such as ssh-keygen
    // and ssh.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy cuts the path to fit sun_path and always ends it with a terminator.
    qstrncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path);
    // The socket result is checked only here, after the address is filled, so one branch closes
    // any descriptor and returns -1 for a failure at any of the three steps; the backlog of 16
    // bounds connections the echo server has not yet accepted.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer's end, a reset or `timeoutMs`; *ended says whether an end or reset came.
QByteArray readToEnd(int fd, int timeoutMs, bool* ended, bool* reset = nullptr)
{
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    *ended = false;
    // Polls in 50 ms slices so the time limit is rechecked while nothing arrives; on time-out
    // *ended stays false and the data read so far is returned.
    while (timer.elapsed() < timeoutMs) {
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0)
            continue;
        char buffer[65536];
        // recv gives 0 at the peer's orderly end and -1 with ECONNRESET on a reset; either stops
        // the loop with *ended set.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            data.append(buffer, int(n));
            continue;
        }
        *ended = true;
        // The reset flag is optional; an orderly end reports false, so callers can tell a clean
        // close from an aborted one.
        if (reset)
            *reset = n < 0 && errno == ECONNRESET;
        break;
    }
    return data;
}

// Sends `payload` and reads as many bytes back at the same time, so that neither side's
// buffers fill up and stall the other; false after `timeoutMs`.
bool exchange(int fd, const QByteArray& payload, QByteArray* answer, int timeoutMs)
{
    // Non-blocking, so a send that can take only part of the payload returns at once instead of
    // waiting while the far side waits for us to read.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype sent = 0;
    answer->clear();
    QElapsedTimer timer;
    timer.start();
    // Stops once as many bytes came back as were sent, or when the time runs out; the final
    // equality then checks order and content.
    while (answer->size() < payload.size() && timer.elapsed() < timeoutMs) {
        // Asks for POLLOUT only while bytes remain to send; otherwise a writable socket would wake
        // poll at once on every pass.
        pollfd p{fd, short(POLLIN | (sent < payload.size() ? POLLOUT : 0)), 0};
        // The poll result is not checked: on time-out revents is zero and the loop simply goes
        // round again.
        poll(&p, 1, 50);
        if (sent < payload.size() && (p.revents & POLLOUT)) {
            // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
            // SIGPIPE that would end the test process.
            const ssize_t n = send(fd, payload.constData() + sent, size_t(payload.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
        }
        // POLLHUP and POLLERR also lead to recv, so an end or an error is read and ends the
        // exchange with false.
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // EAGAIN is the one failure let through, for a wakeup with nothing to read; an end of
            // stream before the full echo means failure.
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return false;
            if (n > 0)
                answer->append(buffer, int(n));
        }
    }
    return *answer == payload;
}

// Each byte is (i * 131 + 7) mod 256, for example 7, 138, 13 for indexes 0, 1, 2; since 131 is odd
// the values run through all 256 before repeating, so any lost, doubled or shifted chunk not a
// multiple of 256 bytes long breaks the comparison.
QByteArray pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xff);
    return data;
}

// The relay on a port of the test's own, with an echo server where the SSH client's forward
// would be.
struct RelayBench
{
    QTemporaryDir dir;
    TestSupport::EchoServer echo;
    // Relies on dir being declared first, because members are initialised in declaration order.
    QString forward = dir.path() + "/forward";
    quint16 port = TestSupport::freeTcpPort();
    // Declared after port for the same reason: the relay is built on the port already chosen.
    hollowway::local_relay relay{port};

    // Short-circuits: the echo server gets the Unix socket only if the temporary folder exists,
    // and the relay claims its port only if the echo server started; a -1 from listenUnix goes to
    // startOn as is.
    bool start() { return dir.isValid() && echo.startOn(listenUnix(forward)) && relay.claim(); }
    // Claimed and relaying into the echo server.
    bool startOpen()
    {
        if (!start())
            return false;
        // Points the relay at the echo server's socket; until this call connections to the port
        // are refused, as relayRefusesWhileClosed checks.
        relay.open(forward.toStdString());
        return true;
    }
};

} // namespace

// QTest runs the private slots in declaration order, and before each slot that has a name_data
// namesake it runs that slot to build the rows.
class TestHollowwayInternal : public QObject
{
    Q_OBJECT

private slots:
    void promptMatch_data();
    void promptMatch();
    void errorCategory_data();
    void errorCategory();
    void countersFollowEnabledFlag();
    void logGoesToLoggerExactly();
    void logWithoutLoggerIsTimeStamped();

    void sha256Vectors_data();
    void sha256Vectors();
    void base64Vectors_data();
    void base64Vectors();
    void base64RejectsMalformed_data();
    void base64RejectsMalformed();
    void publicKeyParse_data();
    void publicKeyParse();
    void fingerprintsMatchSshKeygen_data();
    void fingerprintsMatchSshKeygen();
    void knownHostsName_data();
    void knownHostsName();
    void forgetKeepsOtherLinesByteForByte();
    void forgetWithoutFile();
    void pinnedFileHoldsOneLine();
    void sshArguments_data();
    void sshArguments();
    void passablePaths_data();
    void passablePaths();
    void ciphersFastestFirst_data();
    void ciphersFastestFirst();
    void endClassification_data();
    void endClassification();
    void privateFolderIsPrivate();

    void relayRefusesWhileClosed();
    void relayCarriesAndCounts();
    void relayHalfClose();
    void relayCarriesLargeExchange();
    void relayClosesOpenConnections();
    void relayCarriesHundredsOfConnections();
    void relayClaimNeedsFreePort();
};

// completedInChunk is the index of the chunk whose feed first returns true; the matcher keeps its
// state between feeds.
void TestHollowwayInternal::promptMatch_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("completedInChunk"); // -1: never

    QTest::newRow("whole") << QByteArrayList{"user@host's password: "} << 0;
    QTest::newRow("split across reads") << QByteArrayList{"user@host's pas", "sword: "} << 1;
    // The whole prefix arrives in one read and only the colon in the next, so a partial match must
    // survive the end of a read.
    QTest::newRow("colon alone in next read") << QByteArrayList{"Password", ":"} << 1;
    // The pattern given to the matcher leaves out the first letter, so "Password" and "password"
    // both complete it.
    QTest::newRow("upper-case P") << QByteArrayList{"Password:"} << 0;
    // After "a" the second "a" breaks the match, yet it must start a new one itself; a matcher
    // that simply dropped back to the beginning would skip it and miss the prompt.
    QTest::newRow("restart after a near miss") << QByteArrayList{"aassword:"} << 0;
    // "assword" followed by a blank or a full stop never completes, and the next read starting
    // over does not revive the earlier partial match.
    QTest::newRow("no colon") << QByteArrayList{"password is wrong", "password."} << -1;
    QTest::newRow("other text") << QByteArrayList{"Welcome\r\n", "Last login"} << -1;
}

void TestHollowwayInternal::promptMatch()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, completedInChunk);

    // One matcher per row, so no state carries over from an earlier row.
    hollowway::prompt_matcher matcher("assword:");
    int completed = -1;
    // Stops at the first completion, so a later chunk cannot overwrite the index.
    for (int i = 0; i < chunks.size() && completed < 0; ++i) {
        if (matcher.feed(chunks.at(i).constData(), std::size_t(chunks.at(i).size())))
            completed = i;
    }
    QCOMPARE(completed, completedInChunk);
}

void TestHollowwayInternal::errorCategory_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // Codes 1 to 7 have their own texts; 0, 8 and -1 check the fallback just outside the range on
    // both sides and at zero.
    QTest::newRow("1") << 1 << "Bad arguments";
    QTest::newRow("2") << 2 << "Bad parameter values";
    QTest::newRow("3") << 3 << "Tunnel already started";
    QTest::newRow("4") << 4 << "Failed to open port";
    QTest::newRow("5") << 5 << "Remote port forward failed";
    QTest::newRow("6") << 6 << "Local port in use";
    QTest::newRow("7") << 7 << "Cannot rewrite the known hosts file";
    QTest::newRow("0") << 0 << "Unknown error";
    QTest::newRow("8") << 8 << "Unknown error";
    QTest::newRow("-1") << -1 << "Unknown error";
}

void TestHollowwayInternal::errorCategory()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    // std::error_code pairs the number with the category singleton, and message() and name() both
    // come from that category.
    const std::error_code error(code, hollowway::tunnel_error::instance());
    QCOMPARE(QString::fromStdString(error.message()), message);
    QCOMPARE(QString(error.category().name()), QString("Tunnel error"));
}

void TestHollowwayInternal::countersFollowEnabledFlag()
{
    auto& stats = network::utils::traffic_stats::instance();
    // Reset first, since the counters are shared with relayCarriesAndCounts and anything else that
    // ran before.
    stats.reset();
    stats.add_incoming_traffic(100);
    stats.add_outgoing_traffic(7);
    unsigned long long in = 0, out = 0;
    stats.read(&in, &out);
    QCOMPARE(in, 100ull);
    QCOMPARE(out, 7ull);

    // With counting off, the 50 added next leave the incoming count at 100.
    stats.set_enabled(0);
    stats.add_incoming_traffic(50);
    // A null pointer skips the counter that is not wanted.
    stats.read(&in, nullptr);
    QCOMPARE(in, 100ull);
    // Resetting works while counting is off, taking both counts to zero.
    stats.reset();
    stats.read(&in, &out);
    QCOMPARE(in + out, 0ull);
    // Re-enabling does not bring back what was missed.
    stats.set_enabled(1);
    stats.add_incoming_traffic(1);
    stats.read(&in, nullptr);
    QCOMPARE(in, 1ull);
}

void TestHollowwayInternal::logGoesToLoggerExactly()
{
    g_lines.clear();
    // Lines go to the hook while it is set; setting nullptr afterwards sends them elsewhere, to
    // stderr as the next test shows.
    utils::log::instance().set_logger(onLog);
    utils::write_log("SSH session started");
    utils::log::instance().set_logger(nullptr);
    utils::write_log("not for the logger");
    // Exact equality: the hook gets the text as written, with no time stamp or newline added, and
    // nothing after the hook was removed.
    QCOMPARE(g_lines, QList<QByteArray>{"SSH session started"});
}

void TestHollowwayInternal::logWithoutLoggerIsTimeStamped()
{
    // mkstemp replaces the XXXXXX in place, so path names the created file afterwards.
    char path[] = "/tmp/hwlogXXXXXX";
    const int fd = mkstemp(path);
    QVERIFY(fd >= 0);
    // Flushes stderr before it is redirected, so output buffered earlier does not end up in the
    // file.
    std::fflush(stderr);
    // The duplicate keeps the real stderr to put back afterwards.
    const int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    utils::log::instance().set_logger(nullptr);
    utils::write_log("line one");
    // Restored before any check, so failure messages go to the real stderr.
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(fd);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.remove();
    // The file must hold only this one line: a bracketed stamp of four-digit year, English month
    // abbreviation, two-digit day and time, then the text and a newline.
    static const QRegularExpression stamp(
        "^\\[\\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\\d{2} "
        "\\d{2}:\\d{2}:\\d{2}\\] line one\\n$");
    QVERIFY2(stamp.match(text).hasMatch(), qPrintable(text));
}

void TestHollowwayInternal::sha256Vectors_data()
{
    // FIPS 180-4 examples and the NIST long-message vectors.
    QTest::addColumn<QByteArray>("message");
    // Lowercase hex, the form hex() produces.
    QTest::addColumn<QByteArray>("digest");
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("448 bits") << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
                              << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    QTest::newRow("896 bits")
        << QByteArray("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
                      "rstnopqrstu")
        << QByteArray("cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1");
    // A million bytes make thousands of 64-byte blocks, so long-running state is exercised.
    QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                 << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // 55 and 56 bytes: the length still fits in the last block, or needs one more.
    QTest::newRow("55 bytes") << QByteArray(55, 'a')
                              << QByteArray("9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    // Padding takes one marker byte plus eight length bytes: 55 + 9 = 64 fills exactly one block,
    // while 56 + 9 = 65 forces a second block.
    QTest::newRow("56 bytes") << QByteArray(56, 'a')
                              << QByteArray("b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}

void TestHollowwayInternal::sha256Vectors()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, digest);
    // The string_view carries an explicit size, so the empty message hashes as zero bytes.
    QCOMPARE(hex(hollowway::sha256::of(std::string_view(message.constData(), size_t(message.size())))), digest);
    // The same in uneven pieces, across block boundaries.
    hollowway::sha256 pieces;
    // Steps of 7 bytes, which do not divide 64, so pieces straddle block boundaries at changing
    // offsets, the first being bytes 63 to 69; the last piece takes whatever is left.
    for (qsizetype i = 0; i < message.size(); i += 7)
        pieces.update(message.constData() + i, size_t(std::min<qsizetype>(7, message.size() - i)));
    QCOMPARE(hex(pieces.finish()), digest);
}

void TestHollowwayInternal::base64Vectors_data()
{
    // RFC 4648, section 10.
    QTest::addColumn<QByteArray>("bytes");
    // text is the padded form, unpadded the same with the '=' signs dropped.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("unpadded");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("f") << QByteArray("f") << QByteArray("Zg==") << QByteArray("Zg");
    QTest::newRow("fo") << QByteArray("fo") << QByteArray("Zm8=") << QByteArray("Zm8");
    QTest::newRow("foo") << QByteArray("foo") << QByteArray("Zm9v") << QByteArray("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QByteArray("Zm9vYg==") << QByteArray("Zm9vYg");
    QTest::newRow("fooba") << QByteArray("fooba") << QByteArray("Zm9vYmE=") << QByteArray("Zm9vYmE");
    QTest::newRow("foobar") << QByteArray("foobar") << QByteArray("Zm9vYmFy") << QByteArray("Zm9vYmFy");
    // Bytes chosen so the encoding needs '+' and '/', the two characters outside letters and
    // digits.
    QTest::newRow("all bits") << QByteArray::fromHex("fbff00ff") << QByteArray("+/8A/w==") << QByteArray("+/8A/w");
}

void TestHollowwayInternal::base64Vectors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, unpadded);
    const std::string_view raw(bytes.constData(), size_t(bytes.size()));
    // Padding is the default; false drops it.
    QCOMPARE(QByteArray::fromStdString(hollowway::base64::encode(raw)), text);
    QCOMPARE(QByteArray::fromStdString(hollowway::base64::encode(raw, false)), unpadded);
    // Only the padded form is decoded.
    const std::optional<std::string> decoded = hollowway::base64::decode(text.toStdString());
    // For the empty row decoding must yield an empty string, not no value: empty input is valid,
    // not a failure.
    QVERIFY(decoded);
    QCOMPARE(QByteArray::fromStdString(*decoded), bytes);
}

void TestHollowwayInternal::base64RejectsMalformed_data()
{
    QTest::addColumn<QByteArray>("text");
    // Three characters do not make a whole group of four.
    QTest::newRow("short") << QByteArray("Zg=");
    QTest::newRow("foreign character") << QByteArray("Z!==");
    // Padding may only close the text, not end a group in the middle.
    QTest::newRow("padding inside") << QByteArray("Zg==Zg==");
    // Whitespace is not skipped, whether a blank or a line break.
    QTest::newRow("blank") << QByteArray("Zm9v Yg=");
    QTest::newRow("newline") << QByteArray("Zm9v\nYg=");
    // A group of four holds at most two '=' signs.
    QTest::newRow("three pads") << QByteArray("Z===");
}

void TestHollowwayInternal::base64RejectsMalformed()
{
    QFETCH(QByteArray, text);
    QVERIFY(!hollowway::base64::decode(text.toStdString()));
}

void TestHollowwayInternal::publicKeyParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("fingerprint");
    const QByteArray key(ed25519Key);
    QTest::newRow("type and key") << key << true << QByteArray(ed25519Fingerprint);
    // A comment after the key is accepted, and text() leaves it out, as the check against
    // ed25519Key below shows.
    QTest::newRow("with comment") << key + " tunnel server 3" << true << QByteArray(ed25519Fingerprint);
    // Tabs separate fields as well as blanks, and text() gives back the single-blank form.
    QTest::newRow("tab between") << QByteArray(key).replace(' ', '\t') << true << QByteArray(ed25519Fingerprint);
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("type only") << QByteArray("ssh-ed25519") << false << QByteArray();
    // A key type the parser does not know is refused even with a valid blob.
    QTest::newRow("unknown type") << QByteArray(key).replace("ssh-ed25519", "ssh-dss") << false << QByteArray();
    QTest::newRow("not base64") << QByteArray("ssh-ed25519 AAAA!!!!") << false << QByteArray();
    // The type named inside the decoded blob must agree with the declared type.
    QTest::newRow("blob of another type") << QByteArray(mislabelledKey) << false << QByteArray();
    // Any newline refuses the whole text, so one parse can never yield a second known_hosts line.
    QTest::newRow("second line smuggled") << key + "\nevil.example " + key << false << QByteArray();
    // A trailing carriage return is refused as well.
    QTest::newRow("carriage return") << key + "\r" << false << QByteArray();
}

void TestHollowwayInternal::publicKeyParse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QByteArray, fingerprint);
    // Each row parses on its own; the fingerprint, text and label checks run only for rows meant
    // to parse.
    const std::optional<hollowway::public_key> key = hollowway::public_key::parse(text.toStdString());
    QCOMPARE(key.has_value(), valid);
    if (valid) {
        QCOMPARE(QByteArray::fromStdString(key->fingerprint()), fingerprint);
        QCOMPARE(QByteArray::fromStdString(key->text()), QByteArray(ed25519Key));
        QCOMPARE(QByteArray::fromStdString(key->label()), QByteArray("ED25519"));
    }
}

void TestHollowwayInternal::fingerprintsMatchSshKeygen_data()
{
    QTest::addColumn<QStringList>("keygenArguments");
    QTest::addColumn<QString>("label");
    // The label column is how ssh-keygen names the type in parentheses at the end of its listing.
    QTest::newRow("ed25519") << QStringList{"-t", "ed25519"} << "ED25519";
    QTest::newRow("rsa") << QStringList{"-t", "rsa", "-b", "2048"} << "RSA";
    QTest::newRow("ecdsa 256") << QStringList{"-t", "ecdsa", "-b", "256"} << "ECDSA";
    QTest::newRow("ecdsa 521") << QStringList{"-t", "ecdsa", "-b", "521"} << "ECDSA";
}

void TestHollowwayInternal::fingerprintsMatchSshKeygen()
{
    QFETCH(QStringList, keygenArguments);
    QFETCH(QString, label);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString keyFile = dir.path() + "/key";
    QProcess keygen;
    // -q keeps it quiet, -N "" sets an empty passphrase, and -f names the key file; the public
    // half is written beside it with ".pub" added.
    keygen.start("/usr/bin/ssh-keygen", QStringList{"-q", "-N", "", "-f", keyFile} + keygenArguments);
    QVERIFY(keygen.waitForFinished(30000));
    QCOMPARE(keygen.exitCode(), 0);
    QProcess list;
    list.start("/usr/bin/ssh-keygen", {"-l", "-f", keyFile + ".pub"});
    QVERIFY(list.waitForFinished(15000));
    // ssh-keygen -l prints bits, fingerprint, comment and the type in parentheses, separated by
    // blanks; field 1 is the fingerprint and the last field the type.
    const QList<QByteArray> printed = list.readAllStandardOutput().trimmed().split(' ');
    QFile pub(keyFile + ".pub");
    QVERIFY(pub.open(QIODevice::ReadOnly));
    // Trimmed first, since the file ends with a newline that parse would refuse.
    const auto key = hollowway::public_key::parse(pub.readAll().trimmed().toStdString());
    QVERIFY(key);
    // value(1) yields an empty array if the listing was short, so the check fails instead of
    // reading past the end.
    QCOMPARE(QByteArray::fromStdString(key->fingerprint()), printed.value(1));
    QCOMPARE(QString::fromStdString(key->label()), label);
    QCOMPARE(printed.last(), QByteArray("(" + label.toLatin1() + ")"));
}

void TestHollowwayInternal::knownHostsName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");
    // Port 22 gives the bare host; any other port gives "[host]:port".
    QTest::newRow("port 22") << "198.19.1.2" << 22 << "198.19.1.2";
    QTest::newRow("other port") << "127.0.0.1" << 2222 << "[127.0.0.1]:2222";
    // Host names are written in lower case.
    QTest::newRow("name in capitals") << "Tunnel.Example" << 22 << "tunnel.example";
    // An IPv6 address is bracketed too, keeping its colons apart from the port's.
    QTest::newRow("IPv6") << "::1" << 2222 << "[::1]:2222";
}

void TestHollowwayInternal::knownHostsName()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(hollowway::known_hosts_file::host_name(host.toStdString(), quint16(port))),
             name);
}

void TestHollowwayInternal::forgetKeepsOtherLinesByteForByte()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/known_hosts";
    const QByteArray key(ed25519Key);
    // Two lines naming the host: one alone, one where it is the second of two comma-separated
    // names and the line ends with CRLF.
    const QByteArray forgotten1 = "[127.0.0.1]:2222 " + key + "\n";
    const QByteArray forgotten2 = "[127.0.0.2]:2222,[127.0.0.1]:2222 " + key + "\r\n";
    // Lines that must survive: a comment, another host, a @revoked marker line, port 22222 (must
    // not match by prefix), a hashed entry, a blank line, the port-22 form of the same address,
    // and a last line with no newline.
    const QByteArrayList keptLines{"# servers\n",
                                   "other.example " + key + "\n",
                                   "@revoked [127.0.0.1]:2222 " + key + "\n",
                                   "[127.0.0.1]:22222 " + key + "\n",
                                   "|1|c2FsdA==|aGFzaA== " + key + "\n",
                                   "   \n",
                                   "127.0.0.1 " + key + "\n",
                                   "last.example " + key};
    const QByteArray kept = keptLines.join();
    const QByteArray lines = keptLines.mid(0, 1).join() + forgotten1 + keptLines.mid(1, 3).join() + forgotten2
        + keptLines.mid(4).join();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }
    // Mode 0644 beforehand, so the 0600 checked later shows that forget sets the mode itself.
    QCOMPARE(chmod(path.toLocal8Bit().constData(), 0644), 0);
    struct stat before{};
    // The inode before, to tell a rename from an in-place rewrite.
    QCOMPARE(stat(path.toLocal8Bit().constData(), &before), 0);

    hollowway::known_hosts_file file(path.toStdString());
    QVERIFY(file.find("[127.0.0.1]:2222"));
    // error() gives the failure text if forget returns false.
    QVERIFY2(file.forget("[127.0.0.1]:2222"), file.error().c_str());

    QFile result(path);
    QVERIFY(result.open(QIODevice::ReadOnly));
    // Byte-for-byte: the kept lines keep their order and the last one stays without a newline.
    QCOMPARE(result.readAll(), kept);
    struct stat after{};
    QCOMPARE(stat(path.toLocal8Bit().constData(), &after), 0);
    QCOMPARE(after.st_mode & 0777, mode_t(0600));
    // Replaced by a rename, never rewritten in place.
    QVERIFY(after.st_ino != before.st_ino);
    QVERIFY(!file.find("[127.0.0.1]:2222"));
    QVERIFY(file.find("other.example"));
    // Only known_hosts is left, so no temporary file stays behind from the replacement.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"known_hosts"});
}

void TestHollowwayInternal::forgetWithoutFile()
{
    QTemporaryDir dir;
    hollowway::known_hosts_file file((dir.path() + "/none").toStdString());
    // Forgetting in a file that does not exist succeeds with nothing to remove, and the file is
    // not created.
    QVERIFY(file.forget("[127.0.0.1]:2222"));
    QVERIFY(!QFile::exists(dir.path() + "/none"));
    hollowway::known_hosts_file unreadable((dir.path() + "/missing-folder/known_hosts").toStdString());
    // With the folder missing, forget still succeeds, but create_if_missing fails and leaves an
    // error text.
    QVERIFY(unreadable.forget("x"));
    QVERIFY(!unreadable.create_if_missing());
    QVERIFY(!unreadable.error().empty());
}

void TestHollowwayInternal::pinnedFileHoldsOneLine()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/pinned";
    hollowway::known_hosts_file file(path.toStdString());
    const auto key = hollowway::public_key::parse(ed25519Key);
    QVERIFY(key);
    // write_only makes the file hold exactly this one line: name, blank, key text and a newline.
    QVERIFY(file.write_only("[127.0.0.1]:2222", *key));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), "[127.0.0.1]:2222 " + QByteArray(ed25519Key) + "\n");
    // No permission bit beyond owner read and write is set.
    QCOMPARE(written.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
             QFile::Permissions());
}

void TestHollowwayInternal::sshArguments_data()
{
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("knownHosts");
    QTest::addColumn<QString>("knownHostsOption");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("forward");
    // Without pinning, an unknown host key is accepted and recorded; pinned rows use
    // StrictHostKeyChecking=yes.
    QTest::newRow("first-use trust") << false << "/run/user/1000/hollowway-a1/known_hosts"
                                     << "UserKnownHostsFile=\"/run/user/1000/hollowway-a1/known_hosts\""
                                     << "198.19.1.2" << "/run/user/1000/hollowway-a1/forward-1:198.19.1.2:1080";
    // The path is quoted for its blank, and its percent sign doubled because ssh expands % tokens
    // in this option.
    QTest::newRow("pinned, path with blank and percent")
        << true << "/home/a b/100%/known_hosts" << "UserKnownHostsFile=\"/home/a b/100%%/known_hosts\""
        << "198.19.1.2" << "/run/user/1000/hollowway-a1/forward-1:198.19.1.2:1080";
    // The IPv6 address is bracketed in the -L forward spec so its colons stay apart from the port.
    QTest::newRow("IPv6 server") << false << "/k" << "UserKnownHostsFile=\"/k\"" << "fd00::2"
                                 << "/run/user/1000/hollowway-a1/forward-1:[fd00::2]:1080";
}

void TestHollowwayInternal::sshArguments()
{
    QFETCH(bool, strict);
    QFETCH(QString, knownHosts);
    QFETCH(QString, knownHostsOption);
    QFETCH(QString, host);
    QFETCH(QString, forward);
    hollowway::ssh_command command;
    command.host = host.toStdString();
    command.port = 2222;
    command.user = "corvalis-tunnel";
    command.forward_socket = "/run/user/1000/hollowway-a1/forward-1";
    command.known_hosts = knownHosts.toStdString();
    command.strict_host_keys = strict;
    command.ciphers = "aes128-gcm@openssh.com,chacha20-poly1305@openssh.com";
    QStringList arguments;
    for (const std::string& argument : command.arguments())
        arguments << QString::fromStdString(argument);
    // Compared as whole lists, so order matters; -F none keeps any user ssh config out, and -N
    // runs no remote command.
    const QStringList expected{
        "/usr/bin/ssh", "-F", "none",
        "-o", knownHostsOption,
        "-o", "GlobalKnownHostsFile=/dev/null",
        "-o", strict ? "StrictHostKeyChecking=yes" : "StrictHostKeyChecking=accept-new",
        "-o", "HashKnownHosts=no",
        "-o", "UpdateHostKeys=no",
        "-o", "PubkeyAuthentication=no",
        "-o", "IdentityAgent=none",
        "-o", "PreferredAuthentications=password",
        "-o", "Ciphers=aes128-gcm@openssh.com,chacha20-poly1305@openssh.com",
        "-o", "Compression=no",
        "-o", "ExitOnForwardFailure=yes",
        "-o", "StreamLocalBindUnlink=yes",
        "-o", "ServerAliveInterval=10",
        "-o", "ServerAliveCountMax=3",
        "-o", "ConnectTimeout=15",
        "-t", "-N", "-L", forward,
        "-l", "corvalis-tunnel", host, "-p", "2222"};
    QCOMPARE(arguments, expected);
}

void TestHollowwayInternal::passablePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("passable");
    QTest::newRow("plain") << "/home/user/.local/share/Corvalis/known_hosts" << true;
    // Blanks and percent signs are allowed, since the command quotes the path and doubles its
    // percent signs.
    QTest::newRow("blank and percent") << "/home/a b/100%/known_hosts" << true;
    // Only absolute, non-empty paths pass.
    QTest::newRow("relative") << "known_hosts" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("quote") << "/home/a\"b/known_hosts" << false;
    QTest::newRow("backslash") << "/home/a\\b/known_hosts" << false;
    // The ${...} form is refused along with quotes, backslashes and newlines.
    QTest::newRow("variable") << "/home/${USER}/known_hosts" << false;
    QTest::newRow("newline") << "/home/a\nb" << false;
}

void TestHollowwayInternal::passablePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, passable);
    QCOMPARE(hollowway::ssh_command::passable_path(path.toStdString()), passable);
}

void TestHollowwayInternal::ciphersFastestFirst_data()
{
    QTest::addColumn<bool>("aes");
    QTest::addColumn<QString>("first");
    QTest::newRow("AES instructions") << true << "aes128-gcm@openssh.com";
    QTest::newRow("none") << false << "chacha20-poly1305@openssh.com";
}

void TestHollowwayInternal::ciphersFastestFirst()
{
    QFETCH(bool, aes);
    QFETCH(QString, first);
    // preferred_ciphers returns a comma-separated list whose first entry depends on whether AES
    // instructions are available.
    const QStringList ours = QString::fromStdString(hollowway::ssh_command::preferred_ciphers(aes)).split(',');
    QCOMPARE(ours.first(), first);
    QProcess query;
    // ssh -Q cipher lists the ciphers the installed client supports; each of ours must appear
    // there, and none may be CBC or 3DES.
    query.start("/usr/bin/ssh", {"-Q", "cipher"});
    QVERIFY(query.waitForFinished(15000));
    const QStringList offered = QString::fromLatin1(query.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (const QString& cipher : ours) {
        QVERIFY2(offered.contains(cipher), qPrintable(cipher));
        QVERIFY(!cipher.contains("cbc") && !cipher.contains("3des"));
    }
}

void TestHollowwayInternal::endClassification_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("facts");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("detail");

    // Terminal output as the classifier sees it, starting with a carriage return.
    const QByteArray prompt = "\rcorvalis-tunnel@127.0.0.1's password: ";
    // The changed-key warning as ssh prints it through a terminal, with \r\r\n line ends.
    const QByteArray changed =
        "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\r\r\n"
        "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\r\r\n"
        "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\r\r\n"
        "IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!\r\r\n"
        "Someone could be eavesdropping on you right now (man-in-the-middle attack)!\r\r\n"
        "It is also possible that a host key has just been changed.\r\r\n"
        "The fingerprint for the ED25519 key sent by the remote host is\r\n"
        "SHA256:DwgZdZcWdJIZfKOVUtANPtLzRYCWqJ2F7JNz7nRl+dY.\r\r\n"
        "Please contact your system administrator.\r\r\n"
        "Add correct host key in /tmp/kh to get rid of this message.\r\r\n"
        "Offending ED25519 key in /tmp/kh:1\r\r\n"
        "  remove with:\r\r\n"
        "  ssh-keygen -f \"/tmp/kh\" -R \"[127.0.0.1]:2222\"\r\r\n"
        "Host key for [127.0.0.1]:2222 has changed and you have requested strict checking.\r\r\n"
        "Host key verification failed.\r\r\n";
    // The line that key_recorded() must notice.
    const QByteArray added = "Warning: Permanently added '[127.0.0.1]:2222' (ED25519) to the list of known hosts.\r\r\n";

    // Prompt, refusal, prompt again: the detail is the refusal line, not the later prompt.
    QTest::newRow("second password prompt")
        << prompt + "\r\nPermission denied, please try again.\r\r\n" + prompt << QStringList{"password rejected"}
        << int(HOLLOWWAY_END_AUTH_REFUSED) << "Permission denied, please try again.";
    // Refusal with no prompt at all still counts as refused authentication.
    QTest::newRow("permission denied without a prompt")
        << QByteArray("corvalis-tunnel@127.0.0.1: Permission denied (publickey).\r\n") << QStringList()
        << int(HOLLOWWAY_END_AUTH_REFUSED) << "corvalis-tunnel@127.0.0.1: Permission denied (publickey).";
    // The detail is the new key's fingerprint, without the full stop that follows it in the text.
    QTest::newRow("host key changed") << changed << QStringList() << int(HOLLOWWAY_END_HOST_KEY_CHANGED)
                                      << "SHA256:DwgZdZcWdJIZfKOVUtANPtLzRYCWqJ2F7JNz7nRl+dY";
    QTest::newRow("host key unknown under strict checking")
        << QByteArray("No ED25519 host key is known for [127.0.0.1]:2222 and you have requested strict checking.\r\r\n"
                      "Host key verification failed.\r\r\n")
        << QStringList() << int(HOLLOWWAY_END_HOST_KEY_UNKNOWN) << "Host key verification failed.";
    // The questioned fact alone gives an unknown host key with no detail.
    QTest::newRow("host key question") << QByteArray("The authenticity of host '[127.0.0.1]:2222' can't be established.")
                                       << QStringList{"questioned"} << int(HOLLOWWAY_END_HOST_KEY_UNKNOWN)
                                       << QString();
    QTest::newRow("connection refused")
        << QByteArray("ssh: connect to host 127.0.0.1 port 1: Connection refused\r\r\n") << QStringList()
        << int(HOLLOWWAY_END_CONNECTION_REFUSED) << "ssh: connect to host 127.0.0.1 port 1: Connection refused";
    QTest::newRow("connect time-out")
        << QByteArray("ssh: connect to host 198.19.9.9 port 22: Connection timed out\r\r\n") << QStringList()
        << int(HOLLOWWAY_END_TIMED_OUT) << "ssh: connect to host 198.19.9.9 port 22: Connection timed out";
    // The detail is the last line, not the earlier banner line.
    QTest::newRow("silent server")
        << QByteArray("Connection timed out during banner exchange\r\r\nConnection to 127.0.0.1 port 4000 timed out\r\r\n")
        << QStringList() << int(HOLLOWWAY_END_TIMED_OUT) << "Connection to 127.0.0.1 port 4000 timed out";
    // A time-out after the key was recorded, with the verified fact set.
    QTest::newRow("keep-alive unanswered")
        << added + "Timeout, server 127.0.0.1 not responding.\r\r\n" << QStringList{"verified"}
        << int(HOLLOWWAY_END_TIMED_OUT) << "Timeout, server 127.0.0.1 not responding.";
    // Three different texts lead to the same unreachable verdict.
    QTest::newRow("network unreachable")
        << QByteArray("ssh: connect to host 10.1.2.3 port 22: Network is unreachable\r\r\n") << QStringList()
        << int(HOLLOWWAY_END_UNREACHABLE) << "ssh: connect to host 10.1.2.3 port 22: Network is unreachable";
    QTest::newRow("no route") << QByteArray("ssh: connect to host 10.1.2.3 port 22: No route to host\r\r\n")
                              << QStringList() << int(HOLLOWWAY_END_UNREACHABLE)
                              << "ssh: connect to host 10.1.2.3 port 22: No route to host";
    QTest::newRow("name unknown")
        << QByteArray("ssh: Could not resolve hostname no.such.invalid: Name or service not known\r\r\n") << QStringList()
        << int(HOLLOWWAY_END_UNREACHABLE) << "ssh: Could not resolve hostname no.such.invalid: Name or service not known";
    QTest::newRow("lost after connect")
        << added + "Connection to 127.0.0.1 closed by remote host.\r\r\n" << QStringList{"verified"}
        << int(HOLLOWWAY_END_CONNECTION_LOST) << "Connection to 127.0.0.1 closed by remote host.";
    // A refused channel earlier does not make the proxy unanswered without that fact; the later
    // broken pipe ends the session as lost.
    QTest::newRow("one refused connection, then lost")
        << QByteArray("channel 3: open failed: connect failed: Connection refused\r\r\n"
                      "client_loop: send disconnect: Broken pipe\r\r\n")
        << QStringList{"verified"} << int(HOLLOWWAY_END_CONNECTION_LOST) << "client_loop: send disconnect: Broken pipe";
    // The proxy unanswered fact turns the same kind of line into that verdict.
    QTest::newRow("proxy unanswered")
        << QByteArray("channel 0: open failed: connect failed: Connection refused\r\r\n") << QStringList{"proxy unanswered"}
        << int(HOLLOWWAY_END_PROXY_UNANSWERED) << "channel 0: open failed: connect failed: Connection refused";
    // A stop with no other failure ends as stopped, with no detail.
    QTest::newRow("stopped") << added << QStringList{"stop", "verified"} << int(HOLLOWWAY_END_STOPPED) << QString();
    // A refusal already in the output outranks a stop that came after it.
    QTest::newRow("refused before the stop came")
        << prompt + "\r\nPermission denied (password).\r\r\n" << QStringList{"stop"} << int(HOLLOWWAY_END_AUTH_REFUSED)
        << "Permission denied (password).";
    // The detail comes from the fact, after its "missing:" prefix.
    QTest::newRow("ssh missing") << QByteArray() << QStringList{"missing:/usr/bin/ssh: No such file or directory"}
                                 << int(HOLLOWWAY_END_SSH_MISSING) << "/usr/bin/ssh: No such file or directory";
    QTest::newRow("set-up failed") << QByteArray() << QStringList{"setup:Cannot write beside /k: Permission denied"}
                                   << int(HOLLOWWAY_END_FAILED) << "Cannot write beside /k: Permission denied";
    // Text the classifier has no verdict for falls back to a general failure with the last line as
    // detail.
    QTest::newRow("other failure") << added + "kex_exchange_identification: read: Connection reset by peer\r\n"
                                   << QStringList() << int(HOLLOWWAY_END_FAILED)
                                   << "kex_exchange_identification: read: Connection reset by peer";
    // ESC, BEL and DEL are removed while the printable "[31m" stays.
    QTest::newRow("control characters stripped") << QByteArray("\x1b[31mbad\x07 news\x7f\r\n") << QStringList()
                                                 << int(HOLLOWWAY_END_FAILED) << "[31mbad news";
    // A 600-character line is cut to 200 in the detail.
    QTest::newRow("long line bounded") << QByteArray(600, 'x') + "\n" << QStringList() << int(HOLLOWWAY_END_FAILED)
                                       << QString(200, 'x');
    // The line holding the password is passed over, and the line before it becomes the detail.
    QTest::newRow("password never in the detail")
        << QByteArray("first line\r\nechoed Hw-secret-1 here\r\n") << QStringList() << int(HOLLOWWAY_END_FAILED)
        << "first line";
}

void TestHollowwayInternal::endClassification()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, facts);
    QFETCH(int, reason);
    QFETCH(QString, detail);

    // Given the password so that no detail ever contains it.
    hollowway::end_classifier classifier("Hw-secret-1");
    // In pieces, as the terminal gives it.
    for (qsizetype i = 0; i < output.size(); i += 3)
        classifier.feed(output.constData() + i, size_t(std::min<qsizetype>(3, output.size() - i)));
    hollowway::end_classifier::session_facts known;
    // Each listed fact sets one flag; the OR keeps flags set by earlier facts.
    for (const QString& fact : std::as_const(facts)) {
        known.password_rejected = known.password_rejected || fact == "password rejected";
        known.host_key_questioned = known.host_key_questioned || fact == "questioned";
        known.stop_requested = known.stop_requested || fact == "stop";
        known.verified = known.verified || fact == "verified";
        known.proxy_unanswered = known.proxy_unanswered || fact == "proxy unanswered";
        if (fact.startsWith("missing:")) {
            known.ssh_missing = true;
            // mid(8) skips the eight characters of "missing:".
            known.missing_detail = fact.mid(8).toStdString();
        }
        if (fact.startsWith("setup:"))
            known.setup_error = fact.mid(6).toStdString();
    }
    const hollowway::end_classifier::verdict verdict = classifier.classify(known);
    QCOMPARE(int(verdict.reason), reason);
    QCOMPARE(QString::fromStdString(verdict.detail), detail);
    // key_recorded() must be true exactly when the output holds the "Permanently added" line.
    QCOMPARE(classifier.key_recorded(), output.contains("Permanently added"));
}

void TestHollowwayInternal::privateFolderIsPrivate()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    // Set before ready() so the folder is made under this temporary runtime directory.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    hollowway::private_folder& folder = hollowway::private_folder::instance();
    QVERIFY(folder.ready());
    // file("x") names a path inside the folder, so its parent is the folder itself.
    const QString file = QString::fromStdString(folder.file("x"));
    const QString path = QFileInfo(file).path();
    // Unset right away so later tests do not see it; the folder keeps the place already chosen.
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(QFileInfo(path).path(), runtime.path());
    struct stat info{};
    QCOMPARE(stat(path.toLocal8Bit().constData(), &info), 0);
    // Only the owner may enter, read or write it.
    QCOMPARE(info.st_mode & 0777, mode_t(0700));

    // Gone with its parent (a runtime folder cleared under the process): made anew.
    QVERIFY(QDir(path).removeRecursively());
    // ready() notices the folder is gone and makes a new one, under a different name as the next
    // check shows.
    QVERIFY(folder.ready());
    const QString again = QFileInfo(QString::fromStdString(folder.file("x"))).path();
    QVERIFY(again != path);
    QCOMPARE(stat(again.toLocal8Bit().constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
}

void TestHollowwayInternal::relayRefusesWhileClosed()
{
    RelayBench bench;
    QVERIFY(bench.start());
    // Never opened, then opened and closed again.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            bench.relay.open(bench.forward.toStdString());
            bench.relay.close();
        }
        const int client = TestSupport::connectLoopback(bench.port);
        QVERIFY(client >= 0);
        // A SOCKS5 greeting and a login, as a torrent client sends them.
        const QByteArray login = QByteArray::fromHex("050102") + "\x01\x04user\x06secret";
        // The reset may come before the bytes are even sent.
        const ssize_t sent = send(client, login.constData(), size_t(login.size()), MSG_NOSIGNAL);
        // Either all bytes went out, or the reset came first and the send failed with ECONNRESET
        // or EPIPE.
        QVERIFY(sent == login.size() || errno == ECONNRESET || errno == EPIPE);
        QElapsedTimer timer;
        timer.start();
        // A failed send already means the reset arrived, so both flags start true and no read is
        // needed.
        bool ended = sent < 0;
        bool reset = sent < 0;
        if (sent > 0)
            QCOMPARE(readToEnd(client, 2000, &ended, &reset), QByteArray());
        QVERIFY(ended);
        QVERIFY(reset);
        // Under a second, so the refusal is immediate and does not wait out a time-out.
        QVERIFY(timer.elapsed() < 1000);
        close(client);
    }
    // Nothing reached the forward socket in either round.
    QCOMPARE(bench.echo.accepted(), 0);
}

void TestHollowwayInternal::relayCarriesAndCounts()
{
    RelayBench bench;
    QVERIFY(bench.startOpen());
    auto& stats = network::utils::traffic_stats::instance();
    // Counting on and the counters zeroed, since the singleton may hold state from earlier tests.
    stats.set_enabled(1);
    stats.reset();
    const int client = TestSupport::connectLoopback(bench.port);
    QVERIFY(client >= 0);
    const QByteArray payload = pattern(300000);
    QByteArray answer;
    QVERIFY(exchange(client, payload, &answer, 10000));
    close(client);
    // Counted right after passing the bytes on: the count may trail the reading a moment.
    unsigned long long in = 0, out = 0;
    TestSupport::waitUntil([&] {
        stats.read(&in, &out);
        return in >= 300000 && out >= 300000;
    }, 5000);
    // Exactly equal: each byte counted once in each direction.
    QCOMPARE(in, 300000ull);
    QCOMPARE(out, 300000ull);
}

void TestHollowwayInternal::relayHalfClose()
{
    RelayBench bench;
    QVERIFY(bench.startOpen());
    const int client = TestSupport::connectLoopback(bench.port);
    QVERIFY(client >= 0);
    // A request, the end of the client's writes, then the whole answer and the server's end.
    const QByteArray request = pattern(200000);
    QByteArray answer;
    // Sends without blocking and drains the echo in the same pass, so neither side's buffers fill
    // and stall the other.
    for (qsizetype sent = 0; sent < request.size();) {
        pollfd p{client, POLLIN | POLLOUT, 0};
        // Waits up to a second for the socket to become readable or writable before trying again.
        poll(&p, 1, 1000);
        const ssize_t n = send(client, request.constData() + sent, size_t(request.size() - sent),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        // The echo answers while the request still comes: take it, so that nobody stalls.
        char buffer[65536];
        const ssize_t got = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            answer.append(buffer, int(got));
    }
    // Ends the client's writes only; the relay must pass that end on yet keep carrying the answer
    // back.
    QCOMPARE(shutdown(client, SHUT_WR), 0);
    bool ended = false;
    // Starts true so readToEnd has to clear it, proving the end came in order and not as a reset.
    bool reset = true;
    answer += readToEnd(client, 10000, &ended, &reset);
    QCOMPARE(answer, request);
    QVERIFY(ended);
    QVERIFY(!reset);
    close(client);
}

void TestHollowwayInternal::relayCarriesLargeExchange()
{
    RelayBench bench;
    QVERIFY(bench.startOpen());
    const int client = TestSupport::connectLoopback(bench.port);
    QVERIFY(client >= 0);
    // Far more than the pipes and socket buffers hold: flow control in both directions.
    const QByteArray payload = pattern(32 * 1024 * 1024);
    QByteArray answer;
    QVERIFY(exchange(client, payload, &answer, 60000));
    close(client);
}

void TestHollowwayInternal::relayClosesOpenConnections()
{
    RelayBench bench;
    QVERIFY(bench.startOpen());
    QList<int> clients;
    for (int i = 0; i < 5; ++i) {
        const int client = TestSupport::connectLoopback(bench.port);
        QVERIFY(client >= 0);
        QByteArray answer;
        // Each client swaps a message first, so its connection reaches the echo server before the
        // close.
        QVERIFY(exchange(client, "ping", &answer, 5000));
        clients << client;
    }
    bench.relay.close();
    for (const int client : std::as_const(clients)) {
        bool ended = false;
        bool reset = false;
        readToEnd(client, 2000, &ended, &reset);
        QVERIFY(ended);
        // Open connections are aborted by the relay's close, not ended in order.
        QVERIFY(reset);
        close(client);
    }
}

void TestHollowwayInternal::relayCarriesHundredsOfConnections()
{
    constexpr int count = 400;
    // Four descriptors per connection here (the test's, the relay's two, the echo's).
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    // Raises the soft limit to 8192, or to the hard limit if that is lower.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
    // 4 × 400 + 200 = 1800 descriptors at least: four per connection plus room for the rest of the
    // process.
    QVERIFY(limit.rlim_cur >= 4 * count + 200);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
    {
        RelayBench bench;
        QVERIFY(bench.startOpen());
        QList<int> clients;
        for (int i = 0; i < count; ++i) {
            const int client = TestSupport::connectLoopback(bench.port);
            QVERIFY(client >= 0);
            // Sets O_NONBLOCK alone, replacing any other status flags on the descriptor.
            fcntl(client, F_SETFL, O_NONBLOCK);
            clients << client;
        }
        const QByteArray payload = pattern(4096);
        for (const int client : std::as_const(clients))
            QCOMPARE(send(client, payload.constData(), size_t(payload.size()), MSG_NOSIGNAL), ssize_t(payload.size()));
        QHash<int, QByteArray> answers;
        QElapsedTimer timer;
        timer.start();
        int complete = 0;
        while (complete < count && timer.elapsed() < 30000) {
            // Rebuilt each pass with only the clients still short of a full answer.
            std::vector<pollfd> fds;
            for (const int client : std::as_const(clients)) {
                if (answers.value(client).size() < payload.size())
                    fds.push_back({client, POLLIN, 0});
            }
            poll(fds.data(), fds.size(), 100);
            for (const pollfd& p : fds) {
                if (!p.revents)
                    continue;
                char buffer[8192];
                const ssize_t n = recv(p.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    answers[p.fd].append(buffer, int(n));
                    // Counted once, when the answer reaches exactly the payload size.
                    if (answers[p.fd].size() == payload.size())
                        ++complete;
                }
            }
        }
        QCOMPARE(complete, count);
        for (const int client : std::as_const(clients)) {
            QCOMPARE(answers.value(client), payload);
            close(client);
        }
        // Each connection reached the echo server exactly once.
        QCOMPARE(bench.echo.accepted(), count);
    }
    // The scope above has already closed the bench and clients, so their descriptors are gone
    // before the old limit returns.
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

void TestHollowwayInternal::relayClaimNeedsFreePort()
{
    const quint16 port = TestSupport::freeTcpPort();
    {
        QTcpServer squatter;
        // Another listener on IPv4 loopback makes the claim fail.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, port));
        hollowway::local_relay relay(port);
        QVERIFY(!relay.claim());
        // The same text as tunnel error code 6.
        QCOMPARE(QString::fromStdString(relay.error()), QString("Local port in use"));
    }
    // The squatter's scope has ended; a listener on IPv6 loopback alone does not stop the claim.
    QTcpServer ipv6Only;
    QVERIFY(ipv6Only.listen(QHostAddress::LocalHostIPv6, port));
    hollowway::local_relay relay(port);
    QVERIFY(relay.claim());
    // Claiming a second time also succeeds.
    QVERIFY(relay.claim());
    QTcpServer late;
    // Once claimed, the port can be bound neither on IPv4 loopback nor on all addresses.
    QVERIFY(!late.listen(QHostAddress::LocalHost, port));
    QVERIFY(!late.listen(QHostAddress::Any, port));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestHollowwayInternal)
#include "tst_hollowway_internal.moc"
