// The engine's pure helpers: magnet hashes, names of .torrent copies and their app.conf
// keys, the tracker filter and the session's settings.
#include "mvpcore/torrentclient/magnethash.h"
#include "mvpcore/torrentclient/torrentclient.h"
#include "mvpcore/torrentclient/torrentfilenames.h"
#include "mvpcore/torrentclient/torrentsessionsettings.h"
#include "mvpcore/torrentclient/trackerfilter.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert.hpp>
#include <libtorrent/magnet_uri.hpp>

#include <QTest>

using MvpCore::TorrentFileNames;

// Qt Test runs these private slots in the order they are declared. Each slot that has a _data
// partner runs once for every row that partner adds, and reads that row's columns by name.
class TestTorrentClientHelpers : public QObject
{
    Q_OBJECT

private slots:
    void magnetUriToHash_data();
    void magnetUriToHash();
    void fileKey_data();
    void fileKey();
    void safeFileName_data();
    void safeFileName();
    void plainFileName_data();
    void plainFileName();
    void trackerFilterKeepsOnlyHttp_data();
    void trackerFilterKeepsOnlyHttp();
    void trackerFilterOnMagnetKeepsTiers();
    void unusableTrackerReason_data();
    void unusableTrackerReason();
    void sessionSettings();
    void socketsBoundToALoopbackProxy_data();
    void socketsBoundToALoopbackProxy();
    void sessionSettingsCarryUtf8Credentials();
};

void TestTorrentClientHelpers::magnetUriToHash_data()
{
    // Each row pairs a link with the lowercase hex hash expected back. An empty expected string
    // means the helper must refuse the link.
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("hash");
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    // 20 bytes 0x00..0x13 in base32, and the same as hex.
    const QString base32 = QStringLiteral("AAAQEAYEAUDAOCAJBIFQYDIOB4IBCEQT");
    const QString base32Hex = QStringLiteral("000102030405060708090a0b0c0d0e0f10111213");
    // Upper-case hex is accepted, and the row expects the same lowercase text back as the
    // lowercase row does.
    QTest::newRow("hex lower") << "magnet:?xt=urn:btih:" + hex << hex;
    QTest::newRow("hex upper, more parameters") << "magnet:?xt=urn:btih:" + hex.toUpper() + "&dn=x&tr=http%3A%2F%2Fa"
                                                << hex;
    // A base32 hash must decode to exactly 20 bytes. The 32-character form in either case, and the
    // same form with trailing '=' padding, all give the same hex.
    QTest::newRow("base32, 32 characters") << "magnet:?xt=urn:btih:" + base32 << base32Hex;
    QTest::newRow("base32 lower case") << "magnet:?xt=urn:btih:" + base32.toLower() << base32Hex;
    QTest::newRow("base32 with padding") << "magnet:?xt=urn:btih:" + base32 + "========" << base32Hex;
    // Shorter base32 texts are refused rather than padded out. 24 characters carry 24 × 5 = 120
    // bits, which is 15 bytes, and 30 characters carry 150 bits; both are short of the 160 a hash
    // needs.
    QTest::newRow("base32, 24 characters: 15 bytes") << "magnet:?xt=urn:btih:" + base32.left(24) << QString();
    QTest::newRow("base32, 20 characters") << "magnet:?xt=urn:btih:" + base32.left(20) << QString();
    QTest::newRow("base32, 30 characters") << "magnet:?xt=urn:btih:" + base32.left(30) << QString();
    // Forty characters alone are not enough to pass as hex: one digit past 'f' fails, and so do 39
    // valid digits.
    QTest::newRow("40 characters beyond f") << "magnet:?xt=urn:btih:" + hex.left(39) + "g" << QString();
    QTest::newRow("39 hex digits") << "magnet:?xt=urn:btih:" + hex.left(39) << QString();
    // Only the btih namespace counts. Another urn, an empty string, or a text without the magnet
    // prefix all give an empty hash.
    QTest::newRow("no btih") << QStringLiteral("magnet:?xt=urn:sha1:") + hex << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("not a link") << QStringLiteral("urn:btih:") << QString();
}

void TestTorrentClientHelpers::magnetUriToHash()
{
    QFETCH(QString, uri);
    QFETCH(QString, hash);
    QCOMPARE(MvpCore::TorrentClient::magnetUriToHash(uri), hash);
}

void TestTorrentClientHelpers::fileKey_data()
{
    // Letters, digits and '-', '.', '_', '~' stay as they are. A blank becomes z20, '/' becomes
    // z2F and '%' becomes z25, that is 'z' followed by the byte in upper-case hex. A literal 'z'
    // is left unchanged.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::newRow("blank") << "My File.torrent" << "Myz20File.torrent";
    QTest::newRow("z stays") << "zebra z.torrent" << "zebraz20z.torrent";
    QTest::newRow("kept punctuation") << "a-b.c_d~e.torrent" << "a-b.c_d~e.torrent";
    QTest::newRow("slash and percent") << "a/b%c" << "az2Fbz25c";
    // Non-ASCII text is escaped byte by byte from its UTF-8 form. Each of the eight Cyrillic
    // letters takes two bytes, so the key holds sixteen z-escapes.
    QTest::newRow("UTF-8 bytes") << QStringLiteral("Загрузки") << "zD0z97zD0zB0zD0zB3zD1z80zD1z83zD0zB7zD0zBAzD0zB8";
    QTest::newRow("empty") << QString() << QString();
}

void TestTorrentClientHelpers::fileKey()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(TorrentFileNames::fileKey(name), key);
}

void TestTorrentClientHelpers::safeFileName_data()
{
    QTest::addColumn<QString>("torrentName");
    QTest::addColumn<QString>("fileName");
    // The hash passed to safeFileName names the copy when nothing usable is left of the torrent's
    // name.
    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    QTest::newRow("plain") << "Ubuntu ISO" << "Ubuntu ISO.torrent";
    // Slashes and backslashes become '_', and leading dots are then dropped. So "../../.bashrc"
    // turns into ".._.._.bashrc", and without its two leading dots, "_.._.bashrc".
    QTest::newRow("parent folder") << "../../.bashrc" << "_.._.bashrc.torrent";
    QTest::newRow("absolute") << "/etc/passwd" << "_etc_passwd.torrent";
    QTest::newRow("backslash") << "..\\..\\x" << "_.._x.torrent";
    // Each control character, DEL included, becomes one '_': the \x01, the newline and the \x7f
    // give the three underscores.
    QTest::newRow("control characters") << QStringLiteral("a\x01\nb\x7f") << "a__b_.torrent";
    QTest::newRow("hidden") << ".hidden" << "hidden.torrent";
    // A name made only of dots or only of blanks, or an empty one, falls back to the hash followed
    // by ".torrent".
    QTest::newRow("only dots") << ".." << hash + ".torrent";
    QTest::newRow("only blanks") << "   " << hash + ".torrent";
    QTest::newRow("empty") << QString() << hash + ".torrent";
    // Non-ASCII letters are kept as they are. The line separator, like the control characters, is
    // replaced by '_'.
    QTest::newRow("Cyrillic") << QStringLiteral("Загрузки") << QStringLiteral("Загрузки.torrent");
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a_b.torrent";
}

void TestTorrentClientHelpers::safeFileName()
{
    QFETCH(QString, torrentName);
    QFETCH(QString, fileName);
    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    QCOMPARE(TorrentFileNames::safeFileName(torrentName, hash), fileName);
    // Every expected result must also pass isPlainFileName, so the two helpers are held to agree
    // with each other.
    QVERIFY(TorrentFileNames::isPlainFileName(fileName));
}

void TestTorrentClientHelpers::plainFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain") << "a.torrent" << true;
    // A double dot inside a name is accepted. The rows refuse only a name that is exactly "." or
    // "..", an empty one, or one holding a slash or backslash.
    QTest::newRow("dot dot in the name") << "a..torrent" << true;
    QTest::newRow("slash") << "a/b.torrent" << false;
    QTest::newRow("backslash") << "a\\b.torrent" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("empty") << QString() << false;
}

void TestTorrentClientHelpers::plainFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(TorrentFileNames::isPlainFileName(name), plain);
}

void TestTorrentClientHelpers::trackerFilterKeepsOnlyHttp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("kept");
    // Only http and https trackers are kept, whatever the case of the scheme. udp, wss and a URL
    // with no scheme are refused.
    QTest::newRow("http") << "http://tracker.example/announce" << true;
    QTest::newRow("https") << "https://tracker.example/announce" << true;
    QTest::newRow("upper-case scheme") << "HTTP://tracker.example/announce" << true;
    QTest::newRow("udp") << "udp://tracker.example:80" << false;
    QTest::newRow("upper-case udp") << "UDP://tracker.example:80" << false;
    QTest::newRow("websocket") << "wss://tracker.example" << false;
    QTest::newRow("no scheme") << "tracker.example/announce" << false;
}

void TestTorrentClientHelpers::trackerFilterKeepsOnlyHttp()
{
    QFETCH(QString, url);
    QFETCH(bool, kept);
    QCOMPARE(MvpCore::TrackerFilter::isAllowed(url.toStdString()), kept);
}

void TestTorrentClientHelpers::trackerFilterOnMagnetKeepsTiers()
{
    lt::error_code error;
    // libtorrent's parse_magnet_uri percent-decodes each tr parameter into params.trackers, in the
    // order the parameters appear.
    lt::add_torrent_params params = lt::parse_magnet_uri(
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=x"
        "&tr=udp%3A%2F%2Fa.example%3A1&tr=http%3A%2F%2Fb.example%2Fannounce"
        "&tr=udp%3A%2F%2Fc.example%3A1&tr=https%3A%2F%2Fd.example%2Fannounce",
        error);
    QVERIFY(!error);
    // filter removes the refused trackers from params itself and returns them in their original
    // order. The two http(s) trackers move up to positions 0 and 1, and tracker_tiers shrinks with
    // them to one entry each.
    QCOMPARE(MvpCore::TrackerFilter::filter(params),
             (QStringList{"udp://a.example:1", "udp://c.example:1"}));
    QCOMPARE(params.trackers.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(params.trackers[0]), QStringLiteral("http://b.example/announce"));
    QCOMPARE(QString::fromStdString(params.trackers[1]), QStringLiteral("https://d.example/announce"));
    QCOMPARE(params.tracker_tiers.size(), std::size_t(2));
}

void TestTorrentClientHelpers::unusableTrackerReason_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    // The reason names the refused scheme in upper case whatever case the URL used. An empty URL,
    // or one with no scheme, gets the generic text.
    QTest::newRow("udp") << "udp://tracker.example:80/announce" << "Not used: UDP cannot pass the tunnel";
    QTest::newRow("upper-case udp") << "UDP://tracker.example:80" << "Not used: UDP cannot pass the tunnel";
    QTest::newRow("websocket") << "wss://tracker.example" << "Not used: WSS cannot pass the tunnel";
    QTest::newRow("no scheme") << "tracker.example/announce" << "Not used: not a tracker address";
    QTest::newRow("empty") << "" << "Not used: not a tracker address";
}

void TestTorrentClientHelpers::unusableTrackerReason()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    // Each row is first checked to be refused, so unusableReason is only asked about URLs the
    // filter drops.
    QVERIFY(!MvpCore::TrackerFilter::isAllowed(url.toStdString()));
    QCOMPARE(MvpCore::TrackerFilter::unusableReason(url), reason);
}

void TestTorrentClientHelpers::sessionSettings()
{
    // build must carry these values into the matching libtorrent proxy settings unchanged; the
    // checks below compare host and port against them.
    MvpCore::TorrentProxyEndpoint proxy;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = 26268;
    proxy.userName = QStringLiteral("user");
    proxy.password = QStringLiteral("secret");
    const lt::settings_pack pack = MvpCore::TorrentSessionSettings::build(proxy);
    using S = lt::settings_pack;
    QCOMPARE(QString::fromStdString(pack.get_str(S::peer_fingerprint)), QStringLiteral("-QV0G00-"));
    // Encryption is enabled in both directions, allowing plaintext or RC4 (pe_both) and preferring
    // RC4.
    QCOMPARE(pack.get_int(S::out_enc_policy), int(S::pe_enabled));
    QCOMPARE(pack.get_int(S::in_enc_policy), int(S::pe_enabled));
    QCOMPARE(pack.get_int(S::allowed_enc_level), int(S::pe_both));
    QVERIFY(pack.get_bool(S::prefer_rc4));
    QCOMPARE(pack.get_int(S::proxy_type), int(S::socks5_pw));
    QCOMPARE(QString::fromStdString(pack.get_str(S::proxy_hostname)), proxy.host);
    QCOMPARE(pack.get_int(S::proxy_port), 26268);
    QVERIFY(pack.get_bool(S::proxy_hostnames)); // no local name lookups
    // With peer and tracker connections both proxied, neither kind of connection is opened
    // straight to its remote end.
    QVERIFY(pack.get_bool(S::proxy_peer_connections));
    QVERIFY(pack.get_bool(S::proxy_tracker_connections));
    // Listening on loopback with port 0 lets the system choose a free port that is reachable only
    // from this machine.
    QCOMPARE(QString::fromStdString(pack.get_str(S::listen_interfaces)), QStringLiteral("127.0.0.1:0"));
    // A pause sends the trackers nothing.
    QCOMPARE(pack.get_int(S::stop_tracker_timeout), 0);
    // uTP runs over UDP, which the reason texts above say cannot pass the tunnel. It is off in
    // both directions, and DHT, local service discovery, UPnP and NAT-PMP are off as well.
    QVERIFY(!pack.get_bool(S::enable_outgoing_utp));
    QVERIFY(!pack.get_bool(S::enable_incoming_utp));
    QVERIFY(!pack.get_bool(S::enable_dht));
    QVERIFY(!pack.get_bool(S::enable_lsd));
    QVERIFY(!pack.get_bool(S::enable_upnp));
    QVERIFY(!pack.get_bool(S::enable_natpmp));
    // alert_mask is stored as a plain int. It is cast back through uint32 to the flag type so that
    // single categories can be tested.
    const auto mask = lt::alert_category_t(std::uint32_t(pack.get_int(S::alert_mask)));
    QVERIFY(mask & lt::alert_category::error);
    QVERIFY(mask & lt::alert_category::status);
}

void TestTorrentClientHelpers::socketsBoundToALoopbackProxy_data()
{
    // Each row gives the endpoint handed in (proxy, port) and what both builders must put into the
    // pack for it.
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("host");     // where the session's proxy is
    QTest::addColumn<int>("proxyPort");
    QTest::addColumn<QString>("outgoing"); // the address the engine's sockets are bound to
    QTest::addColumn<bool>("credentials");
    // A loopback host, IPv4 or IPv6, also becomes the outgoing interface. A non-loopback address
    // or a host name leaves outgoing_interfaces empty.
    QTest::newRow("the tunnel's local port") << "127.0.0.1" << 26268 << "127.0.0.1" << 26268 << "127.0.0.1" << true;
    QTest::newRow("another loopback address") << "127.0.0.3" << 1080 << "127.0.0.3" << 1080 << "127.0.0.3" << true;
    QTest::newRow("IPv6 loopback") << "::1" << 1080 << "::1" << 1080 << "::1" << true;
    QTest::newRow("a server's own proxy") << "198.19.2.2" << 1080 << "198.19.2.2" << 1080 << "" << true;
    QTest::newRow("a host name") << "localhost" << 1080 << "localhost" << 1080 << "" << true;
    // Nowhere to go (and every paused session): port 0 of loopback, where nothing listens.
    QTest::newRow("no host") << "" << 1080 << "127.0.0.1" << 0 << "127.0.0.1" << false;
    QTest::newRow("no port") << "198.19.2.2" << 0 << "127.0.0.1" << 0 << "127.0.0.1" << false;
}

// With the tunnel, nothing of the engine needs more than loopback: were the proxy setting
// lost, a direct connection could still not leave the machine.
void TestTorrentClientHelpers::socketsBoundToALoopbackProxy()
{
    QFETCH(QString, proxy);
    QFETCH(int, port);
    QFETCH(QString, host);
    QFETCH(int, proxyPort);
    QFETCH(QString, outgoing);
    QFETCH(bool, credentials);
    const MvpCore::TorrentProxyEndpoint endpoint{proxy, quint16(port), QStringLiteral("user"), QStringLiteral("secret")};
    // The pack from build and the one from proxySettings are checked against the same row, so they
    // must agree on every proxy field.
    for (const lt::settings_pack& pack : {MvpCore::TorrentSessionSettings::build(endpoint),
                                          MvpCore::TorrentSessionSettings::proxySettings(endpoint)}) {
        QCOMPARE(QString::fromStdString(pack.get_str(lt::settings_pack::outgoing_interfaces)), outgoing);
        QCOMPARE(QString::fromStdString(pack.get_str(lt::settings_pack::proxy_hostname)), host);
        QCOMPARE(pack.get_int(lt::settings_pack::proxy_port), proxyPort);
        QCOMPARE(pack.get_int(lt::settings_pack::proxy_type), int(lt::settings_pack::socks5_pw));
        // Credentials are present exactly when the endpoint has both a host and a port. proxy_type
        // stays socks5_pw even when they are dropped.
        QCOMPARE(pack.get_str(lt::settings_pack::proxy_username).empty(), !credentials);
        QCOMPARE(pack.get_str(lt::settings_pack::proxy_password).empty(), !credentials);
    }
}

void TestTorrentClientHelpers::sessionSettingsCarryUtf8Credentials()
{
    MvpCore::TorrentProxyEndpoint proxy;
    proxy.host = QStringLiteral("10.0.0.1");
    proxy.port = 1080;
    // libtorrent settings hold std::string, so the non-ASCII name and password must arrive as
    // their UTF-8 bytes. Comparing raw bytes catches any other conversion that would alter the
    // Cyrillic letters or the euro sign.
    proxy.userName = QStringLiteral("Пользователь");
    proxy.password = QStringLiteral("пароль€");
    const lt::settings_pack pack = MvpCore::TorrentSessionSettings::build(proxy);
    QCOMPARE(QByteArray::fromStdString(pack.get_str(lt::settings_pack::proxy_username)), proxy.userName.toUtf8());
    QCOMPARE(QByteArray::fromStdString(pack.get_str(lt::settings_pack::proxy_password)), proxy.password.toUtf8());
}

// QTEST_GUILESS_MAIN creates a QCoreApplication and runs the slots. The .moc include supplies the
// meta-object code for a QObject class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTorrentClientHelpers)
#include "tst_torrentclienthelpers.moc"
