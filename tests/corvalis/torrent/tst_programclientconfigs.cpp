// The settings files of the clients of this platform, qBittorrent's INI file and Deluge's
// core.conf, read and written in place: their privacy copies as the clients read them, every
// other byte kept, and hostile files refused with a clear error and nothing written. The
// readers of what the running clients report (deluge-console's output) beside them.
#include "support/files.h"
#include "support/tunnelclientconfig.h"
#include "torrent/client/delugeconfig.h"
#include "torrent/client/delugesettingscheck.h"
#include "torrent/client/inidocument.h"
#include "torrent/client/jsontextdocument.h"
#include "torrent/client/pythonliteral.h"
#include "torrent/client/qbittorrentconfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Torrent::Client;

namespace {

// Builds the path by joining the macro to a literal at compile time, so CORVALIS_TEST_SOURCE_DIR
// must expand to a quoted string; the samples sit in the data folder beside the test sources.
QByteArray fixture(const QString& name)
{
    return TestSupport::readFile(QStringLiteral(CORVALIS_TEST_SOURCE_DIR "/data/") + name);
}

// Reads back what a config has written, handing the test support reader the marker text as its
// second argument.
QByteArray readAll(const QString& path)
{
    return TestSupport::readFile(path, "<unreadable>");
}

// Deluge 2.0 splits core.conf into its objects by counting braces outside quotes, taking
// every double quote as one that opens or closes a text: what it finds in `text`.
int delugeObjectCount(const QByteArray& text)
{
    // The count only rises when a closing brace brings the depth back to zero, so a nested object
    // such as the proxy's adds nothing. A '}' at depth zero drives opens below zero, and after
    // that no later object is counted.
    int objects = 0;
    int opens = 0;
    bool quoted = false;
    // An escaped quote still toggles: for {"a": "x\"}"} the '}' after the escaped quote is seen
    // unquoted and closes the object early. A writer must therefore never leave such a quote where
    // it would move Deluge's split.
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '{')
            ++opens;
        else if (c == '}' && --opens == 0)
            ++objects;
    }
    return objects;
}

// The two objects of a Deluge settings file, as a JSON reader sees them.
QList<QJsonObject> delugeObjects(const QByteArray& text)
{
    // A text that does not parse gives an empty list. Each top object is fetched by its index with
    // an empty second argument, and a missing or non-object value becomes an empty QJsonObject.
    JsonTextDocument document;
    if (!document.parse(text))
        return {};
    QList<QJsonObject> objects;
    for (qsizetype i = 0; i < document.objectCount(); ++i)
        objects << document.value(i, {}).value_or(QJsonValue()).toObject();
    return objects;
}

} // namespace

// Every test function works inside a fresh temporary folder made by init; put and verifyRefused
// write their files there.
class TestProgramClientConfigs : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function, and before each data row of a data-driven one.
    void init();

    void qbittorrentPrivacyCopy_data();
    void qbittorrentPrivacyCopy();
    void qbittorrentEscapedKeysAreEdited();
    void iniTexts_data();
    void iniTexts();
    void qbittorrentHostileFiles_data();
    void qbittorrentHostileFiles();

    void delugePrivacyCopy();
    void delugeHostileFiles_data();
    void delugeHostileFiles();
    void delugeMissingProxyObject();

    void pythonLiterals_data();
    void pythonLiterals();
    void delugeConsoleOutput();

private:
    // Writes `content` under `name` in the current temporary folder and returns its path, or an
    // empty path when the write fails, so a later open fails too.
    QString put(const QByteArray& content, const QString& name);
    // A file that `config` cannot read whole: refused with a clear error that names it, and
    // nothing written over it.
    void verifyRefused(ClientConfig& config, const QByteArray& content, const QString& name, const QString& reason);

    // Replaced in every init; destroying the old QTemporaryDir removes its folder, because removal
    // on destruction is QTemporaryDir's default.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The assignment destroys the previous test's folder before this test starts, so no file carries
// over between rows.
void TestProgramClientConfigs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestProgramClientConfigs::put(const QByteArray& content, const QString& name)
{
    // A name given twice within one test overwrites the same file.
    const QString path = m_dir->filePath(name);
    return TestSupport::writeFile(path, content) ? path : QString();
}

void TestProgramClientConfigs::verifyRefused(ClientConfig& config, const QByteArray& content, const QString& name,
                                             const QString& reason)
{
    const QString path = put(content, name);
    // The open must fail with error 2 and the later write with error 3. The reason text is
    // compared whole, so a changed wording in the reader breaks these rows.
    QVERIFY(!config.open(path));
    QCOMPARE(config.error(), 2);
    QCOMPARE(config.errorString(), QStringLiteral("Unable to read the settings file \"%1\": %2; it is left as it is")
                                       .arg(path, reason));
    // The config is pointed at the tunnel first, so the write has values it would change and must
    // still refuse.
    TestSupport::pointAtTunnel(config, QStringLiteral("alice"), QStringLiteral("s3cret"));
    QVERIFY(!config.write(true));
    QCOMPARE(config.error(), 3);
    // A byte-for-byte comparison proves the refused write left the file untouched.
    QCOMPARE(TestSupport::readFile(path), content);
}


void TestProgramClientConfigs::qbittorrentPrivacyCopy_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    // The second row holds everything the INI format must escape: comma, quote, equals sign,
    // semicolon, a leading '@', non-ASCII text, a backslash, control characters, and blanks at
    // both ends.
    QTest::newRow("plain account") << QStringLiteral("alice") << QStringLiteral("s3cret");
    QTest::newRow("texts the file must escape")
        << QStringLiteral("@lice, \"the\" = one; é") << QStringLiteral(" pa\\ss\nword\t\u20ac0 ");
}

// The privacy copy as qBittorrent reads it (Qt's own settings class), with every line that
// it does not set kept byte for byte.
void TestProgramClientConfigs::qbittorrentPrivacyCopy()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    const QByteArray original = fixture(QStringLiteral("qbittorrent-4.5.conf"));
    const QString path = put(original, QStringLiteral("qBittorrent.conf"));
    QBittorrentConfig config;
    QVERIFY2(config.open(path), qPrintable(config.errorString()));
    // These values come from the sample file, read before anything is written.
    QCOMPARE(config.listenPort(), 60317);
    QCOMPARE(config.proxyType(), int(ClientConfig::Http));
    QCOMPARE(config.proxyAddress(), QByteArray("proxy.example"));
    QCOMPARE(config.proxyPort(), 3128); // kept by qBittorrent as a streamed unsigned short
    QCOMPARE(config.downloadPath(), QStringLiteral("/tmp/T\u00e9l\u00e9chargements, mine"));

    // The login and password of the row go through the escaping that QSettings must undo, checked
    // below.
    TestSupport::pointAtTunnel(config, login, password);
    QVERIFY2(config.write(true), qPrintable(config.errorString()));
    const QByteArray written = readAll(path);

    // QSettings serves as the independent reader, the same class qBittorrent reads its file with.
    QSettings read(path, QSettings::IniFormat);
    QCOMPARE(read.status(), QSettings::NoError);
    // QSettings returns INI values as text, so booleans and numbers are expected as strings. The
    // Web UI port is chosen by the config, so it is taken from the config itself.
    const QList<QPair<QString, QVariant>> expected = {
        {"Network/Proxy/Type", "SOCKS5_PW"},
        {"Network/Proxy/IP", "127.0.0.1"},
        {"Network/Proxy/Port", "26268"},
        {"Network/Proxy/Username", login},
        {"Network/Proxy/Password", password},
        {"Network/Proxy/OnlyForTorrents", "false"},
        {"Network/PortForwardingEnabled", "false"},
        {"BitTorrent/Session/ProxyPeerConnections", "true"},
        {"BitTorrent/Session/DHTEnabled", "false"},
        {"BitTorrent/Session/LSDEnabled", "false"},
        {"BitTorrent/Session/BTProtocol", "TCP"},
        {"BitTorrent/Session/AnonymousModeEnabled", "true"},
        {"BitTorrent/Session/Interface", "lo"},
        {"BitTorrent/Session/InterfaceName", "lo"},
        {"BitTorrent/Session/InterfaceAddress", "127.0.0.1"},
        {"BitTorrent/Session/Port", "60317"},
        {"BitTorrent/Session/DefaultSavePath", QStringLiteral("/tmp/T\u00e9l\u00e9chargements, mine")},
        {"Preferences/WebUI/Enabled", "true"},
        {"Preferences/WebUI/Address", "127.0.0.1"},
        {"Preferences/WebUI/UseUPnP", "false"},
        {"Preferences/WebUI/Username", "corvalis"},
        {"Preferences/WebUI/Port", QString::number(config.webUiPort())},
    };
    // A failing key reports the value QSettings actually read, so the message shows what was
    // written instead.
    for (const auto& [key, value] : expected)
        QVERIFY2(read.value(key) == value, qPrintable(key + QStringLiteral(": ") + read.value(key).toString()));
    // Only the salted hash of the Web UI's password of the run: salt and hash in base64.
    const QList<QByteArray> hash = read.value("Preferences/WebUI/Password_PBKDF2").toByteArray().split(':');
    // Exactly one colon is expected, splitting the salt from the hash.
    QCOMPARE(hash.size(), 2);
    QCOMPARE(QByteArray::fromBase64(hash.at(0)).size(), 16);
    QCOMPARE(QByteArray::fromBase64(hash.at(1)).size(), 64);
    QVERIFY(config.webUiPort() > 0);

    // Every line the privacy copy does not set is there as it was, in its order.
    const QStringList set = {"Proxy\\IP", "Proxy\\Password", "Proxy\\Port", "Proxy\\Type", "Proxy\\Username",
                             "WebUI\\Port", "WebUI\\Username", "Session\\Port", "Session\\DefaultSavePath"};
    // Each kept line is searched from where the previous one was found, so a kept line written
    // before its predecessor fails the test.
    qsizetype from = 0;
    for (const QByteArray& line : original.split('\n')) {
        // Only lines whose key the privacy copy sets are skipped, matched on the key followed by
        // '='; every other line must appear with its trailing newline.
        if (std::any_of(set.cbegin(), set.cend(), [&](const QString& key) { return line.startsWith(key.toUtf8() + '='); }))
            continue;
        const qsizetype at = written.indexOf(line + '\n', from);
        QVERIFY2(at >= 0, line.constData());
        from = at;
    }
    // What the running client must report.
    const QJsonObject preferences = config.expectedPreferences();
    QCOMPARE(preferences.value("proxy_type").toInt(), 4);
    QCOMPARE(preferences.value("proxy_port").toInt(), 26268);
    QCOMPARE(preferences.value("proxy_username").toString(), login);
    QCOMPARE(preferences.value("dht").toBool(true), false);
    QCOMPARE(preferences.value("bittorrent_protocol").toInt(), 1);
    QCOMPARE(preferences.value("current_network_interface").toString(), QStringLiteral("lo"));
    QCOMPARE(preferences.value("web_ui_port").toInt(), int(config.webUiPort()));
}

// A key spelt with an escape is the same key: its own line takes the value.
void TestProgramClientConfigs::qbittorrentEscapedKeysAreEdited()
{
    // Both keys use escaped spellings of Proxy\IP and Session\DHTEnabled, as the checks at 438 to
    // 441 show. The editor must find them and keep each spelling.
    const QByteArray original("[Network]\nProxy\\I%50=proxy.example\n\n[BitTorrent]\nSession\\%44HTEnabled=true\n");
    const QString path = put(original, QStringLiteral("qBittorrent.conf"));
    QBittorrentConfig config;
    QVERIFY2(config.open(path), qPrintable(config.errorString()));
    QCOMPARE(config.proxyAddress(), QByteArray("proxy.example"));
    TestSupport::pointAtTunnel(config, QStringLiteral("alice"), QStringLiteral("s3cret"));
    QVERIFY2(config.write(true), qPrintable(config.errorString()));
    const QByteArray written = readAll(path);
    // The value is replaced on the escaped line itself; no second line with the plain spelling is
    // added.
    QVERIFY(written.contains("Proxy\\I%50=127.0.0.1\n"));
    QVERIFY(written.contains("Session\\%44HTEnabled=false\n"));
    QVERIFY(!written.contains("Proxy\\IP="));
    QVERIFY(!written.contains("Session\\DHTEnabled="));
    // Qt reads the escaped key as the plain one, so the written false is what qBittorrent sees.
    QSettings read(path, QSettings::IniFormat);
    QCOMPARE(read.value("BitTorrent/Session/DHTEnabled").toString(), QStringLiteral("false"));
}

void TestProgramClientConfigs::iniTexts_data()
{
    QTest::addColumn<QString>("text");
    // A leading '@' is doubled because QSettings treats '@' at the start of a value as the mark of
    // its own typed values.
    QTest::addColumn<QByteArray>("raw"); // as the settings class of the clients writes it
    QTest::newRow("plain") << QStringLiteral("127.0.0.1") << QByteArray("127.0.0.1");
    QTest::newRow("comma") << QStringLiteral("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c") << QByteArray("a\\\"b\\\\c");
    QTest::newRow("leading at") << QStringLiteral("@x") << QByteArray("@@x");
    QTest::newRow("blanks around") << QStringLiteral(" x ") << QByteArray("\" x \"");
    // After \xe9 the letter c is a hex digit, so it is escaped as \x63 too; left bare, the reader
    // would take it as part of the previous escape.
    QTest::newRow("beyond ASCII, then a hex digit") << QStringLiteral("\u00e9c") << QByteArray("\\xe9\\x63");
    QTest::newRow("control characters") << QStringLiteral("a\nb\t") << QByteArray("a\\nb\\t");
}

void TestProgramClientConfigs::iniTexts()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, raw);
    // Both directions are checked: escaping gives the raw text, and unescaping the raw text gives
    // back the original.
    QCOMPARE(IniDocument::escapedText(text), raw);
    // When unescaping fails, the marker text shows in the comparison instead of an empty optional.
    QCOMPARE(IniDocument::unescapedText(raw).value_or(QStringLiteral("<none>")), text);
    // And Qt's own reader agrees.
    const QString path = put("[S]\nk=" + raw + "\n", QStringLiteral("texts.ini"));
    // Each raw form is also written as a one-key INI file and read with QSettings, so IniDocument
    // and Qt agree on every row.
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("S/k").toString(), text);
}

void TestProgramClientConfigs::qbittorrentHostileFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // Line numbers in the reasons count from 1, and a line cut off at the end of the file is still
    // counted.
    QTest::newRow("section left open") << QByteArray("[Network\nProxy\\IP=x\n") << "line 1: a section name left open";
    QTest::newRow("quote left open") << QByteArray("[Network]\nProxy\\IP=\"abc\n")
                                     << "line 2: a value whose quote or escape is left open";
    QTest::newRow("cut in an escape") << QByteArray("[Network]\nProxy\\IP=abc\\")
                                      << "line 2: a value whose quote or escape is left open";
    // With no '=' in it, the cut line is neither a key nor a section, so it is refused rather than
    // read as an empty key.
    QTest::newRow("cut in a key") << QByteArray("[Network]\nProxy\\I") << "line 2: neither a section, a key nor a comment";
    QTest::newRow("key given twice") << QByteArray("[Network]\nProxy\\IP=a\nProxy\\IP=b\n")
                                     << "line 3: the key \"Proxy/IP\" given twice in [Network]";
    // The escaped spelling is decoded before duplicates are looked for, so this row collides with
    // the line above it.
    QTest::newRow("key given twice through an escape") << QByteArray("[Network]\nProxy\\IP=a\nProxy\\I%50=b\n")
                                                       << "line 3: the key \"Proxy/IP\" given twice in [Network]";
    QTest::newRow("broken key escape") << QByteArray("[Network]\nProxy%G1=1\n")
                                       << "line 2: a key that is empty or has a broken escape";
    QTest::newRow("bytes that are not UTF-8") << QByteArray("[Network]\nProxy\\IP=\xff\xfe\n")
                                              << "line 2: bytes that are not UTF-8";
    QTest::newRow("empty key") << QByteArray("[Network]\n=1\n") << "line 2: a key that is empty or has a broken escape";
}

// A file that cannot be read whole is refused with a clear error that names it, and nothing
// is written over it.
void TestProgramClientConfigs::qbittorrentHostileFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QBittorrentConfig config;
    // All rows share verifyRefused, so every refusal also proves the write is blocked and the file
    // kept.
    verifyRefused(config, content, QStringLiteral("qBittorrent.conf"), reason);
}

// The Deluge daemon reads the privacy copy (its own splitting into objects included), and
// every byte it does not set is kept.
void TestProgramClientConfigs::delugePrivacyCopy()
{
    const QByteArray original = fixture(QStringLiteral("deluge-2.0-core.conf"));
    const QString path = put(original, QStringLiteral("core.conf"));
    DelugeConfig config;
    QVERIFY2(config.open(path), qPrintable(config.errorString()));
    // These values are read from the sample before any write; the daemon port is read from the
    // same object.
    QCOMPARE(config.listenPort(), 6881);
    QCOMPARE(config.proxyType(), int(ClientConfig::ProxyDisabled));
    QCOMPARE(config.proxyPort(), 8080);
    QCOMPARE(config.daemonPort(), 58846);
    // A quote, braces, non-ASCII text and a backslash in the password test both the JSON escaping
    // and Deluge's brace count below.
    const QString password = QStringLiteral("p\"w{\u00e9}\\");
    TestSupport::pointAtTunnel(config, QStringLiteral("alice"), password);
    QVERIFY2(config.write(true), qPrintable(config.errorString()));
    const QByteArray written = readAll(path);

    // Deluge's own quote-toggling split must still find exactly two objects, while a real JSON
    // parse must find the same two.
    QCOMPARE(delugeObjectCount(written), 2);
    const QList<QJsonObject> objects = delugeObjects(written);
    QCOMPARE(objects.size(), 2);
    // The version header object must come through unchanged.
    QCOMPARE(objects.at(0), delugeObjects(original).at(0));
    const QJsonObject settings = objects.at(1);
    const QJsonObject proxy = settings.value("proxy").toObject();
    QCOMPARE(proxy.value("type").toInt(), 3);
    QCOMPARE(proxy.value("hostname").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(proxy.value("port").toInt(), 26268);
    QCOMPARE(proxy.value("username").toString(), QStringLiteral("alice"));
    QCOMPARE(proxy.value("password").toString(), password);
    // Missing keys default to the opposite of what is required, false here and true below, so an
    // absent key fails instead of passing.
    for (const char* key : {"proxy_hostnames", "proxy_peer_connections", "proxy_tracker_connections", "force_proxy",
                            "anonymous_mode"})
        QVERIFY2(proxy.value(key).toBool(false), key);
    for (const char* key : {"dht", "lsd", "upnp", "natpmp", "new_release_check", "allow_remote"})
        QVERIFY2(!settings.value(key).toBool(true), key);
    QCOMPARE(settings.value("listen_interface").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.value("outgoing_interface").toString(), QStringLiteral("lo"));
    QCOMPARE(settings.value("enabled_plugins").toArray(), QJsonArray());

    // The lines it does not set are there as they were: a whole number stays one, and
    // so does a number with a fraction.
    for (const QByteArray& line : original.split('\n')) {
        const QString key = QString::fromUtf8(line.trimmed()).section(QLatin1Char('"'), 1, 1);
        // A nested key such as type or port is skipped wherever it occurs, not only inside the
        // proxy object.
        if (QStringList{"dht", "lsd", "upnp", "natpmp", "listen_interface", "outgoing_interface", "new_release_check",
                        "allow_remote", "enabled_plugins", "type", "hostname", "port", "username", "password",
                        "proxy_hostnames", "proxy_peer_connections", "proxy_tracker_connections", "force_proxy",
                        "anonymous_mode"}
                .contains(key))
            continue;
        // Unlike the qBittorrent test, only presence is checked here, not order.
        QVERIFY2(written.contains(line), line.constData());
    }
    // The fraction survives as written: 7.0 is not turned into 7.
    QVERIFY(written.contains("\"seed_time_ratio_limit\": 7.0,"));
    // Nested values use dotted keys, the same form readConsoleOutput returns at 644.
    QCOMPARE(config.expectedCoreConfig().value("proxy.type").toInt(), 3);
    QCOMPARE(config.expectedCoreConfig().value("outgoing_interface").toString(), QStringLiteral("lo"));
}

void TestProgramClientConfigs::delugeHostileFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // The header is 24 bytes long, so every position in these rows is a zero-based byte offset
    // counted from it.
    const QByteArray header("{\"file\": 1, \"format\": 1}");
    // 24 header bytes plus 33 bytes of settings make the text 57 bytes long, so position 57 is its
    // end.
    QTest::newRow("cut short") << header + "{\"dht\": true, \"proxy\": {\"type\": 0" << "position 57: the text ends inside an object";
    // The second "dht" starts at 38: the object opens at 24, the first key and its value fill 25
    // to 36, and a blank follows at 37.
    QTest::newRow("key given twice") << header + "{\"dht\": true, \"dht\": false}" << "position 38: the key \"dht\" given twice";
    QTest::newRow("bytes that are not UTF-8") << header + "{\"dht\": \"\xc3\x28\"}" << "bytes that are not UTF-8";
    QTest::newRow("the header alone") << header << "1 objects where a version header and the settings were due";
    QTest::newRow("three objects") << header + "{}{}" << "3 objects where a version header and the settings were due";
    QTest::newRow("something after the settings") << header + "{} x" << "position 27: an unknown value";
    QTest::newRow("not JSON") << header + "{\"dht\": tru}" << "position 32: an unknown value";
    QTest::newRow("a list at the top") << QByteArray("[]{}") << "position 0: a value that is not an object at the top";
    QTest::newRow("control character in a text") << header + "{\"a\": \"x\ny\"}" << "position 32: a control character inside a string";
    QTest::newRow("unknown escape") << header + "{\"a\": \"\\q\"}" << "position 32: an unknown escape";
    // The arrays begin at 30, so position 94 is the 65th '['; 64 nested arrays inside the settings
    // object are still accepted.
    QTest::newRow("nested too deep") << header + "{\"a\": " + QByteArray(100, '[') + QByteArray(100, ']') + "}"
                                     << "position 94: nested too deep";
}

void TestProgramClientConfigs::delugeHostileFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    DelugeConfig config;
    verifyRefused(config, content, QStringLiteral("core.conf"), reason);
}

// A settings object without the proxy's gets one, in the style of its neighbours.
void TestProgramClientConfigs::delugeMissingProxyObject()
{
    // The settings object is indented by four spaces; the inserted proxy key must follow that
    // style, as the prefix checked at 590 shows.
    const QByteArray original("{\"file\": 1, \"format\": 1}{\n    \"dht\": true\n}");
    const QString path = put(original, QStringLiteral("core.conf"));
    DelugeConfig config;
    QVERIFY2(config.open(path), qPrintable(config.errorString()));
    TestSupport::pointAtTunnel(config, QStringLiteral("alice"), QStringLiteral("s3cret"));
    QVERIFY2(config.write(true), qPrintable(config.errorString()));
    const QByteArray written = readAll(path);
    QVERIFY(written.startsWith("{\"file\": 1, \"format\": 1}{\n    \"dht\": false,\n    \""));
    // QList::value gives an empty object when there is no second object, so the comparisons below
    // fail rather than crash.
    const QJsonObject proxy = delugeObjects(written).value(1).value("proxy").toObject();
    QCOMPARE(proxy.value("type").toInt(), 3);
    QCOMPARE(proxy.value("port").toInt(), 26268);
}

void TestProgramClientConfigs::pythonLiterals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("value");
    // Rows with an invalid QVariant are texts that parse must refuse; every other row gives the
    // exact value expected.
    QTest::newRow("True") << "True" << QVariant(true);
    QTest::newRow("number") << "-26268" << QVariant(qlonglong(-26268));
    QTest::newRow("fraction") << "7.0" << QVariant(7.0);
    // Adjacent string literals are joined, even across a line break, and each may use either
    // quote.
    QTest::newRow("texts joined") << "'ab'\n  \"c'd\"" << QVariant(QStringLiteral("abc'd"));
    QTest::newRow("escapes") << "'\\'\\\\\\x41\\u00e9\\n'" << QVariant(QStringLiteral("'\\A\u00e9\n"));
    QTest::newRow("dictionary") << "{ 'a': [1, 2.5],\n  'b': None}"
                                << QVariant(QVariantMap{{"a", QVariantList{qlonglong(1), 2.5}}, {"b", QVariant()}});
    // A dotted address is refused outright, not read as a number followed by leftover text.
    QTest::newRow("an address is not a number") << "127.0.0.1" << QVariant();
    QTest::newRow("text left open") << "'abc" << QVariant();
    QTest::newRow("a key given twice") << "{'a': 1, 'a': 2}" << QVariant();
    // A name that only begins with True is refused, so True must stand as a whole word.
    QTest::newRow("a name") << "Truest" << QVariant();
}

void TestProgramClientConfigs::pythonLiterals()
{
    QFETCH(QString, text);
    QFETCH(QVariant, value);
    const std::optional<QVariant> parsed = PythonLiteral::parse(text);
    // An invalid expected value marks a row where parse must return an empty optional.
    if (!value.isValid()) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    QCOMPARE(*parsed, value);
}

// What deluge-console 2.0 prints for "config KEY...", as it printed it in a run of its own.
void TestProgramClientConfigs::delugeConsoleOutput()
{
    // The proxy value is a Python dictionary spread over several indented lines, as deluge-console
    // prints it.
    const QByteArray output = "dht: False\n"
                              "listen_interface: 127.0.0.1\n"
                              "enabled_plugins: []\n"
                              "outgoing_interface: lo\n"
                              "proxy: { 'anonymous_mode': True,\n"
                              "  'hostname': '127.0.0.1',\n"
                              "  'password': 'p\"{1',\n"
                              "  'port': 26268,\n"
                              "  'type': 3,\n"
                              "  'username': 'u\u00e9'}\n"
                              "upnp: False\n";
    const QVariantMap values = DelugeSettingsCheck::readConsoleOutput(output);
    QCOMPARE(values.value("dht"), QVariant(false));
    QCOMPARE(values.value("listen_interface"), QVariant(QStringLiteral("127.0.0.1")));
    QCOMPARE(values.value("enabled_plugins"), QVariant(QVariantList()));
    QCOMPARE(values.value("proxy.type"), QVariant(qlonglong(3)));
    QCOMPARE(values.value("proxy.password"), QVariant(QStringLiteral("p\"{1")));
    QCOMPARE(values.value("proxy.username"), QVariant(QStringLiteral("u\u00e9")));
    QCOMPARE(values.value("upnp"), QVariant(false));
    QVERIFY(!values.contains("proxy"));
    // Output without any key-value line, such as a connection failure, gives an empty map.
    QVERIFY(DelugeSettingsCheck::readConsoleOutput("Failed to connect to 127.0.0.1:58846 with reason: refused\n").isEmpty());
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which suits this test since it shows no windows;
// the .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProgramClientConfigs)
#include "tst_programclientconfigs.moc"
