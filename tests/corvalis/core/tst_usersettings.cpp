/*
 * Tests Core::UserSettings, an INI-file store holding a numbered server list, a service section
 * with two URLs, an account, an auth key kept only in memory, and owned subscription records.
 * Before each test, init() creates a fresh temporary directory and a fresh UserSettings. cleanup()
 * destroys the settings object before the directory it may point into. Tests either write raw INI
 * text built with the helpers below and then call open() and read(), or they call the setters and
 * write() and read the file back through a second UserSettings. Either way they check the return
 * values, errorString(), errorOccurred(), the getters, and the bytes or permission bits on disk.
 * The permission tests set the umask to 0 and, in one case, scan the directory from another thread
 * to confirm that no copy holding the data is ever open to group or others.
 */
#include "core/usersettings.h"

#include "support/files.h"
#include "support/sshkeytext.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using Core::UserSettings;

// Registers Server with the meta-type system so QTest data columns can carry Server values and
// lists of them, as writeErrors_data does.
Q_DECLARE_METATYPE(Core::UserSettings::Server)

namespace {

// A complete service group with both URLs. Rows append it after the serversList keys so it opens a
// new group; without it, reads report "Invalid service section".
const QByteArray serviceSection = "[service]\nupdate_server=ftp://127.0.0.1\nverify_server=https://127.0.0.1:8443\n";

// Prefixes each non-empty line with "server<index>\" so the keys land in subgroup server<index> of
// whichever group header came before. For example, serverSection(1, "port=22\n") gives
// "server1\port=22\n". The empty piece left by a trailing newline is dropped, so no bare
// "server1\" key is produced.
QByteArray serverSection(int index, const QByteArray& body)
{
    QByteArray out;
    for (const QByteArray& line : body.split('\n')) {
        if (!line.isEmpty())
            out += "server" + QByteArray::number(index) + "\\" + line + "\n";
    }
    return out;
}

QByteArray goodServer(int index)
{
    return serverSection(index, "address=10.0.0." + QByteArray::number(index + 1) + "\nname=S"
                                    + QByteArray::number(index) + "\nport=22");
}

using TestSupport::readFile;
using TestSupport::writeFile;

// Returns the permission bits, including the setuid, setgid and sticky bits, of the file stat()
// reaches (links are followed), or -1 if stat fails. A missing file therefore never compares equal
// to 0600.
int fileMode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A null name leaves no QLocale::C entry in names, and an empty address gives an empty QUrl. The
// writeErrors rows use both to build servers that write() must refuse.
UserSettings::Server makeServer(const QString& name, const QString& address, int port)
{
    UserSettings::Server server;
    if (!name.isNull())
        server.names.insert(QLocale::C, name);
    server.address = QUrl(address);
    server.port = port;
    return server;
}

// Uses the same URLs as serviceSection, so files written with it read back with the service that
// the reading tests expect.
UserSettings::Service goodService()
{
    return {QUrl("ftp://127.0.0.1"), QUrl("https://127.0.0.1:8443")};
}

// Watches a folder from another thread and remembers whether any copy of user.conf
// (the file itself or a temporary beside it) was ever open to group or others.
class ModeWatcher
{
public:
    // The thread starts in the constructor body, after every member is initialized, so run() never
    // sees an unconstructed field. With includeTarget false, user.conf itself is not counted, only
    // names that extend it.
    ModeWatcher(const QString& dir, bool includeTarget) : m_dir(QFile::encodeName(dir)), m_includeTarget(includeTarget)
    {
        m_thread = std::thread([this] { run(); });
    }
    // Stopping and joining in the destructor means the thread never outlives the members it reads.
    // stop() may already have been called, since join() runs only while the thread is joinable.
    ~ModeWatcher() { stop(); }
    void stop()
    {
        // The flag is set before join(). The loop checks it once per directory pass, so join()
        // waits for at most one more scan.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Counts sightings rather than files: a loose file seen in three scans adds three.
    int looseModesSeen() const { return m_loose; }
    int scans() const { return m_scans; }

private:
    // Repeats full directory passes until stopped. Each pass counts the entries whose name starts
    // with user.conf and whose mode has any group or other bit (077) set. An entry removed between
    // readdir and fstatat makes fstatat fail and is simply not counted.
    void run()
    {
        while (!m_stop) {
            DIR* dir = ::opendir(m_dir.constData());
            // If the directory cannot be opened, the loop retries at once without counting a scan.
            // In that case scans() stays 0 and the test's wait on it times out.
            if (!dir)
                continue;
            while (dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                // Skips names ending in .lock, and skips user.conf itself when the target is
                // excluded because the test loosens it on purpose.
                if (!name.startsWith("user.conf") || name.endsWith(".lock") || (!m_includeTarget && name == "user.conf"))
                    continue;
                struct stat st;
                if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & 077))
                    ++m_loose;
            }
            ::closedir(dir);
            // Counted only after a complete pass, so a positive scans() means at least one whole
            // directory listing has been checked.
            ++m_scans;
        }
    }

    QByteArray m_dir;
    bool m_includeTarget;
    // The three counters and the flag are shared between the test thread and the scanning thread,
    // hence the atomics.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_loose{0};
    std::atomic<int> m_scans{0};
    std::thread m_thread;
};

// Reads the file independently of UserSettings and lists the subgroups under serversList. After
// writing one server it yields {"server0"}, so a stale server1 or server2 would show up here.
QStringList sectionsInFile(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup("serversList");
    return settings.childGroups();
}

} // namespace

// QtTest fixture. Each private slot runs as one test in declaration order, and each *_data slot
// supplies the rows for the slot of the same name without that suffix.
class TestUserSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void singleton();
    void readValid();
    void readErrors_data();
    void readErrors();
    void damagedServerListBesideAReadableAccount_data();
    void damagedServerListBesideAReadableAccount();
    void optionalServerKeys_data();
    void optionalServerKeys();
    void localizedNames_data();
    void localizedNames();
    void account_data();
    void account();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void publishedIdentityRoundTrip();
    void publishedIdentityRead_data();
    void publishedIdentityRead();
    void maxSessionsNotWritten();
    void writeShrinksSections();
    void writeErrors_data();
    void writeErrors();
    void writeAccountRemovesSection();
    void authKeyStaysInMemory();
    void openResets();
    void notOpen();
    void writeFailure();
    void failedWriteFlushedLater_data();
    void failedWriteFlushedLater();
    void privateFileMode_data();
    void privateFileMode();
    void neverOpenWhileWritten_data();
    void neverOpenWhileWritten();
    void subscriptionsOwned();
    void deliveredTemplate();

private:
    // The file lives inside the current test's temporary directory, so it is valid only between
    // init() and cleanup().
    QString path() const { return m_dir->filePath("user.conf"); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserSettings> m_settings;
};

// A new directory and a new UserSettings for every test, so no file, error string, auth key or
// subscription carries over. If the directory cannot be created, QVERIFY returns early and QtTest
// skips the test.
void TestUserSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<UserSettings>();
}

// The settings object goes first; the "free" rows of failedWriteFlushedLater rely on anything it
// does on destruction happening while the directory still exists.
void TestUserSettings::cleanup()
{
    m_settings.reset();
    m_dir.reset();
}

// instance() returns the same pointer until freeInstance(). After that, a new instance starts
// empty, with no auth key and no servers from the freed one.
void TestUserSettings::singleton()
{
    UserSettings* first = UserSettings::instance();
    QCOMPARE(UserSettings::instance(), first);
    first->setAuthKey("key");
    UserSettings::freeInstance();
    UserSettings* second = UserSettings::instance();
    QVERIFY(second->account().authKey.isEmpty());
    QVERIFY(second->serverList().isEmpty());
    UserSettings::freeInstance();
    UserSettings::freeInstance(); // harmless when already freed
}

// server0 omits proxy_port and max_sessions and so must get the defaults 1080 and 5. server1 sets
// both, plus a German name through name_de.
void TestUserSettings::readValid()
{
    QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0)
                                  + serverSection(1, "address=vpn.example.net\nname=Two\nname_de=Zwei\nport=2200\n"
                                                     "proxy_port=1081\nmax_sessions=3")
                                  + serviceSection
                                  + "[account]\nlogin=ssh-user\npassword=ssh-secret\nqv_login=me\n"
                                    "qv_password=0123456789abcdef0123456789abcdef\n"));
    QVERIFY(m_settings->open(path()));
    QVERIFY2(m_settings->read(), qPrintable(m_settings->errorString()));
    QVERIFY(!m_settings->errorOccurred());

    const QList<UserSettings::Server> servers = m_settings->serverList();
    QCOMPARE(servers.size(), 2);
    QCOMPARE(servers[0].address, QUrl("10.0.0.1"));
    QCOMPARE(servers[0].names.value(QLocale::C), QString("S0"));
    QCOMPARE(servers[0].port, 22);
    QCOMPARE(servers[0].proxyPort, 1080);
    QCOMPARE(servers[0].maxSessions, 5);
    // A host name with no scheme is compared as text, since that is how it comes out of the QUrl.
    QCOMPARE(servers[1].address.toString(), QString("vpn.example.net"));
    QCOMPARE(servers[1].names.value(QLocale::German), QString("Zwei"));
    QCOMPARE(servers[1].port, 2200);
    QCOMPARE(servers[1].proxyPort, 1081);
    QCOMPARE(servers[1].maxSessions, 3);

    QCOMPARE(m_settings->service().updateServer, QUrl("ftp://127.0.0.1"));
    QCOMPARE(m_settings->service().verifyServer, QUrl("https://127.0.0.1:8443"));
    const UserSettings::Account account = m_settings->account();
    QCOMPARE(account.login, QString("ssh-user"));
    QCOMPARE(account.password, QString("ssh-secret"));
    QCOMPARE(account.qvLogin, QString("me"));
    QCOMPARE(account.qvPassword, QString("0123456789abcdef0123456789abcdef"));

    // A second read replaces the list instead of appending to it.
    QVERIFY(m_settings->read());
    QCOMPARE(m_settings->serverList().size(), 2);
}

// serversRead is the number of servers kept after the read, even when it fails. The error string
// names the failing section by its index.
void TestUserSettings::readErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("serversRead");

    const QByteArray head = "[serversList]\n";
    // A null content makes readErrors write no file at all. open() still succeeds, and read() then
    // finds no server sections.
    QTest::newRow("missing file") << QByteArray() << false << "Server sections not found" << 0;
    QTest::newRow("no server sections") << QByteArray(serviceSection) << false << "Server sections not found" << 0;
    QTest::newRow("no address") << head + serverSection(0, "name=A\nport=22") + serviceSection << false
                                << "Server address at section #0 not found" << 0;
    QTest::newRow("unparsable address") << head + serverSection(0, "address=http://[::1\nname=A\nport=22") + serviceSection
                                        << false << "Server address at section #0 not found" << 0;
    QTest::newRow("no name") << head + serverSection(0, "address=h\nport=22") + serviceSection << false
                             << "Server C-name at section #0 not found" << 0;
    QTest::newRow("empty name") << head + serverSection(0, "address=h\nname=\nport=22") + serviceSection << false
                                << "Server C-name at section #0 not found" << 0;
    // Section 0 is rejected for its port, yet sections 1 and 2 are still kept. read() returns
    // false, so one bad section marks the read failed without discarding the others.
    QTest::newRow("port abc, later sections read")
        << head + serverSection(0, "address=h\nname=A\nport=abc") + goodServer(1) + goodServer(2) + serviceSection
        << false << "Server port at section #0 not found" << 2;
    QTest::newRow("no port") << head + serverSection(0, "address=h\nname=A") + serviceSection << false
                             << "Server port at section #0 not found" << 0;
    // Ports outside 1..65535 are rejected. 99999999999 is beyond int, 70000 is beyond 65535,
    // 4294967318 is 2^32 + 22 and would become 22 if cut to 32 bits, and 0 is below the range.
    QTest::newRow("port beyond int") << head + serverSection(0, "address=h\nname=A\nport=99999999999") + serviceSection
                                     << false << "Server port at section #0 not found" << 0;
    QTest::newRow("port beyond 65535") << head + serverSection(0, "address=h\nname=A\nport=70000") + serviceSection
                                       << false << "Server port at section #0 not found" << 0;
    QTest::newRow("port wrapping to 22") << head + serverSection(0, "address=h\nname=A\nport=4294967318") + serviceSection
                                         << false << "Server port at section #0 not found" << 0;
    QTest::newRow("port zero") << head + serverSection(0, "address=h\nname=A\nport=0") + serviceSection << false
                               << "Server port at section #0 not found" << 0;
    // Section 0 lacks an address and section 2 lacks a name. errorString reports only section #2,
    // the later failure, and only section 1 is kept.
    QTest::newRow("last failure wins")
        << head + serverSection(0, "name=A\nport=22") + goodServer(1) + serverSection(2, "address=h\nport=22")
               + serviceSection
        << false << "Server C-name at section #2 not found" << 1;
    // Sections are expected to be numbered from 0 without gaps. With server0 and server2, section
    // #1 is reported as missing its address and only server0 is kept; server2 is not.
    QTest::newRow("gap in numbering") << head + goodServer(0) + goodServer(2) + serviceSection << false
                                      << "Server address at section #1 not found" << 1;
    // The server is kept even though the missing service makes read() return false.
    QTest::newRow("no service") << head + goodServer(0) << false << "Invalid service section" << 1;
    QTest::newRow("partial service") << head + goodServer(0) + "[service]\nupdate_server=ftp://h\n" << false
                                     << "Invalid service section" << 1;
    // The length 16 must be given explicitly because the literal holds zero bytes that would
    // otherwise end it early.
    QTest::newRow("binary bytes") << QByteArray("\x00\xff\xfe[\x01serversList\x00]\n\x80\x81=\x00\x00", 16) << false
                                  << "Server sections not found" << 0;
    // A QSettings @Variant(...) value does not give a usable address, so the section is rejected
    // like a missing address.
    QTest::newRow("variant blob as address")
        << head + serverSection(0, "address=@Variant(\\0\\0\\0\\x7f\\xff\\xff\\xff\\xff)\nname=A\nport=22")
               + serviceSection
        << false << "Server address at section #0 not found" << 0;
    // Lines without "=", comment lines and stray text outside the keys are ignored. The read
    // succeeds with an empty error string.
    QTest::newRow("garbage lines around valid data")
        << "garbage without equals\n;;;\n" + head + "nonsense\n" + goodServer(0) + "===\n" + serviceSection
        << true << QString() << 1;
    // A name of 4 << 20 = 4194304 bytes is accepted, so there is no length limit on names.
    QTest::newRow("huge name") << head + serverSection(0, "address=h\nport=22\nname=" + QByteArray(4 << 20, 'n'))
                                      + serviceSection
                               << true << QString() << 1;
    // The lambda is called on the spot so that 2000 generated sections fit into one row
    // expression.
    QTest::newRow("many sections") << [] {
        QByteArray many = "[serversList]\n";
        for (int i = 0; i < 2000; ++i)
            many += goodServer(i);
        return many + serviceSection;
    }() << true << QString() << 2000;
}

// Also checks that errorOccurred() is true exactly when errorString() is non-empty, for every row
// including the successful ones.
void TestUserSettings::readErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, serversRead);
    if (!content.isNull())
        QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->open(path()));
    QCOMPARE(m_settings->read(), ok);
    QCOMPARE(m_settings->errorString(), error);
    QCOMPARE(m_settings->errorOccurred(), !error.isEmpty());
    QCOMPARE(m_settings->serverList().size(), serversRead);
}

// The service sends its server list at every start: a damaged list in the file must not stop
// a user whose account is there from starting. What reads of the list is kept.
void TestUserSettings::damagedServerListBesideAReadableAccount_data()
{
    QTest::addColumn<QByteArray>("servers");
    QTest::addColumn<QByteArray>("account");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("serversRead");

    const QByteArray head = "[serversList]\n";
    const QByteArray full = "[account]\nlogin=ssh-user\npassword=ssh-secret\nqv_login=me\nqv_password=d1g35t\n";
    QTest::newRow("no server sections") << QByteArray() << full << "Server sections not found" << 0;
    QTest::newRow("port abc, later sections read")
        << head + serverSection(0, "address=h\nname=A\nport=abc") + goodServer(1) << full
        << "Server port at section #0 not found" << 1;
    QTest::newRow("gap in numbering") << head + goodServer(0) + goodServer(2) << full
                                      << "Server address at section #1 not found" << 1;
    QTest::newRow("binary server section")
        << head + "server0\\address=\x01\xff" + QByteArray(1, '\0') + "\nserver0\\port=\xfe\n" << full
        << "Server C-name at section #0 not found" << 0;
    QTest::newRow("service account only") << head + serverSection(0, "name=A")
                                          << QByteArray("[account]\nqv_login=me\nqv_password=d1g35t\n")
                                          << "Server address at section #0 not found" << 0;
}

// Unlike readErrors, read() returns true here because the account can be read. errorString() still
// names the server problem, and the servers that did read are kept.
void TestUserSettings::damagedServerListBesideAReadableAccount()
{
    QFETCH(QByteArray, servers);
    QFETCH(QByteArray, account);
    QFETCH(QString, error);
    QFETCH(int, serversRead);
    // The service and account groups are appended after whatever server text the row gives,
    // including none or binary bytes.
    QVERIFY(writeFile(path(), servers + serviceSection + account));
    QVERIFY(m_settings->open(path()));
    QVERIFY(m_settings->read());
    QCOMPARE(m_settings->errorString(), error); // for the log
    QCOMPARE(m_settings->serverList().size(), serversRead);
    QCOMPARE(m_settings->account().qvLogin, QString("me"));
    QCOMPARE(m_settings->account().qvPassword, QString("d1g35t"));
    QCOMPARE(m_settings->service().verifyServer, QUrl("https://127.0.0.1:8443"));
}

// proxy_port and max_sessions fall back to 1080 and 5 when they are absent, not integers, out of
// range (65536 for the proxy port) or beyond the integer range.
void TestUserSettings::optionalServerKeys_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("proxyPort");
    QTest::addColumn<int>("maxSessions");

    QTest::newRow("absent") << QByteArray() << 1080 << 5;
    QTest::newRow("given") << QByteArray("proxy_port=1090\nmax_sessions=3") << 1090 << 3;
    QTest::newRow("not integers") << QByteArray("proxy_port=socks\nmax_sessions=many") << 1080 << 5;
    QTest::newRow("proxy port out of range") << QByteArray("proxy_port=65536") << 1080 << 5;
    QTest::newRow("huge") << QByteArray("proxy_port=123456789012345\nmax_sessions=123456789012345") << 1080 << 5;
}

void TestUserSettings::optionalServerKeys()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, proxyPort);
    QFETCH(int, maxSessions);
    QVERIFY(writeFile(path(), "[serversList]\n" + serverSection(0, "address=h\nname=A\nport=22\n" + lines) + serviceSection));
    // open()'s result is not checked here because the file was just written; the QVERIFY on read()
    // catches any failure.
    m_settings->open(path());
    QVERIFY(m_settings->read());
    QCOMPARE(m_settings->serverList().at(0).proxyPort, proxyPort);
    QCOMPARE(m_settings->serverList().at(0).maxSessions, maxSessions);
}

// The two letters after "name_" pick the language wherever that text occurs in the key:
// "name_russian" gives Russian and "display_name_fr" gives French. "Name_ru", unknown codes such
// as zz or 12, and a single letter add no entry. Languages are stored as int because
// QLocale::Language is cast back in the test.
void TestUserSettings::localizedNames_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QList<int>>("languages");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("ru and de") << QByteArray("name_ru=Russian\nname_de=German")
                               << QList<int>{QLocale::German, QLocale::Russian} << QStringList{"German", "Russian"};
    QTest::newRow("searched, not anchored") << QByteArray("name_russian=Long key")
                                            << QList<int>{QLocale::Russian} << QStringList{"Long key"};
    QTest::newRow("inside a longer key") << QByteArray("display_name_fr=Paris") << QList<int>{QLocale::French}
                                         << QStringList{"Paris"};
    QTest::newRow("case-sensitive key") << QByteArray("Name_ru=ignored") << QList<int>{} << QStringList{};
    QTest::newRow("unknown code keeps neutral name") << QByteArray("name_zz=Bogus\nname_12=Digits") << QList<int>{}
                                                     << QStringList{};
    QTest::newRow("one letter") << QByteArray("name_r=Short") << QList<int>{} << QStringList{};
}

void TestUserSettings::localizedNames()
{
    QFETCH(QByteArray, lines);
    QFETCH(QList<int>, languages);
    QFETCH(QStringList, names);
    QVERIFY(writeFile(path(), "[serversList]\n" + serverSection(0, "address=h\nname=Neutral\nport=22\n" + lines)
                                  + serviceSection));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    const UserSettings::Server server = m_settings->serverList().at(0);
    QCOMPARE(server.names.value(QLocale::C), QString("Neutral"));
    // names must hold the neutral entry plus exactly the expected languages. Any extra language
    // entry makes the sizes differ.
    QCOMPARE(server.names.size(), languages.size() + 1);
    for (int i = 0; i < languages.size(); ++i)
        QCOMPARE(server.names.value(QLocale::Language(languages[i])), names[i]);
}

// login/password and qv_login/qv_password are kept only as complete pairs. One half alone leaves
// both fields of that pair empty, while the other pair is unaffected.
void TestUserSettings::account_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("expected"); // login, password, qv_login, qv_password

    QTest::newRow("none") << QByteArray() << QStringList{"", "", "", ""};
    QTest::newRow("complete") << QByteArray("[account]\nlogin=l\npassword=p\nqv_login=q\nqv_password=d\n")
                              << QStringList{"l", "p", "q", "d"};
    QTest::newRow("login without password") << QByteArray("[account]\nlogin=l\nqv_login=q\nqv_password=d\n")
                                            << QStringList{"", "", "q", "d"};
    QTest::newRow("account name without digest") << QByteArray("[account]\nlogin=l\npassword=p\nqv_login=q\n")
                                                 << QStringList{"l", "p", "", ""};
}

void TestUserSettings::account()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, expected);
    QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0) + serviceSection + section));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    const UserSettings::Account account = m_settings->account();
    QCOMPARE((QStringList{account.login, account.password, account.qvLogin, account.qvPassword}), expected);
}

// Names with INI syntax characters, a "%General%" group-like text, line breaks and characters
// outside the Basic Multilingual Plane must all come back unchanged.
void TestUserSettings::namesRoundTrip_data()
{
    QTest::addColumn<QString>("neutral");
    QTest::addColumn<QString>("russian");

    QTest::newRow("ascii") << "Amsterdam" << "Amsterdam";
    QTest::newRow("cyrillic") << QString::fromUtf8("Москва") << QString::fromUtf8("Москва, Россия");
    QTest::newRow("cjk and emoji") << QString::fromUtf8("東京 🗼") << QString::fromUtf8("Токио");
    QTest::newRow("ini syntax") << QString("a, b; c # d = e [f] \"g\" \\h") << QString("%General%");
    QTest::newRow("line breaks") << QString("first\nsecond\r\nthird") << QString("\ttab");
}

// Writes with one object and reads with a fresh UserSettings, so the comparison goes through the
// file rather than through memory.
void TestUserSettings::namesRoundTrip()
{
    QFETCH(QString, neutral);
    QFETCH(QString, russian);
    UserSettings::Server server = makeServer(neutral, "198.51.100.7", 2222);
    server.names.insert(QLocale::Russian, russian);
    m_settings->open(path());
    m_settings->setServerList({server});
    m_settings->setService(goodService());
    QVERIFY2(m_settings->write(), qPrintable(m_settings->errorString()));

    UserSettings reader;
    reader.open(path());
    QVERIFY2(reader.read(), qPrintable(reader.errorString()));
    QCOMPARE(reader.serverList().at(0).names.value(QLocale::C), neutral);
    QCOMPARE(reader.serverList().at(0).names.value(QLocale::Russian), russian);
    QCOMPARE(reader.serverList().at(0).address, server.address);
    QCOMPARE(reader.serverList().at(0).port, 2222);
    if (neutral.contains(QChar(0x41c))) // stored as UTF-8 text, not as escapes
        QVERIFY(readFile(path()).contains(neutral.toUtf8()));
}

// The server's published key and exit address are kept beside its other keys.
void TestUserSettings::publishedIdentityRoundTrip()
{
    const QString key = TestSupport::sshKeyText("ssh-ed25519");
    UserSettings::Server published = makeServer("A", "198.19.1.2", 2222);
    published.hostKey = key;
    published.exitAddress = QStringLiteral("198.19.11.2");
    const UserSettings::Server plain = makeServer("B", "198.19.2.2", 2222);
    m_settings->open(path());
    m_settings->setServerList({published, plain});
    m_settings->setService(goodService());
    QVERIFY2(m_settings->write(), qPrintable(m_settings->errorString()));
    const QByteArray file = readFile(path());
    // The key must appear as text after host_key=. The file is printed on failure to make the
    // mismatch visible.
    QVERIFY2(file.contains("server0\\host_key=") && file.contains(key.toLatin1()), file.constData());
    QVERIFY(file.contains("server0\\exit_address=198.19.11.2"));
    // A server without these values gets no host_key or exit_address keys at all, rather than
    // empty ones.
    QVERIFY(!file.contains("server1\\host_key") && !file.contains("server1\\exit_address"));

    UserSettings reader;
    reader.open(path());
    QVERIFY2(reader.read(), qPrintable(reader.errorString()));
    QCOMPARE(reader.serverList().at(0).hostKey, key);
    QCOMPARE(reader.serverList().at(0).exitAddress, QStringLiteral("198.19.11.2"));
    QVERIFY(reader.serverList().at(1).hostKey.isEmpty());
    QVERIFY(reader.serverList().at(1).exitAddress.isEmpty());
}

// A file of an earlier version has neither; one edited by hand may hold anything, which is
// left out as the service's reply would be.
void TestUserSettings::publishedIdentityRead_data()
{
    // "warnings" is how many values are rejected, each with one logged warning. Rejected values
    // are left empty while the rest of the section still reads.
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("hostKey");
    QTest::addColumn<QString>("exitAddress");
    QTest::addColumn<int>("warnings");
    const QString key = TestSupport::sshKeyText("ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256", QByteArray(104, 'e'));
    QTest::newRow("earlier version") << QByteArray() << QString() << QString() << 0;
    QTest::newRow("both") << "host_key=" + key.toLatin1() + "\nexit_address=2001:db8::7" << key << "2001:db8::7" << 0;
    // The surrounding quotes are removed by the INI parsing, so the quoted key reads the same as
    // an unquoted one.
    QTest::newRow("quoted") << "host_key=\"" + key.toLatin1() + "\"" << key << QString() << 0;
    // QSettings reads an unquoted value containing a comma as a string list, which is rejected as
    // a host key.
    QTest::newRow("a key with a comma is a list") << QByteArray("host_key=ssh-ed25519 AAAA,BBBB") << QString() << QString()
                                                  << 1;
    QTest::newRow("unknown type") << QByteArray("host_key=ssh-foo AAAAC3NzaC1lZDI1NTE5") << QString() << QString() << 1;
    QTest::newRow("bad exit, good key") << "host_key=" + key.toLatin1() + "\nexit_address=somewhere" << key << QString()
                                        << 1;
    QTest::newRow("both bad") << QByteArray("host_key=x\nexit_address=y") << QString() << QString() << 2;
}

void TestUserSettings::publishedIdentityRead()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, hostKey);
    QFETCH(QString, exitAddress);
    QFETCH(int, warnings);
    // One ignoreMessage is registered per expected warning before the read. QtTest fails the test
    // if a registered pattern is never matched.
    for (int i = 0; i < warnings; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^User settings: server section #0: .*; left out$")));
    QVERIFY(writeFile(path(), "[serversList]\n" + serverSection(0, "address=h\nname=A\nport=22\n" + lines) + serviceSection));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    QCOMPARE(m_settings->serverList().at(0).hostKey, hostKey);
    QCOMPARE(m_settings->serverList().at(0).exitAddress, exitAddress);
    // Rejected identity values do not affect the rest of the server, so port 22 is still read.
    QCOMPARE(m_settings->serverList().at(0).port, 22);
}

// max_sessions is read from the file but not written back. After a rewrite and reread it has
// fallen back to the default 5.
void TestUserSettings::maxSessionsNotWritten()
{
    QVERIFY(writeFile(path(), "[serversList]\n" + serverSection(0, "address=h\nname=A\nport=22\nmax_sessions=3")
                                  + serviceSection));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    QCOMPARE(m_settings->serverList().at(0).maxSessions, 3);
    QVERIFY(m_settings->write());
    // Calling open() again on the same path resets the in-memory values, so the second read() sees
    // only what write() stored.
    m_settings->open(path());
    QVERIFY(m_settings->read());
    QCOMPARE(m_settings->serverList().at(0).maxSessions, 5);
}

// Writing one server into a file that held three must leave only server0. If the old server1 and
// server2 subgroups were left behind, the next read would return three servers.
void TestUserSettings::writeShrinksSections()
{
    QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0) + goodServer(1) + goodServer(2) + serviceSection));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    m_settings->setServerList({makeServer("Only", "192.0.2.1", 22)});
    QVERIFY(m_settings->write());
    QCOMPARE(sectionsInFile(path()), QStringList{"server0"});
    m_settings->open(path());
    QVERIFY(m_settings->read());
    QCOMPARE(m_settings->serverList().size(), 1);
    QCOMPARE(m_settings->serverList().at(0).names.value(QLocale::C), QString("Only"));
}

// namesInFile lists the neutral names a fresh reader finds after the failed write. "S0","S1" means
// the file's servers were left as they were; when valid servers accompany a bad one, they are
// written.
void TestUserSettings::writeErrors_data()
{
    QTest::addColumn<QList<UserSettings::Server>>("servers");
    QTest::addColumn<bool>("validService");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("namesInFile"); // neutral names read back from the file

    const UserSettings::Server good = makeServer("Good", "192.0.2.1", 22);
    UserSettings::Server onlyRussian = makeServer(QString(), "192.0.2.2", 22);
    onlyRussian.names.insert(QLocale::Russian, "Ru");
    const QStringList untouched{"S0", "S1"};

    QTest::newRow("empty list keeps the file's servers")
        << QList<UserSettings::Server>{} << true << "Server list is empty; nothing to write" << untouched;
    QTest::newRow("no names") << QList<UserSettings::Server>{makeServer(QString(), "192.0.2.2", 22)} << true
                              << "Error when writing server params; empty field occurred" << untouched;
    QTest::newRow("no address") << QList<UserSettings::Server>{makeServer("A", "", 22)} << true
                                << "Error when writing server params; empty field occurred" << untouched;
    QTest::newRow("no neutral name") << QList<UserSettings::Server>{onlyRussian} << true
                                     << "Server entry must contains at least name for \"C\" locale" << untouched;
    QTest::newRow("unknown port") << QList<UserSettings::Server>{makeServer("A", "192.0.2.2", -1)} << true
                                  << "Invalid port value" << untouched;
    QTest::newRow("port out of range") << QList<UserSettings::Server>{makeServer("A", "192.0.2.2", 65536)} << true
                                       << "Invalid port value" << untouched;
    // The bad middle server is skipped and the third is renumbered, so the file reads as Good and
    // Third with no gap to break the next read.
    QTest::newRow("bad server in the middle, no gap")
        << QList<UserSettings::Server>{good, makeServer("Bad", "192.0.2.3", -1), makeServer("Third", "192.0.2.4", 22)}
        << true << "Invalid port value" << QStringList{"Good", "Third"};
    // The servers are written but write() still fails on the service. The reader afterwards finds
    // the file's original service URLs.
    QTest::newRow("invalid service") << QList<UserSettings::Server>{good} << false
                                     << "Error when writing: invalid service section" << QStringList{"Good"};
}

void TestUserSettings::writeErrors()
{
    QFETCH(QList<UserSettings::Server>, servers);
    QFETCH(bool, validService);
    QFETCH(QString, error);
    QFETCH(QStringList, namesInFile);

    QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0) + goodServer(1) + serviceSection));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    m_settings->setServerList(servers);
    if (!validService)
        m_settings->setService({QUrl(), QUrl("https://127.0.0.1:8443")});
    QVERIFY(!m_settings->write());
    QCOMPARE(m_settings->errorString(), error);

    // Whatever failed, the file still reads; the service section is never lost.
    UserSettings reader;
    reader.open(path());
    QVERIFY2(reader.read(), qPrintable(reader.errorString()));
    QStringList names;
    for (const UserSettings::Server& server : reader.serverList())
        names << server.names.value(QLocale::C);
    QCOMPARE(names, namesInFile);
    QCOMPARE(reader.service().updateServer, QUrl("ftp://127.0.0.1"));
}

// Clearing only the password leaves the account group in the file with no keys at all, including
// qv_login and qv_password.
void TestUserSettings::writeAccountRemovesSection()
{
    QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0) + serviceSection
                                  + "[account]\nlogin=l\npassword=p\nqv_login=q\nqv_password=d\n"));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    UserSettings::Account account = m_settings->account();
    account.password.clear();
    m_settings->setAccount(account);
    QVERIFY(m_settings->write());
    QSettings file(path(), QSettings::IniFormat);
    file.beginGroup("account");
    QCOMPARE(file.childKeys(), QStringList());
}

void TestUserSettings::authKeyStaysInMemory()
{
    m_settings->open(path());
    m_settings->setServerList({makeServer("A", "192.0.2.1", 22)});
    m_settings->setService(goodService());
    // Aggregate order is login, password, qvLogin, qvPassword, authKey, matching the comparison
    // below.
    m_settings->setAccount({"l", "p", "q", "d", "in-memory-key"});
    QVERIFY(m_settings->write());
    QVERIFY(!readFile(path()).contains("in-memory-key"));
    UserSettings reader;
    reader.open(path());
    QVERIFY(reader.read());
    const UserSettings::Account account = reader.account();
    // Every field comes back from the file except authKey, which write() never stores.
    QCOMPARE((QStringList{account.login, account.password, account.qvLogin, account.qvPassword, account.authKey}),
             (QStringList{"l", "p", "q", "d", ""}));
}

// open() on another path clears the servers, the service and the file-backed account fields. It
// keeps the auth key and the subscriptions, and reading a missing file fails without creating it.
void TestUserSettings::openResets()
{
    QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0) + serviceSection
                                  + "[account]\nlogin=l\npassword=p\nqv_login=q\nqv_password=d\n"));
    m_settings->open(path());
    QVERIFY(m_settings->read());
    m_settings->setAuthKey("key");
    // The raw pointer is handed over to the settings object, which deletes it later; the test
    // never deletes it.
    auto* subscription = new UserSettings::Subscription{1, 2, "c", "n", "x"};
    m_settings->setSubscriptions({subscription});

    const QString other = m_dir->filePath("other.conf");
    QVERIFY(m_settings->open(other));
    QVERIFY(!m_settings->read());
    QVERIFY(m_settings->serverList().isEmpty());
    QVERIFY(m_settings->service().updateServer.isEmpty());
    const UserSettings::Account account = m_settings->account();
    QVERIFY(account.login.isEmpty() && account.password.isEmpty() && account.qvLogin.isEmpty()
            && account.qvPassword.isEmpty());
    QCOMPARE(account.authKey, QString("key"));
    QCOMPARE(m_settings->subscriptions().size(), 1);
    QCOMPARE(m_settings->subscriptions().at(0)->status, 2);
    QVERIFY(!QFile::exists(other)); // opening and reading never creates the file
}

// Before any open(), both read() and write() fail with the same message.
void TestUserSettings::notOpen()
{
    QVERIFY(!m_settings->read());
    QCOMPARE(m_settings->errorString(), QString("User settings file is not open"));
    QVERIFY(!m_settings->write());
    QCOMPARE(m_settings->errorString(), QString("User settings file is not open"));
}

// The parent of the path is a regular file, so the file cannot be created at all.
void TestUserSettings::writeFailure()
{
    const QString blocker = m_dir->filePath("plainfile");
    QVERIFY(writeFile(blocker, "x"));
    m_settings->open(blocker + "/user.conf");
    m_settings->setServerList({makeServer("A", "192.0.2.1", 22)});
    m_settings->setService(goodService());
    QVERIFY(!m_settings->write());
    QCOMPARE(m_settings->errorString(), QString("Unable to create user settings file"));

    // A folder where the file should be: the flush itself fails.
    QVERIFY(QDir().mkpath(path()));
    m_settings->open(path());
    m_settings->setServerList({makeServer("A", "192.0.2.1", 22)});
    m_settings->setService(goodService());
    QVERIFY(!m_settings->write());
    QCOMPARE(m_settings->errorString(), QString("Unable to write user settings file"));

    // Once the way is clear, the next write succeeds and says so.
    QVERIFY(QDir().rmdir(path()));
    // The same object writes again with the values set before; success must clear the error state
    // and produce a 0600 file.
    QVERIFY2(m_settings->write(), qPrintable(m_settings->errorString()));
    QVERIFY(!m_settings->errorOccurred());
    UserSettings reader;
    reader.open(path());
    QVERIFY(reader.read());
    QCOMPARE(fileMode(path()), 0600);
}

void TestUserSettings::failedWriteFlushedLater_data()
{
    // The write is blocked either by a directory at the path or by a symbolic link to target.conf,
    // which does not exist. Afterwards, events are processed, another file is opened, or the
    // object is destroyed.
    QTest::addColumn<QString>("blocker"); // what makes the write fail
    QTest::addColumn<QString>("then");

    QTest::newRow("folder cleared, event loop") << "folder" << "events";
    QTest::newRow("folder cleared, another file opened") << "folder" << "open";
    QTest::newRow("folder cleared, freed at exit") << "folder" << "free";
    QTest::newRow("dangling link, event loop") << "link" << "events";
    QTest::newRow("dangling link, freed at exit") << "link" << "free";
}

void TestUserSettings::failedWriteFlushedLater()
{
    QFETCH(QString, blocker);
    QFETCH(QString, then);
    // Values of a write that could not be stored must not be stored later on by the
    // settings class itself, beyond the care taken for the file's permissions.
    struct MaskGuard
    {
        // umask 0 makes any file created without explicit permissions come out as 0666. The
        // destructor restores the mask even when a QVERIFY returns from the test early.
        mode_t old = ::umask(0);
        ~MaskGuard() { ::umask(old); }
    } mask;
    if (blocker == "folder")
        QVERIFY(QDir().mkpath(path()));
    else
        QVERIFY(QFile::link(m_dir->filePath("target.conf"), path()));
    m_settings->open(path());
    m_settings->setServerList({makeServer("A", "192.0.2.1", 22)});
    m_settings->setService(goodService());
    m_settings->setAccount({"l", "clear-text-secret", "q", "d", QString()});
    QVERIFY(!m_settings->write());
    if (blocker == "folder")
        QVERIFY(QDir().rmdir(path()));

    if (then == "events")
        QCoreApplication::processEvents();
    else if (then == "open")
        m_settings->open(m_dir->filePath("other.conf"));
    else
        m_settings.reset();

    // Any file left in the directory that holds the secret, whatever its name, must be 0600.
    for (const QFileInfo& entry : QDir(m_dir->path()).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (readFile(entry.filePath()).contains("clear-text-secret"))
            QCOMPARE(fileMode(entry.filePath()), 0600);
    }
}

void TestUserSettings::privateFileMode_data()
{
    // -1 means no file exists yet. 0644 and 0666 are loose modes that the write must tighten to
    // 0600.
    QTest::addColumn<int>("existingMode"); // -1: no file yet

    QTest::newRow("new file") << -1;
    QTest::newRow("existing 0644") << 0644;
    QTest::newRow("existing 0666") << 0666;
}

void TestUserSettings::privateFileMode()
{
    QFETCH(int, existingMode);
    // With no umask at all, anything the settings class creates on its own would be 0666.
    const mode_t oldMask = ::umask(0);
    if (existingMode >= 0) {
        QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0) + serviceSection));
        QVERIFY(::chmod(QFile::encodeName(path()).constData(), mode_t(existingMode)) == 0);
    }
    m_settings->open(path());
    if (existingMode >= 0)
        QVERIFY(m_settings->read());
    m_settings->setServerList({makeServer("A", "192.0.2.1", 22)});
    m_settings->setService(goodService());
    m_settings->setAccount({"l", "clear-text-secret", "q", "d", QString()});
    const bool written = m_settings->write();
    ::umask(oldMask);
    QVERIFY2(written, qPrintable(m_settings->errorString()));
    QCOMPARE(fileMode(path()), 0600);
    QVERIFY(readFile(path()).contains("clear-text-secret"));
    // No temporary or leftover copy of the secret next to it.
    for (const QFileInfo& entry : QDir(m_dir->path()).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (readFile(entry.filePath()).contains("clear-text-secret"))
            QCOMPARE(entry.fileName(), QString("user.conf"));
    }
    // A second write (file in place) keeps it private.
    QVERIFY(m_settings->write());
    QCOMPARE(fileMode(path()), 0600);
}

// Uses the same rows as privateFileMode: no file yet, or an existing file left at 0644 or 0666.
void TestUserSettings::neverOpenWhileWritten_data()
{
    privateFileMode_data();
}

void TestUserSettings::neverOpenWhileWritten()
{
    QFETCH(int, existingMode);
    const QByteArray file = QFile::encodeName(path());
    const mode_t oldMask = ::umask(0);
    if (existingMode >= 0)
        QVERIFY(writeFile(path(), "[serversList]\n" + goodServer(0) + serviceSection));
    m_settings->open(path());
    // With a loose file in place on purpose, only the copies written beside it count.
    ModeWatcher watcher(m_dir->path(), existingMode < 0);
    // Waits until the watcher has finished at least one pass, so the writes happen while it is
    // watching.
    QTRY_VERIFY(watcher.scans() > 0);
    bool written = true;
    // Forty writes give the scanning thread many chances to catch a loose copy. The loop stops at
    // the first failed write, which the later QVERIFY reports.
    for (int i = 0; i < 40 && written; ++i) {
        // The existing file is loosened again before every write, so each write has to tighten it
        // anew.
        if (existingMode >= 0)
            QVERIFY(::chmod(file.constData(), mode_t(existingMode)) == 0);
        m_settings->setServerList({makeServer("A" + QString::number(i), "192.0.2.1", 22)});
        m_settings->setService(goodService());
        m_settings->setAccount({"l", "secret", "q", "d", QString()});
        written = m_settings->write();
    }
    // The thread is stopped before its counters are read and before the umask is restored.
    watcher.stop();
    ::umask(oldMask);
    QVERIFY(written);
    QCOMPARE(watcher.looseModesSeen(), 0);
    QCOMPARE(fileMode(path()), 0600);
}

// setSubscriptions takes ownership of the pointers. Records missing from the new list are deleted,
// and records present in both lists are kept.
void TestUserSettings::subscriptionsOwned()
{
    auto* a = new UserSettings::Subscription{1, 0, "", "", ""};
    auto* b = new UserSettings::Subscription{2, 0, "", "", ""};
    auto* c = new UserSettings::Subscription{3, 0, "", "", ""};
    m_settings->setSubscriptions({a, b});
    // b is handed over again and must survive; a is dropped and deleted (the sanitizer
    // build catches a double delete or a use after free here).
    m_settings->setSubscriptions({b, c});
    QCOMPARE(m_settings->subscriptions().size(), 2);
    QCOMPARE(m_settings->subscriptions().at(0)->type, 2);
    QCOMPARE(m_settings->subscriptions().at(1)->type, 3);
    // Its own list handed back keeps the records (and leaks none of them).
    m_settings->setSubscriptions(m_settings->subscriptions());
    QCOMPARE(m_settings->subscriptions().size(), 2);
    QCOMPARE(m_settings->subscriptions().at(1)->type, 3);
    // An empty list deletes the remaining records, so no record outlives the settings object.
    m_settings->setSubscriptions({});
    QVERIFY(m_settings->subscriptions().isEmpty());
}

void TestUserSettings::deliveredTemplate()
{
    // CORVALIS_TESTS_DIR is supplied by the build, and the template is found relative to it.
    const QString delivered = QStringLiteral(CORVALIS_TESTS_DIR "/../resources/config/user.conf");
    QVERIFY(QFile::exists(delivered));
    // Read a copy: opening tightens the permissions of the file it is given.
    QVERIFY(QFile::copy(delivered, path()));
    m_settings->open(path());
    QVERIFY2(m_settings->read(), qPrintable(m_settings->errorString()));
    // The tunnel servers of the local service stand-in (scripts/local-stack.sh).
    QCOMPARE(m_settings->serverList().size(), 3);
    const UserSettings::Server server = m_settings->serverList().at(0);
    QCOMPARE(server.address.toString(), QString("127.0.0.2"));
    QCOMPARE(server.port, 2222);
    QCOMPARE(server.proxyPort, 1080);
    QVERIFY(!server.names.value(QLocale::C).isEmpty());
    QVERIFY(!server.names.value(QLocale::Russian).isEmpty());
    QCOMPARE(m_settings->service().updateServer, QUrl("ftp://127.0.0.1"));
    QCOMPARE(m_settings->service().verifyServer, QUrl("https://127.0.0.1:8443"));
    QVERIFY(m_settings->account().login.isEmpty());
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which failedWriteFlushedLater needs to process
// events. The moc include is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
