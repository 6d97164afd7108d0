/*
 * Tests the torrent client config classes against bencoded settings files for the uTorrent,
 * BitTorrent and Vuze formats. Each test gets a fresh temporary directory from init() and writes
 * input there with put(). It builds a config through ClientCreator or directly, opens the file,
 * changes proxy, port, account or path settings and calls write. It then re-parses the file with
 * BencodeParser and compares keys, values or exact bytes. Data-driven rows pass the client type,
 * the content and the expected results through QFETCH. Failure cases check error(), the exact
 * errorString() and that the file on disk keeps its bytes.
 */
#include "support/files.h"
#include "support/nodacoverride.h"
#include "torrent/bencode/bencodeparser.h"
#include "torrent/bencode/bencodewriter.h"
#include "torrent/client/clientcreator.h"
#include "torrent/client/clienttype.h"
#include "torrent/client/utorrentconfig.h"
#include "torrent/client/vuzeconfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using Torrent::Bencode::BencodeParser;
using Torrent::Bencode::BencodeWriter;
using Torrent::Bencode::Dictionary;
using namespace Torrent::Client;

namespace {

using Fields = QList<QPair<QByteArray, QVariant>>;

// Loads a checked-in sample file from the data folder under the source directory that is fixed at
// build time.
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(CORVALIS_TEST_SOURCE_DIR "/data/") + name);
    // An unopenable or missing fixture yields an empty array, which callers either verify against
    // or notice through a later byte comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Thin wrappers so test bodies read and write files through the shared test support helpers.
QByteArray readAll(const QString& path)
{
    return TestSupport::readFile(path);
}

bool writeAll(const QString& path, const QByteArray& content)
{
    return TestSupport::writeFile(path, content);
}

// Parses bencoded content into its top-level dictionary.
Dictionary parsed(const QByteArray& content)
{
    BencodeParser parser;
    // On a parse failure it returns a one-entry dictionary with a sentinel key instead of an empty
    // one, so a broken file can't compare equal to an expected dictionary.
    return parser.parse(content) ? parser.dictionary() : Dictionary{{"<unparsable>", 1}};
}

// Produces the canonical encoding that serves as the reference for exact file-content comparisons.
QByteArray encode(const Dictionary& dictionary)
{
    bool ok = false;
    return BencodeWriter().makeContent(dictionary, &ok);
}

// Forces integer literals to qlonglong so the QVariant holds a LongLong, the type the parser
// yields for bencoded integers (vuzePorts checks that type directly); a plain int literal would
// give an Int variant.
qlonglong i(qlonglong v)
{
    return v;
}

} // namespace

// Registers the pair list with the meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Fields)

class TestClientConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tunnelSettings_data();
    void tunnelSettings();
    void setupFieldsInOrder();
    void readValues_data();
    void readValues();
    void openErrors_data();
    void openErrors();
    void missingFileOpen();
    void failedProxyTypeLeavesFile_data();
    void failedProxyTypeLeavesFile();
    void downloadPathBytes_data();
    void downloadPathBytes();
    void defaultProxyPortNotWritten_data();
    void defaultProxyPortNotWritten();
    void vuzePorts();
    void emptyPasswordRemovesCredentials();
    void writeErrors();
    void noWriteAfterFailedRead_data();
    void noWriteAfterFailedRead();
    void proxyTypeString_data();
    void proxyTypeString();

private:
    // Writes content into the per-test temporary directory and returns its path, or an empty
    // string if writing failed, after which the caller's open is expected to fail.
    QString put(const QByteArray& content, const QString& name = QStringLiteral("settings.dat"));

    // Recreated by init before every test function; replacing the previous directory removes it
    // with its files, so no test sees another test's files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestClientConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A temporary directory that could not be created aborts the test before any file is written.
    QVERIFY(m_dir->isValid());
}

QString TestClientConfig::put(const QByteArray& content, const QString& name)
{
    const QString path = m_dir->filePath(name);
    if (!writeAll(path, content))
        return QString();
    return path;
}

void TestClientConfig::tunnelSettings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<Fields>("changed");
    QTest::addColumn<QByteArrayList>("removed");

    // Expected uTorrent values after requesting SOCKS5 at the local address and port with an
    // account. proxy.type is stored as 2, which readValues shows is read back as Socks5. Text
    // written as plain literals becomes QString variants and is converted to bytes in the test
    // body; the address is given as bytes directly.
    const Fields uTorrentCommon{
        {"proxy.type", i(2)},           {"proxy.proxy", QByteArray("127.0.0.1")},
        {"proxy.port", i(26268)},       {"proxy.auth", i(1)},
        {"proxy.username", "alice"},    {"proxy.password", "s3cret"},
        {"proxy.resolve", i(1)},        {"proxy.p2p", i(1)},
        {"no_local_dns", i(1)},         {"private_ip", i(1)},
        {"only_proxied_conns", i(1)},   {"bt.transp_disposition", i(21)},
        {"dht", i(1)},                  {"dht_per_torrent", i(0)},
        {"lsd", i(1)},                  {"pex", i(1)},
        {"use_udp_trackers", i(1)},     {"encryption_mode", i(2)},
        {"net.max_halfopen", i(10)},
    };
    QTest::newRow("uTorrent") << int(UTorrentClient) << "utorrent-settings.dat" << uTorrentCommon
                              << QByteArrayList{"rand_port_on_start", "autostart"};
    // BitTorrent expects the same changed fields as uTorrent but also loses both
    // download-directory keys from its fixture.
    QTest::newRow("BitTorrent") << int(BitTorrentClient) << "bittorrent-settings.dat" << uTorrentCommon
                                << QByteArrayList{"rand_port_on_start", "autostart", "dir_active_download_flag",
                                                  "dir_active_download"};
    // Expected Vuze values; unlike the listen ports and switches, which are integers, the proxy
    // port is stored as text.
    const Fields vuze{
        {"TCP.Listen.Port", i(6881)},
        {"UDP.Listen.Port", i(6881)},
        {"UDP.NonData.Listen.Port", i(6881)},
        {"Proxy.Data.SOCKS.version", "V5"},
        {"Proxy.Host", "127.0.0.1"},
        {"Proxy.Port", "26268"},
        {"Proxy.Username", "alice"},
        {"Proxy.Password", "s3cret"},
        {"User Mode", i(2)},
        {"Enable.Proxy", i(1)},
        {"Enable.SOCKS", i(1)},
        {"Proxy.Data.Enable", i(1)},
        {"Proxy.Data.SOCKS.inform", i(1)},
        {"Proxy.Data.Same", i(1)},
        {"Peer Source Selection Default.DHT", i(1)},
        {"Peer Source Selection Default.Plugin", i(0)},
        {"Peer Source Selection Default.PeerExchange", i(1)},
        {"Sharing Permit DHT", i(0)},
        {"Server Enable UDP", i(1)},
        {"Plugin.DHT.dht.enabled", i(0)},
        {"Tracker Port UDP Enable", i(1)},
        {"peercontrol.prefer.udp", i(0)},
        {"network.transport.encrypted.require", i(1)},
        {"network.transport.encrypted.min_level", "Plain"},
        {"network.transport.encrypted.fallback.incoming", i(1)},
        {"network.transport.encrypted.fallback.outgoing", i(0)},
    };
    // "Start On Login" appears among Vuze's setup fields, yet it is expected to be absent after
    // writing.
    QTest::newRow("Vuze") << int(VuzeClient) << "azureus.config" << vuze << QByteArrayList{"Start On Login"};
}

// A realistic file of each format, given the tunnel's proxy and the account: every handled
// key ends as expected, every other key (nested lists and dictionaries, binary values)
// passes through unchanged.
void TestClientConfig::tunnelSettings()
{
    // For example, the uTorrent row ends with proxy.port 26268 and without rand_port_on_start.
    QFETCH(int, type);
    QFETCH(QString, fixtureName);
    QFETCH(Fields, changed);
    QFETCH(QByteArrayList, removed);

    // An empty array means the fixture could not be loaded, which would make every later
    // comparison meaningless.
    const QByteArray original = fixture(fixtureName);
    QVERIFY(!original.isEmpty());
    const QString path = put(original, fixtureName);
    // The factory maps the integer client type to the matching config class; a null result fails
    // the test.
    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    QVERIFY(config);
    QVERIFY2(config->open(path), qPrintable(config->errorString()));
    config->setProxyType(ClientConfig::Socks5);
    config->setProxyAddress("127.0.0.1");
    config->setProxyPort(26268);
    config->setAccount(QStringLiteral("alice"), QStringLiteral("s3cret"));
    // The error text is printed if write fails, and error() must also read zero after a successful
    // write.
    QVERIFY2(config->write(true), qPrintable(config->errorString()));
    QCOMPARE(config->error(), 0);

    // Expected result: the original dictionary with handled keys overwritten or added and removed
    // keys dropped, so every unhandled key must survive unchanged.
    Dictionary expected = parsed(original);
    for (const auto& field : changed) {
        // QString literals in the rows stand for bencoded strings, which the parser returns as
        // QByteArray; converting them here lets the expected dictionary encode to the same bytes
        // as the parsed file.
        const QVariant value = field.second.typeId() == QMetaType::QString ? QVariant(field.second.toByteArray())
                                                                           : field.second;
        expected.insert(field.first, value);
    }
    for (const QByteArray& key : removed)
        expected.remove(key);

    const Dictionary actual = parsed(readAll(path));
    // Key sets must match exactly, so the writer may neither add stray keys nor lose unhandled
    // ones.
    QCOMPARE(actual.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // Values are compared by their bencoded bytes, which compares nested lists, dictionaries
        // and binary strings as a whole and lets the failure message show both encodings.
        const QByteArray want = BencodeWriter().makeElementData(it.value(), nullptr);
        const QByteArray got = BencodeWriter().makeElementData(actual.value(it.key()), nullptr);
        QVERIFY2(got == want, qPrintable(QString::fromLatin1(it.key() + ": " + got + " != " + want)));
    }
    // Repeats part of the key comparison, but names the offending key when a removal is missed.
    for (const QByteArray& key : removed)
        QVERIFY2(!actual.contains(key), key.constData());
    // The file is canonical bencode of exactly these entries.
    QCOMPARE(readAll(path), encode(expected));

    // A second write without a new open writes the same working copy again.
    QVERIFY(config->write(false));
    QCOMPARE(readAll(path), encode(expected));
}

void TestClientConfig::setupFieldsInOrder()
{
    QByteArrayList uKeys;
    // Locks the exact membership and order of each class's SetupFields table; adding, removing or
    // reordering a field must update these lists.
    for (const auto& field : UTorrentConfig::SetupFields)
        uKeys << field.first;
    QCOMPARE(uKeys, (QByteArrayList{"proxy.p2p", "proxy.resolve", "no_local_dns", "private_ip", "only_proxied_conns",
                                    "rand_port_on_start", "bt.transp_disposition", "autostart", "dht",
                                    "dht_per_torrent", "lsd", "pex", "use_udp_trackers", "encryption_mode",
                                    "net.max_halfopen"}));
    QByteArrayList vKeys;
    for (const auto& field : VuzeConfig::SetupFields)
        vKeys << field.first;
    // Vuze's table includes "Start On Login", which tunnelSettings expects to be missing after a
    // write.
    QCOMPARE(vKeys, (QByteArrayList{"User Mode", "Enable.Proxy", "Enable.SOCKS", "Proxy.Data.Enable",
                                    "Proxy.Data.SOCKS.inform", "Proxy.Data.Same", "Start On Login",
                                    "Peer Source Selection Default.DHT", "Peer Source Selection Default.Plugin",
                                    "Peer Source Selection Default.PeerExchange", "Sharing Permit DHT",
                                    "Server Enable UDP", "Plugin.DHT.dht.enabled", "Tracker Port UDP Enable",
                                    "peercontrol.prefer.udp", "network.transport.encrypted.require",
                                    "network.transport.encrypted.min_level",
                                    "network.transport.encrypted.fallback.incoming",
                                    "network.transport.encrypted.fallback.outgoing"}));
}

void TestClientConfig::readValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("listenPort");
    QTest::addColumn<int>("proxyType");
    QTest::addColumn<QByteArray>("proxyAddress");
    QTest::addColumn<int>("proxyPort");
    QTest::addColumn<QString>("downloadPath");

    const int u = UTorrentClient;
    const int v = VuzeClient;
    // Missing keys fall back to defaults: uTorrent reports proxy type 1 ("Proxy disabled" in
    // proxyTypeString), an empty address, port 8080 and an empty path.
    QTest::newRow("u minimal") << u << QByteArray("d9:bind_porti1ee") << 1 << 1 << QByteArray() << 8080
                               << "";
    // uTorrent's numeric proxy.type maps onto the shared values: 1 to 2 (Socks4), 2 to 4 (Socks5),
    // 3 to 6 (HTTPS) and 4 to 5 (HTTP).
    QTest::newRow("u socks4") << u << QByteArray("d9:bind_porti2e10:proxy.typei1ee") << 2 << 2 << QByteArray()
                              << 8080 << "";
    QTest::newRow("u socks5") << u << QByteArray("d9:bind_porti2e10:proxy.typei2ee") << 2 << 4 << QByteArray()
                              << 8080 << "";
    QTest::newRow("u https") << u << QByteArray("d9:bind_porti2e10:proxy.typei3ee") << 2 << 6 << QByteArray()
                             << 8080 << "";
    QTest::newRow("u http") << u << QByteArray("d9:bind_porti2e10:proxy.typei4ee") << 2 << 5 << QByteArray() << 8080
                            << "";
    QTest::newRow("u proxy")
        << u << QByteArray("d9:bind_porti3e10:proxy.porti1080e11:proxy.proxy3:h.ie") << 3 << 1 << QByteArray("h.i")
        << 1080 << "";
    // With the flag at 1 the directory is read. The lone byte 0xE9 is not valid UTF-8, and the
    // expected text is that byte taken as Latin-1, "/aéz".
    QTest::newRow("u path flag 1")
        << u << QByteArray("d19:dir_active_download4:/a\xe9z24:dir_active_download_flagi1e9:bind_porti4ee") << 4 << 1
        << QByteArray() << 8080 << QString::fromLatin1("/a\xe9z");
    // Valid UTF-8 decodes as UTF-8: eight bytes become the five characters "/Tél€", where é is two
    // bytes and € three.
    QTest::newRow("u path UTF-8")
        << u << QByteArray("d19:dir_active_download8:/T\xc3\xa9l\xe2\x82\xac" "24:dir_active_download_flagi1e9:bind_porti4ee")
        << 4 << 1 << QByteArray() << 8080 << QStringLiteral("/T\u00e9l\u20ac");
    // Flag 0 hides the stored directory: downloadPath is empty even though a path is present.
    QTest::newRow("u path flag 0")
        << u << QByteArray("d19:dir_active_download2:/a24:dir_active_download_flagi0e9:bind_porti4ee") << 4 << 1
        << QByteArray() << 8080 << "";
    // Vuze's default proxy port is -1 when the key is absent, rather than uTorrent's 8080.
    QTest::newRow("v minimal") << v << QByteArray("d15:TCP.Listen.Porti7ee") << 7 << 1 << QByteArray() << -1 << "";
    // Vuze names the SOCKS version as text: V4a maps to 3 (Socks4a), and a textual Proxy.Port
    // "1080" is converted to the integer 1080.
    QTest::newRow("v V4a text port")
        << v << QByteArray("d15:TCP.Listen.Porti7e24:Proxy.Data.SOCKS.version3:V4a10:Proxy.Port4:108010:Proxy.Host1:xe")
        << 7 << 3 << QByteArray("x") << 1080 << "";
    // An integer Proxy.Port is accepted too. V5 maps to 4 (Socks5), and "Default save path"
    // supplies the download path without any flag.
    QTest::newRow("v V5 integer port")
        << v << QByteArray("d15:TCP.Listen.Porti7e24:Proxy.Data.SOCKS.version2:V510:Proxy.Porti99e17:Default save path2:/de")
        << 7 << 4 << QByteArray() << 99 << "/d";
    QTest::newRow("v path UTF-8")
        << v << QByteArray("d15:TCP.Listen.Porti7e17:Default save path8:/T\xc3\xa9l\xe2\x82\xac" "e") << 7 << 1
        << QByteArray() << -1 << QStringLiteral("/T\u00e9l\u20ac");
}

void TestClientConfig::readValues()
{
    QFETCH(int, type);
    QFETCH(QByteArray, content);
    QFETCH(int, listenPort);
    QFETCH(int, proxyType);
    QFETCH(QByteArray, proxyAddress);
    QFETCH(int, proxyPort);
    QFETCH(QString, downloadPath);

    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    // put() writes the row content to the default file name in this test's directory.
    QVERIFY2(config->open(put(content)), qPrintable(config->errorString()));
    QCOMPARE(config->listenPort(), listenPort);
    QCOMPARE(config->proxyType(), proxyType);
    QCOMPARE(config->proxyAddress(), proxyAddress);
    QCOMPARE(config->proxyPort(), proxyPort);
    QCOMPARE(config->downloadPath(), downloadPath);
    // A successful open leaves the error code at zero.
    QCOMPARE(config->error(), 0);
}

void TestClientConfig::openErrors_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    const int u = UTorrentClient;
    const int b = BitTorrentClient;
    const int v = VuzeClient;
    // Missing or non-integer values give error 4 with a message naming the field; uTorrent and
    // BitTorrent share the same text.
    QTest::newRow("u no bind port") << u << QByteArray("d3:fooi1ee") << 4
                                    << "\"Bind port\" value is null; try to restart uTorrent/BitTorrent";
    QTest::newRow("b no bind port") << b << QByteArray("de") << 4
                                    << "\"Bind port\" value is null; try to restart uTorrent/BitTorrent";
    QTest::newRow("u bind port text") << u << QByteArray("d9:bind_port2:12e") << 4
                                      << "Failed converting \"bind port\" value from variant to int";
    QTest::newRow("u proxy type text") << u << QByteArray("d9:bind_porti1e10:proxy.type1:2e") << 4
                                       << "Failed converting \"proxy type\" value from variant to int";
    // Type numbers outside those read in readValues, here 0 and 5, are rejected by number.
    QTest::newRow("u proxy type 0") << u << QByteArray("d9:bind_porti1e10:proxy.typei0ee") << 4
                                    << "Proxy type number 0 is not supported";
    QTest::newRow("u proxy type 5") << u << QByteArray("d9:bind_porti1e10:proxy.typei5ee") << 4
                                    << "Proxy type number 5 is not supported";
    QTest::newRow("u proxy port text") << u << QByteArray("d9:bind_porti1e10:proxy.port4:8080e") << 4
                                       << "Failed converting \"proxy port\" value from variant to int";
    QTest::newRow("u download flag text")
        << u << QByteArray("d9:bind_porti1e24:dir_active_download_flag1:1e") << 4
        << "Failed converting \"download flag\" value from variant to int";
    // Vuze requires TCP.Listen.Port; a UDP port alone does not satisfy it.
    QTest::newRow("v no tcp port") << v << QByteArray("d15:UDP.Listen.Porti1ee") << 4 << "\"TCP listen port\" value is null";
    QTest::newRow("v tcp port text") << v << QByteArray("d15:TCP.Listen.Port1:1e") << 4
                                     << "Failed converting \"TCP listen port\" value from variant to int";
    QTest::newRow("v unknown socks") << v << QByteArray("d15:TCP.Listen.Porti1e24:Proxy.Data.SOCKS.version2:V6e")
                                     << 4 << "Unknown proxy type V6";
    QTest::newRow("v proxy port text") << v << QByteArray("d15:TCP.Listen.Porti1e10:Proxy.Port3:abce") << 4
                                       << "Failed converting \"proxy port\" value from variant to int";
    // A list where the port should be fails the same way as unconvertible text.
    QTest::newRow("v proxy port list") << v << QByteArray("d15:TCP.Listen.Porti1e10:Proxy.Portlee") << 4
                                       << "Failed converting \"proxy port\" value from variant to int";
    // Parse failures give error 2. The quoted detail is empty for "garbage" but gives the failing
    // position for broken input: in "d1:ai5xe", index 6 is the 'x' where the integer's closing 'e'
    // should be.
    QTest::newRow("not bencode") << u << QByteArray("garbage") << 2 << "Error when parsing file: \"\"";
    QTest::newRow("broken bencode") << v << QByteArray("d1:ai5xe") << 2
                                    << "Error when parsing file: \"error at index 6\"";
    // An empty file is caught before parsing, with QFile's own error text appended.
    QTest::newRow("empty file") << u << QByteArray() << 2
                                << "Error when reading file: empty content. QFile error: Unknown error";
}

void TestClientConfig::openErrors()
{
    QFETCH(int, type);
    QFETCH(QByteArray, content);
    QFETCH(int, error);
    QFETCH(QString, message);

    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    // open must fail, and both the code and the message must match the row exactly.
    QVERIFY(!config->open(put(content)));
    QCOMPARE(config->error(), error);
    QCOMPARE(config->errorString(), message);
}

void TestClientConfig::missingFileOpen()
{
    const QString path = m_dir->filePath(QStringLiteral("none.dat"));
    // A missing file is not an error: open returns false with code 0 and an empty message and only
    // logs this warning. ignoreMessage requires the warning to be emitted with exactly this text.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Torrent client config file doesn't exist; \"%1\"; try to start and "
                                                   "then close torrent client manually to create initialconfig")
                                        .arg(path)));
    UTorrentConfig config;
    QVERIFY(!config.open(path));
    QCOMPARE(config.error(), 0);
    QVERIFY(config.errorString().isEmpty());
}

void TestClientConfig::failedProxyTypeLeavesFile_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<int>("proxyType");

    // Proxy types each writer can't store: uTorrent rejects Socks4a (3) and the out-of-range 7,
    // while Vuze rejects disabled (1) and HTTP (5).
    QTest::newRow("uTorrent socks4a") << int(UTorrentClient) << "utorrent-settings.dat" << 3;
    QTest::newRow("BitTorrent socks4a") << int(BitTorrentClient) << "bittorrent-settings.dat" << 3;
    QTest::newRow("uTorrent 7") << int(UTorrentClient) << "utorrent-settings.dat" << 7;
    QTest::newRow("Vuze disabled") << int(VuzeClient) << "azureus.config" << 1;
    QTest::newRow("Vuze http") << int(VuzeClient) << "azureus.config" << 5;
}

void TestClientConfig::failedProxyTypeLeavesFile()
{
    QFETCH(int, type);
    QFETCH(QString, fixtureName);
    QFETCH(int, proxyType);

    const QByteArray original = fixture(fixtureName);
    const QString path = put(original, fixtureName);
    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    QVERIFY(config->open(path));
    config->setProxyType(proxyType);
    // write must fail with error 3 and a message naming the rejected number.
    QVERIFY(!config->write(true));
    QCOMPARE(config->error(), 3);
    QCOMPARE(config->errorString(), QStringLiteral("Error setting proxy type: unknown type value %1").arg(proxyType));
    // The on-disk bytes equal the fixture, so a rejected type leaves the file untouched.
    QCOMPARE(readAll(path), original);
}

void TestClientConfig::downloadPathBytes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("newPath"); // null: the path read is kept
    QTest::addColumn<QByteArray>("written");

    const int u = UTorrentClient;
    const int v = VuzeClient;
    // Both files store the path bytes "/a", 0xE9, "z", which are not UTF-8, so the text read is
    // their Latin-1 reading.
    const QByteArray uFile("d9:bind_porti1e24:dir_active_download_flagi1e19:dir_active_download4:/a\xe9z" "e");
    const QByteArray vFile("d15:TCP.Listen.Porti1e24:Proxy.Data.SOCKS.version2:V517:Default save path4:/a\xe9z" "e");
    // é becomes C3 A9 and € becomes E2 82 AC in the expected UTF-8 bytes.
    const QString nonAscii = QStringLiteral("/home/robin/T\u00e9l\u00e9chargements/\u20ac");
    const QByteArray nonAsciiUtf8("/home/robin/T\xc3\xa9l\xc3\xa9" "chargements/\xe2\x82\xac");
    QTest::newRow("uTorrent non-ASCII") << u << uFile << nonAscii << nonAsciiUtf8;
    QTest::newRow("Vuze non-ASCII") << v << vFile << nonAscii << nonAsciiUtf8;
    QTest::newRow("uTorrent ASCII") << u << uFile << "/home/robin/Downloads" << QByteArray("/home/robin/Downloads");
    QTest::newRow("Vuze ASCII") << v << vFile << "/home/robin/Downloads" << QByteArray("/home/robin/Downloads");
    // Bytes that are not UTF-8 survive a read and a write as long as nobody changes them.
    QTest::newRow("uTorrent kept") << u << uFile << QString() << QByteArray("/a\xe9z");
    QTest::newRow("Vuze kept") << v << vFile << QString() << QByteArray("/a\xe9z");
    // Setting the exact text that was read counts as no change: the original byte E9 is written
    // back, not its UTF-8 form C3 A9.
    QTest::newRow("uTorrent set to the same text") << u << uFile << QString::fromLatin1("/a\xe9z")
                                                   << QByteArray("/a\xe9z");
}

// Paths go into the files as UTF-8, the encoding of the credentials beside them.
void TestClientConfig::downloadPathBytes()
{
    QFETCH(int, type);
    QFETCH(QByteArray, content);
    QFETCH(QString, newPath);
    QFETCH(QByteArray, written);

    const QString path = put(content);
    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    QVERIFY2(config->open(path), qPrintable(config->errorString()));
    QCOMPARE(config->downloadPath(), QString::fromLatin1("/a\xe9z"));
    // Both writers accept SOCKS5, while failedProxyTypeLeavesFile shows that Vuze refuses to write
    // with the proxy disabled.
    config->setProxyType(ClientConfig::Socks5);
    if (!newPath.isNull())
        config->setDownloadPath(newPath);
    QVERIFY2(config->write(true), qPrintable(config->errorString()));
    // The path is kept under a different key in each format.
    const QByteArray key = type == VuzeClient ? "Default save path" : "dir_active_download";
    QCOMPARE(parsed(readAll(path)).value(key).toByteArray(), written);
    // Read back, the text is the one that was set.
    const std::unique_ptr<ClientConfig> again = ClientCreator::createClientConfig(type);
    QVERIFY(again->open(path));
    // A fresh config reading the file must return the text that was set, or, for a null newPath,
    // the original Latin-1 text.
    QCOMPARE(again->downloadPath(), newPath.isNull() ? QString::fromLatin1("/a\xe9z") : newPath);
}

void TestClientConfig::defaultProxyPortNotWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port");
    // -2 marks rows that leave the port alone. With no proxy.type key the type reads as disabled,
    // and whatever port is in the file or set, including 8080 and a negative one, the write leaves
    // neither proxy.port nor proxy.type.
    QTest::newRow("8080 in file") << QByteArray("d9:bind_porti1e10:proxy.porti8080ee") << -2;
    QTest::newRow("none in file") << QByteArray("d9:bind_porti1ee") << -2;
    QTest::newRow("set 8080") << QByteArray("d9:bind_porti1e10:proxy.porti1080ee") << 8080;
    QTest::newRow("set negative") << QByteArray("d9:bind_porti1e10:proxy.porti1080ee") << -1;
}

void TestClientConfig::defaultProxyPortNotWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(int, port);
    const QString path = put(content);
    UTorrentConfig config;
    QVERIFY(config.open(path));
    if (port != -2)
        config.setProxyPort(port);
    QVERIFY(config.write(false));
    const Dictionary written = parsed(readAll(path));
    QVERIFY(!written.contains("proxy.port"));
    QVERIFY(!written.contains("proxy.type"));
    // The listen port survives with its original value 1, which shows the write itself went
    // through.
    QCOMPARE(written.value("bind_port").toLongLong(), 1LL);
}

void TestClientConfig::vuzePorts()
{
    // A Vuze file with a TCP port, a non-data UDP port and SOCKS version V4, and no account.
    const QString path = put("d15:TCP.Listen.Porti1e23:UDP.NonData.Listen.Porti9e24:Proxy.Data.SOCKS.version2:V4e");
    VuzeConfig config;
    QVERIFY(config.open(path));
    // One listen port fans out to all three listen keys, each written as an integer, while the
    // proxy port is written as the bencoded string "1080".
    config.setListenPort(6881);
    config.setProxyPort(1080);
    QVERIFY(config.write(true));
    Dictionary written = parsed(readAll(path));
    for (const QByteArray key : {"TCP.Listen.Port", "UDP.Listen.Port", "UDP.NonData.Listen.Port"}) {
        QCOMPARE(written.value(key).typeId(), int(QMetaType::LongLong));
        QCOMPARE(written.value(key).toLongLong(), 6881LL);
    }
    QCOMPARE(written.value("Proxy.Port").typeId(), int(QMetaType::QByteArray));
    QCOMPARE(written.value("Proxy.Port").toByteArray(), QByteArray("1080"));
    // With no type set, the V4 read from the file is written back, and without setAccount no
    // username is added.
    QCOMPARE(written.value("Proxy.Data.SOCKS.version").toByteArray(), QByteArray("V4"));
    QVERIFY(!written.contains("Proxy.Username"));

    // -1 clears the ports: all four port keys are removed instead of being written as -1.
    config.setListenPort(-1);
    config.setProxyPort(-1);
    QVERIFY(config.write(true));
    written = parsed(readAll(path));
    for (const QByteArray key : {"TCP.Listen.Port", "UDP.Listen.Port", "UDP.NonData.Listen.Port", "Proxy.Port"})
        QVERIFY2(!written.contains(key), key.constData());
}

void TestClientConfig::emptyPasswordRemovesCredentials()
{
    const QByteArray original = fixture(QStringLiteral("utorrent-settings.dat"));
    const QString path = put(original);
    UTorrentConfig config;
    QVERIFY(config.open(path));
    // A null password drops all three credential keys even though a username is given, while setup
    // fields such as proxy.resolve are still written.
    config.setAccount(QStringLiteral("alice"), QString());
    QVERIFY(config.write(true));
    const Dictionary written = parsed(readAll(path));
    // Confirms that the fixture had a username, so its absence afterwards comes from the write.
    QVERIFY(parsed(original).contains("proxy.username"));
    QVERIFY(!written.contains("proxy.auth"));
    QVERIFY(!written.contains("proxy.username"));
    QVERIFY(!written.contains("proxy.password"));
    QCOMPARE(written.value("proxy.resolve").toLongLong(), 1LL);
}

void TestClientConfig::writeErrors()
{
    // The file's folder is deleted between open and write, so write can't reopen the file and
    // reports error 3.
    const QString folder = m_dir->filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/settings.dat");
    QVERIFY(writeAll(path, "d9:bind_porti1ee"));
    UTorrentConfig config;
    QVERIFY(config.open(path));
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(!config.write(true));
    QCOMPARE(config.error(), 3);
    QVERIFY2(config.errorString().startsWith(
                 QStringLiteral("Error open file in write mode: \"%1\"; QFile error: ").arg(path)),
             qPrintable(config.errorString()));
    // The size check requires a non-empty QFile error text after the fixed prefix and path.
    QVERIFY(config.errorString().size() > QStringLiteral("Error open file in write mode: \"\"; QFile error: ").size() + path.size());
    QVERIFY(!config.errorString().contains(QStringLiteral("s3cret")));
}

void TestClientConfig::noWriteAfterFailedRead_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("unreadable");
    // Rows: valid files made unreadable by permissions, and a file that fails to parse at index
    // 23, the 'x' where the final integer's 'e' should be.
    QTest::newRow("uTorrent unreadable") << int(UTorrentClient) << QByteArray("d9:bind_porti2e4:keepi1ee") << true;
    QTest::newRow("Vuze unreadable") << int(VuzeClient) << QByteArray("d15:TCP.Listen.Porti2e4:keepi1ee") << true;
    QTest::newRow("uTorrent unparsable") << int(UTorrentClient) << QByteArray("d9:bind_porti2e4:keepi1x") << false;
}

// A file that could not be read is never replaced by a working copy that holds none of it.
void TestClientConfig::noWriteAfterFailedRead()
{
    QFETCH(int, type);
    QFETCH(QByteArray, content);
    QFETCH(bool, unreadable);

    // A first, valid open fills the working copy with fixture content plus SOCKS5 and an account,
    // so a write after the failed open would have content to put into the wrong file.
    const QString first = put(fixture(type == VuzeClient ? QStringLiteral("azureus.config")
                                                         : QStringLiteral("utorrent-settings.dat")),
                              QStringLiteral("first"));
    const QString second = put(content, QStringLiteral("second"));
    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    QVERIFY(config->open(first));
    config->setProxyType(ClientConfig::Socks5);
    config->setAccount(QStringLiteral("alice"), QStringLiteral("s3cret"));

    bool opened = true;
    if (unreadable) {
        // Owner write-only permission makes the file unreadable for the owner; when running as
        // root, the next check demands that the guard be valid.
        QVERIFY(QFile::setPermissions(second, QFileDevice::WriteOwner));
        TestSupport::NoDacOverride guard;
        QVERIFY(guard.isValid() || ::geteuid() != 0);
        opened = config->open(second);
    } else {
        opened = config->open(second);
    }
    // Permissions are restored before any check can abort the test, so readAll below can read the
    // file and the temporary directory can remove it.
    QFile::setPermissions(second, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(!opened);
    // The unreadable case reports an open failure naming the path, and the broken case reports the
    // parse position.
    QCOMPARE(config->error(), 2);
    QCOMPARE(config->errorString(), unreadable ? QStringLiteral("Error when opening file: \"%1\"").arg(second)
                                               : QStringLiteral("Error when parsing file: \"error at index 23\""));

    // After the failed open, write refuses with error 3 and names the second path, and the second
    // file keeps its exact bytes.
    QVERIFY(!config->write(true));
    QCOMPARE(config->error(), 3);
    QCOMPARE(config->errorString(), QStringLiteral("No settings read from \"%1\" to write back").arg(second));
    QCOMPARE(readAll(second), content);
}

void TestClientConfig::proxyTypeString_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    // proxyTypeString gives a name for 0 through 6, and 7 and 99 both yield "Unknown proxy type".
    QTest::newRow("0") << 0 << "Undefined proxy type";
    QTest::newRow("1") << 1 << "Proxy disabled";
    QTest::newRow("2") << 2 << "Socks4";
    QTest::newRow("3") << 3 << "Socks4a";
    QTest::newRow("4") << 4 << "Socks5";
    QTest::newRow("5") << 5 << "HTTP";
    QTest::newRow("6") << 6 << "HTTPS";
    QTest::newRow("7") << 7 << "Unknown proxy type";
    QTest::newRow("99") << 99 << "Unknown proxy type";
}

void TestClientConfig::proxyTypeString()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    VuzeConfig config;
    // No file is opened: the text comes from the type set here, even for values no file format
    // accepts.
    config.setProxyType(type);
    QCOMPARE(config.proxyTypeString(), text);
}

// Generates main with a non-GUI application object, so the tests run without a display.
QTEST_GUILESS_MAIN(TestClientConfig)
#include "tst_clientconfig.moc"
