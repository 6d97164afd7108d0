// The service requests as built, and the reading of replies, hostile ones included; no network.
#include "core/serviceapi.h"
#include "core/servicetls.h"

#include "support/files.h"
#include "support/sshkeytext.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using Core::ServiceApi;
using Core::UserSettings;

namespace {

// Every request and page test builds on this origin, so the expected addresses all start with it
// and its explicit port.
const QUrl base(QStringLiteral("https://service.test:8443"));

// "address|port|proxy port|max sessions|name" of each record.
QStringList describe(const QList<UserSettings::Server>& servers)
{
    QStringList lines;
    // The name is the one stored under the C locale, and a missing one gives an empty field. A
    // refused address prints as an empty first field, as in "|22|1080|5|a".
    for (const UserSettings::Server& server : servers)
        lines << QStringLiteral("%1|%2|%3|%4|%5").arg(server.address.toString()).arg(server.port)
                     .arg(server.proxyPort).arg(server.maxSessions).arg(server.names.value(QLocale::C));
    return lines;
}

// "type|status|creation|next payment|cancellation" of each record.
QStringList describe(const QList<UserSettings::Subscription>& subscriptions)
{
    QStringList lines;
    // The three dates go through one multi-argument arg() call, so each date is inserted as it is
    // and a percent sign in it is not read as another placeholder.
    for (const UserSettings::Subscription& s : subscriptions)
        lines << QStringLiteral("%1|%2|%3|%4|%5").arg(s.type).arg(s.status)
                     .arg(s.creationDate, s.nextPaymentDate, s.cancellationDate);
    return lines;
}

QByteArray deepNesting(int depth)
{
    // Depth 2 gives "<r><a><a>x</a></a></r>": the innermost element sits depth + 1 levels down,
    // and "x" is the only text.
    return "<r>" + QByteArray("<a>").repeated(depth) + "x" + QByteArray("</a>").repeated(depth) + "</r>";
}

QByteArray md5(const QByteArray& text)
{
    // Lowercase hex of the MD5 digest, the form the expected request bodies carry for a digested
    // password.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

} // namespace

class TestServiceApi : public QObject
{
    Q_OBJECT

private slots:
    void serversRequestIsAVerifiedGet();
    void accountRequest_data();
    void accountRequest();
    void loginFormRequestDigestsThePassword();
    void keyRefreshRequest();
    void supportRequestEncodesEveryValue_data();
    void supportRequestEncodesEveryValue();
    void pageAddresses();
    void tlsTrustsTheServiceCaBesideTheSystemCas();
    void tlsWithoutAUsableServiceCa_data();
    void tlsWithoutAUsableServiceCa();
    void readServers_data();
    void readServers();
    void publishedIdentity_data();
    void publishedIdentity();
    void readLogin_data();
    void readLogin();
    void readKeyRefresh_data();
    void readKeyRefresh();
    void subscriptionRecordsForTheSettings();

private:
    // An empty temporary directory, so the APIs built on it find no service CA file and use the
    // default trust list, as the "no file" case of tlsWithoutAUsableServiceCa shows.
    QTemporaryDir m_config;
};

void TestServiceApi::serversRequestIsAVerifiedGet()
{
    const ServiceApi api(base, m_config.path());
    const ServiceApi::Request request = api.serversRequest();
    QCOMPARE(request.request.url(), QUrl("https://service.test:8443/api/index.php?mod=servers"));
    // A null body marks a request without content; the server list is fetched with no form data.
    QVERIFY(request.body.isNull());
    // Peer verification, a TLS 1.2 floor, the shared transfer timeout and same-origin redirects
    // are all set on the request itself, so a caller needs no further setup to get them.
    QCOMPARE(request.request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
    QCOMPARE(request.request.sslConfiguration().protocol(), QSsl::TlsV1_2OrLater);
    QCOMPARE(request.request.transferTimeout(), ServiceApi::transferTimeoutMs);
    QCOMPARE(request.request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
             int(QNetworkRequest::SameOriginRedirectPolicy));
    // The default points at the deployment's web host.
    QVERIFY(ServiceApi().serversRequest().request.url().toString().startsWith("https://"));
}

void TestServiceApi::accountRequest_data()
{
    QTest::addColumn<bool>("useTunnel");
    QTest::addColumn<bool>("wizardCompleted");
    QTest::addColumn<int>("selectedClient");
    QTest::addColumn<QByteArray>("tail");

    // enc_level is 2 with the tunnel and 1 without. clientId maps the selected indexes 1, 2, 3 and
    // 0 to the ids 2, 4, 3 and 1.
    QTest::newRow("tunnel, uTorrent") << true << true << 1 << QByteArray("enc_level=2&client_id=2");
    QTest::newRow("no tunnel, uTorrent") << false << true << 1 << QByteArray("enc_level=1&client_id=2");
    QTest::newRow("BitTorrent") << true << true << 2 << QByteArray("enc_level=2&client_id=4");
    QTest::newRow("Vuze") << true << true << 3 << QByteArray("enc_level=2&client_id=3");
    QTest::newRow("built-in client") << true << true << 0 << QByteArray("enc_level=2&client_id=1");
    // Until the wizard is completed the selection is disregarded: index 3 would give id 3, but
    // here it gives 1.
    QTest::newRow("wizard not done") << true << false << 3 << QByteArray("enc_level=2&client_id=1");
}

void TestServiceApi::accountRequest()
{
    QFETCH(bool, useTunnel);
    QFETCH(bool, wizardCompleted);
    QFETCH(int, selectedClient);
    QFETCH(QByteArray, tail);

    const ServiceApi api(base, m_config.path());
    // The password is sent exactly as it is passed, not digested as loginFormRequest does.
    const ServiceApi::Request request = api.accountRequest(
        "alice", "0123456789abcdef0123456789abcdef", useTunnel,
        ServiceApi::clientId(wizardCompleted, selectedClient));
    QCOMPARE(request.request.url(), QUrl("https://service.test:8443/api/index.php?mod=login2"));
    QCOMPARE(request.request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
             QByteArray("application/x-www-form-urlencoded"));
    // The fields keep a fixed order: login, password, appID, hid, mid, then enc_level and
    // client_id. The comparison covers the whole byte string, so any reordering fails.
    QCOMPARE(request.body, "login=alice&password=0123456789abcdef0123456789abcdef&appID=2&hid=hid&mid=mid&" + tail);
}

void TestServiceApi::loginFormRequestDigestsThePassword()
{
    const ServiceApi api(base, m_config.path());
    // The password mixes non-ASCII letters, blanks and a '&', none of which may reach the body
    // unchanged.
    const QString password = QStringLiteral("pässwörd & more");
    const ServiceApi::Request request = api.loginFormRequest(QStringLiteral("Zoë+1"), password);
    // passwordDigest is the MD5 of the UTF-8 bytes in lowercase hex, so the result holds only the
    // characters 0-9 and a-f.
    QCOMPARE(ServiceApi::passwordDigest(password).toLatin1(), md5(password.toUtf8()));
    // The login is percent-encoded from UTF-8, with '+' as %2B so it is not read back as a blank.
    // The password field carries only the digest, and appID comes last in this form.
    QCOMPARE(request.body, "login=Zo%C3%AB%2B1&password=" + md5(password.toUtf8()) + "&hid=hid&mid=mid&appID=2");
    QCOMPARE(request.request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

void TestServiceApi::keyRefreshRequest()
{
    const ServiceApi api(base, m_config.path());
    // This uses the same endpoint as accountRequest but sends only login, password and appID, with
    // the password unchanged.
    const ServiceApi::Request request = api.keyRefreshRequest("bob", "ffff0000ffff0000ffff0000ffff0000");
    QCOMPARE(request.request.url(), QUrl("https://service.test:8443/api/index.php?mod=login2"));
    QCOMPARE(request.body, QByteArray("login=bob&password=ffff0000ffff0000ffff0000ffff0000&appID=2"));
}

void TestServiceApi::supportRequestEncodesEveryValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoded");

    QTest::newRow("plain") << "Hello" << QByteArray("Hello");
    // '&', '=' and '+' are encoded so user text can neither end its field, start a new one nor
    // turn into a blank.
    QTest::newRow("delimiters") << "a&b=c+d" << QByteArray("a%26b%3Dc%2Bd");
    // Blanks become %20 rather than '+', and a line break becomes %0A.
    QTest::newRow("blanks and lines") << "two words\nnext line" << QByteArray("two%20words%0Anext%20line");
    // Each non-ASCII character is encoded as its UTF-8 bytes, two or three per character here, and
    // the comma is encoded too.
    QTest::newRow("non-ASCII") << "Grüße, ñandú, 日本" << QByteArray("Gr%C3%BC%C3%9Fe%2C%20%C3%B1and%C3%BA%2C%20%E6%97%A5%E6%9C%AC");
    // A literal '%' becomes %25, so sequences that look like escapes in the text are not read as
    // escapes.
    QTest::newRow("percent") << "100%" << QByteArray("100%25");
    // Empty text still sends the field name, with nothing after '='.
    QTest::newRow("empty") << "" << QByteArray("");
}

void TestServiceApi::supportRequestEncodesEveryValue()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoded);

    const ServiceApi api(base, m_config.path());
    const ServiceApi::Request request = api.supportRequest("alice", "0123", "3.1.0", "Debian GNU/Linux 12", text);
    QCOMPARE(request.request.url(), QUrl("https://service.test:8443/api/index.php?mod=support"));
    QCOMPARE(request.request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
             QByteArray("application/x-www-form-urlencoded"));
    // The OS version follows the same rule as the other fields: its blanks and '/' become %20 and
    // %2F.
    QCOMPARE(request.body, "login=alice&password=0123&qv_version=3.1.0&os_version=Debian%20GNU%2FLinux%2012&user_text=" + encoded);
    // Certificate errors on the support submission are not ignored either.
    QCOMPARE(request.request.sslConfiguration().peerVerifyMode(), QSslSocket::VerifyPeer);
}

void TestServiceApi::pageAddresses()
{
    const ServiceApi api(base, m_config.path());
    // The Profile page adds only the key; Faq and Support add a mod parameter after it.
    QCOMPARE(api.accountPageUrl(ServiceApi::AccountPage::Profile, "k1"),
             QUrl("https://service.test:8443/index.php?rqst=k1"));
    QCOMPARE(api.accountPageUrl(ServiceApi::AccountPage::Faq, "k1"),
             QUrl("https://service.test:8443/index.php?rqst=k1&mod=v2_user_faq"));
    QCOMPARE(api.accountPageUrl(ServiceApi::AccountPage::Support, "k1"),
             QUrl("https://service.test:8443/index.php?rqst=k1&mod=v2_support"));
    // A key is data, never more of the query.
    QCOMPARE(api.accountPageUrl(ServiceApi::AccountPage::Faq, "a&mod=x").toString(QUrl::FullyEncoded),
             QString("https://service.test:8443/index.php?rqst=a%26mod%3Dx&mod=v2_user_faq"));
    // sitePageUrl puts the given path onto the base origin and keeps its host and port.
    QCOMPARE(api.sitePageUrl("/forgot.html"), QUrl("https://service.test:8443/forgot.html"));
    QCOMPARE(api.sitePageUrl("/"), QUrl("https://service.test:8443/"));
}

void TestServiceApi::tlsTrustsTheServiceCaBesideTheSystemCas()
{
    QTemporaryDir dir;
    const QString pem = QStringLiteral(CORVALIS_TEST_SOURCE_DIR "/data/service-ca.pem");
    // The service CA is looked up at caFilePath of the given directory, so copying the test PEM
    // there is the only setup needed.
    QVERIFY(QFile::copy(pem, Core::ServiceTls::caFilePath(dir.path())));
    const QList<QSslCertificate> service = QSslCertificate::fromPath(pem);
    // The PEM holds a single certificate, which makes the +1 in the size check below exact.
    QCOMPARE(service.size(), 1);

    const QList<QSslCertificate> trusted = Core::ServiceTls::configuration(dir.path()).caCertificates();
    QVERIFY(trusted.contains(service.first()));
    // Setting CA certificates would drop the system's roots unless they are added too.
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    QVERIFY(!system.isEmpty());
    // The count equals the system roots plus the one service certificate.
    QCOMPARE(trusted.size(), system.size() + 1);
    // The first and last system roots are checked as a sample rather than the whole list.
    QVERIFY(trusted.contains(system.first()) && trusted.contains(system.last()));
    const ServiceApi api(base, dir.path());
    // Requests that ServiceApi builds for the same directory carry exactly this trust list.
    QCOMPARE(api.serversRequest().request.sslConfiguration().caCertificates(), trusted);
}

void TestServiceApi::tlsWithoutAUsableServiceCa_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("warns");
    // A missing file falls back quietly. A file with no certificate in it also falls back, but
    // logs a warning that names the path.
    QTest::newRow("no file") << QByteArray() << false;
    QTest::newRow("no certificate in it") << QByteArray("not a certificate\n") << true;
}

void TestServiceApi::tlsWithoutAUsableServiceCa()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, warns);

    QTemporaryDir dir;
    const QString path = Core::ServiceTls::caFilePath(dir.path());
    // Null content means the file is never written, which is the "no file" case.
    if (!content.isNull())
        QVERIFY(TestSupport::writeFile(path, content));
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("No certificate in \"%1\"").arg(path)));
    const QSslConfiguration configuration = Core::ServiceTls::configuration(dir.path());
    // Either way the trust list is the default configuration's list, and peer verification stays
    // on.
    QCOMPARE(configuration.caCertificates(), QSslConfiguration::defaultConfiguration().caCertificates());
    QCOMPARE(configuration.peerVerifyMode(), QSslSocket::VerifyPeer);
}

void TestServiceApi::readServers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("servers");

    // Ports come from portssh and portproxy, and maxSessions is 5 in every expected record of this
    // table.
    QTest::newRow("two servers") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><servers>"
        "<server><ip>10.1.2.3</ip><portssh>2222</portssh><portproxy>1081</portproxy><name>Amsterdam</name></server>"
        "<server><ip>vpn.example.org</ip><portssh>22</portssh><portproxy>1080</portproxy><name>Zürich</name></server>"
        "</servers>")
        << QStringList{"10.1.2.3|2222|1081|5|Amsterdam", "vpn.example.org|22|1080|5|Zürich"};
    // An SSH port of 0, a non-number, or 70000, which is beyond the 16-bit port range, all become
    // 22.
    QTest::newRow("ssh port 0 or not a number gives 22") << QByteArray(
        "<s><server><ip>10.0.0.1</ip><portssh>0</portssh><name>a</name></server>"
        "<server><ip>10.0.0.2</ip><portssh>ssh</portssh><name>b</name></server>"
        "<server><ip>10.0.0.3</ip><portssh>70000</portssh><name>c</name></server></s>")
        << QStringList{"10.0.0.1|22|1080|5|a", "10.0.0.2|22|1080|5|b", "10.0.0.3|22|1080|5|c"};
    // A missing portssh is not defaulted: the record keeps -1, unlike a port that is present but
    // unusable.
    QTest::newRow("no ssh port keeps -1") << QByteArray("<s><server><ip>10.0.0.1</ip><name>a</name></server></s>")
        << QStringList{"10.0.0.1|-1|1080|5|a"};
    // Proxy ports 0 and -1 become 1080, as does the missing portproxy in the rows above.
    QTest::newRow("proxy port 0 or not a number gives 1080") << QByteArray(
        "<s><server><ip>h</ip><portssh>22</portssh><portproxy>0</portproxy><name>a</name></server>"
        "<server><ip>h</ip><portssh>22</portssh><portproxy>-1</portproxy><name>b</name></server></s>")
        << QStringList{"h|22|1080|5|a", "h|22|1080|5|b"};
    // Repeated elements in one server overwrite each other, so only the last ip, portssh and name
    // count.
    QTest::newRow("the later element wins") << QByteArray(
        "<s><server><ip>10.0.0.1</ip><ip>10.0.0.9</ip><portssh>1</portssh><portssh>2</portssh>"
        "<name>first</name><name>second</name></server></s>")
        << QStringList{"10.0.0.9|2|1080|5|second"};
    // Unknown elements are skipped at any level. A server that is not directly under the document
    // element, here inside group, gives no record.
    QTest::newRow("other elements are ignored") << QByteArray(
        "<s><motd>hi</motd><server><ip>10.0.0.1</ip><portssh>22</portssh><flag>x</flag><name>a</name></server>"
        "<group><server><ip>10.0.0.5</ip></server></group></s>")
        << QStringList{"10.0.0.1|22|1080|5|a"};
    // Text is trimmed, entities are decoded and CDATA is kept as written, so " 22 " reads as 22
    // and the name joins into "A & B<>".
    QTest::newRow("texts with entities and CDATA") << QByteArray(
        "<s><server><ip> 10.0.0.1 </ip><portssh> 22 </portssh><name>A &amp; <![CDATA[B<>]]></name></server></s>")
        << QStringList{"10.0.0.1|22|1080|5|A & B<>"};
    // An address that starts with '-' or holds a blank is left empty, and the rest of the record
    // is kept.
    QTest::newRow("an address that is no host name gives none") << QByteArray(
        "<s><server><ip>-oProxyCommand=touch /tmp/x</ip><portssh>22</portssh><name>a</name></server>"
        "<server><ip>a b</ip><portssh>22</portssh><name>b</name></server></s>")
        << QStringList{"|22|1080|5|a", "|22|1080|5|b"};
    QTest::newRow("no server element") << QByteArray("<servers/>") << QStringList();
    QTest::newRow("empty body") << QByteArray() << QStringList();
    // Any parse error drops the whole list, with no partial records. Examples are the unclosed
    // html here, the cut-off name in "truncated" and the second document element below.
    QTest::newRow("not XML") << QByteArray("<html><body>Bad gateway</body>") << QStringList();
    QTest::newRow("plain text") << QByteArray("server ip 10.0.0.1") << QStringList();
    QTest::newRow("truncated") << QByteArray("<s><server><ip>10.0.0.1</ip><portssh>22</portssh><name>a</na")
        << QStringList();
    QTest::newRow("two document elements") << QByteArray("<s><server><ip>h</ip></server></s><s/>") << QStringList();
    // 100000 levels is far past maxNesting, so the reply is refused instead of being walked to its
    // end.
    QTest::newRow("endless nesting") << deepNesting(100000) << QStringList();
    // Depth count: s is 1, server 2, name 3, r 4, then maxNesting - 4 levels of a, so the deepest
    // element sits exactly at maxNesting and is still accepted. The name is its only text, "x",
    // and the missing portssh leaves -1.
    QTest::newRow("nesting just deep enough")
        << QByteArray("<s><server><ip>h</ip><name>" + deepNesting(ServiceApi::maxNesting - 4) + "</name></server></s>")
        << QStringList{"h|-1|1080|5|x"};
    // b expands to eight copies of the ten-character a and the name to four b's, 320 characters in
    // all. The reply is still refused, so the refusal does not rest on the expanded length.
    QTest::newRow("entity expansion") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<s><server><ip>h</ip><name>&b;&b;&b;&b;</name></server></s>") << QStringList();
    // The name alone is maxReplySize bytes, so the body is over the limit and gives nothing even
    // though it is well-formed.
    QTest::newRow("huge") << QByteArray("<s><server><ip>h</ip><name>" + QByteArray(ServiceApi::maxReplySize, 'x')
                                        + "</name></server></s>") << QStringList();
    // The explicit length 7 keeps the leading NUL byte, where a C-string constructor would stop.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<\x01s>", 7) << QStringList();
}

void TestServiceApi::readServers()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, servers);
    QCOMPARE(describe(ServiceApi::readServers(body)), servers);
}

// The server's published key and exit address: taken when well-formed, else dropped with
// a line in the log, the rest of the record kept.
void TestServiceApi::publishedIdentity_data()
{
    using TestSupport::sshKeyText;
    QTest::addColumn<QString>("elements"); // inside <server>, after ip, ports and name
    QTest::addColumn<QString>("hostKey");
    QTest::addColumn<QString>("exitAddress");
    QTest::addColumn<bool>("logged");

    const QString ed25519 = sshKeyText("ssh-ed25519");
    const QString ecdsa = sshKeyText("ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256", QByteArray(104, 'e'));
    const QString rsa = sshKeyText("ssh-rsa", "ssh-rsa", QByteArray(279, 'r'));
    // The key text after its first blank, the blob alone, which the rows below reuse to build
    // malformed keys from a valid payload.
    const QString base64 = ed25519.section(QLatin1Char(' '), 1);
    const auto key = [](const QString& text) { return QStringLiteral("<hostkey>%1</hostkey>").arg(text); };
    const auto exit = [](const QString& text) { return QStringLiteral("<exitip>%1</exitip>").arg(text); };

    // With neither element present, both fields stay empty and nothing is logged.
    QTest::newRow("none: first-use trust") << QString() << QString() << QString() << false;
    QTest::newRow("ed25519 and IPv4") << key(ed25519) + exit("198.19.11.2") << ed25519 << "198.19.11.2" << false;
    // An IPv6 exit address comes back in lowercase canonical form, so "2001:DB8::1" becomes
    // "2001:db8::1".
    QTest::newRow("ecdsa, IPv6") << key(ecdsa) + exit("2001:DB8::1") << ecdsa << "2001:db8::1" << false;
    QTest::newRow("rsa") << key(rsa) << rsa << QString() << false;
    // Blanks and line breaks around and between type and blob are normalised to the single-space
    // form.
    QTest::newRow("blanks and lines around and between")
        << key("\n  ssh-ed25519 \t " + base64 + "  \n") << ed25519 << QString() << false;
    // Empty or blank elements count as absent, giving no value and no log line.
    QTest::newRow("empty elements") << key("") + exit(" ") << QString() << QString() << false;
    QTest::newRow("the later element wins") << key(rsa) + key(ed25519) << ed25519 << QString() << false;
    // Each key from here on is dropped with a log line. The causes are an unknown or DSA type, a
    // missing blob, a trailing comment, a blob whose inner type differs from the stated one, bad
    // or cut base64, padding in mid-text, a truncated blob, an over-long text and a leading '-'.
    QTest::newRow("unknown type") << key("ssh-foo " + base64) << QString() << QString() << true;
    QTest::newRow("outdated DSA") << key(sshKeyText("ssh-dss")) << QString() << QString() << true;
    QTest::newRow("type only") << key("ssh-ed25519") << QString() << QString() << true;
    QTest::newRow("with a comment") << key(ed25519 + " root@server") << QString() << QString() << true;
    QTest::newRow("blob of another type") << key("ssh-rsa " + base64) << QString() << QString() << true;
    QTest::newRow("not base64") << key("ssh-ed25519 AAAA*AAA") << QString() << QString() << true;
    QTest::newRow("base64 cut short") << key(ed25519.chopped(1)) << QString() << QString() << true;
    QTest::newRow("padding inside") << key("ssh-ed25519 AA==" + base64) << QString() << QString() << true;
    // The four-byte length field asks for more bytes than the five that follow it.
    QTest::newRow("blob shorter than its length field")
        << key("ssh-ed25519 " + QString::fromLatin1(QByteArray("\0\0\0\x0bssh-e", 9).toBase64())) << QString()
        << QString() << true;
    QTest::newRow("too long") << key("ssh-rsa " + QString(5000, QLatin1Char('A'))) << QString() << QString() << true;
    QTest::newRow("option-like") << key("-oProxyCommand=x " + base64) << QString() << QString() << true;
    // The exit must be a literal IP address: host names, out-of-range octets and scoped IPv6
    // addresses are dropped.
    QTest::newRow("a host name as exit") << exit("exit.example") << QString() << QString() << true;
    QTest::newRow("an address out of range") << exit("10.0.0.300") << QString() << QString() << true;
    QTest::newRow("a scoped address") << exit("fe80::1%eth0") << QString() << QString() << true;
    // Each field is judged on its own: a bad key is dropped while a good exit address in the same
    // server is kept.
    QTest::newRow("bad key, good exit") << key("nonsense") + exit("10.1.2.3") << QString() << "10.1.2.3" << true;
}

void TestServiceApi::publishedIdentity()
{
    QFETCH(QString, elements);
    QFETCH(QString, hostKey);
    QFETCH(QString, exitAddress);
    QFETCH(bool, logged);
    if (logged)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Server list: server \"Amsterdam\": .*; left out$")));
    const QByteArray body = "<servers><server><ip>10.1.2.3</ip><portssh>2222</portssh><portproxy>1081</portproxy>"
                            "<name>Amsterdam</name>" + elements.toUtf8() + "</server></servers>";
    const QList<UserSettings::Server> servers = ServiceApi::readServers(body);
    // In every row the basic record survives unchanged; a problem with the key or exit address
    // never removes the server.
    QCOMPARE(describe(servers), QStringList{"10.1.2.3|2222|1081|5|Amsterdam"});
    QCOMPARE(servers.first().hostKey, hostKey);
    QCOMPARE(servers.first().exitAddress, exitAddress);
}

void TestServiceApi::readLogin_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("subscription");
    QTest::addColumn<QStringList>("texts"); // sshlogin, sshpwd, authkey, value
    QTest::addColumn<QStringList>("subscriptions");

    // The top-level subscription and nextpayment form the first record, which keeps the full
    // timestamp. Each subscriptionitem adds one more record with its dates cut to the date part,
    // so "2024-05-01 10:00:00" becomes "2024-05-01".
    QTest::newRow("success with two items") << QByteArray(
        "<response><subscription>3</subscription><nextpayment>2024-06-01 10:00:00</nextpayment>"
        "<subscriptions>"
        "<subscriptionitem><type>1</type><status>1</status><cdate>2024-05-01 10:00:00</cdate>"
        "<nextpayment>2024-06-01 10:00:00</nextpayment><canceldate></canceldate></subscriptionitem>"
        "<subscriptionitem><type>2</type><status>0</status><cdate>2023-01-02</cdate>"
        "<nextpayment></nextpayment><canceldate>2024-01-02 00:00:00</canceldate></subscriptionitem>"
        "</subscriptions><sshlogin>u1</sshlogin><sshpwd>p&amp;1</sshpwd><authkey>k1</authkey></response>")
        << true << "3" << QStringList{"u1", "p&1", "k1", ""}
        << QStringList{"3|0||2024-06-01 10:00:00|", "1|1|2024-05-01|2024-06-01|", "2|0|2023-01-02||2024-01-02"};
    // An error text in value makes the reply unsuccessful. The first record is still made, with
    // type 0, even though no subscription element exists, and subscription stays null.
    QTest::newRow("failure") << QByteArray("<response><value>Invalid account name or password</value></response>")
        << true << QString() << QStringList{"", "", "", "Invalid account name or password"}
        << QStringList{"0|0|||"};
    QTest::newRow("no subscription") << QByteArray("<r><subscription>0</subscription><subscriptions/>"
                                                   "<sshlogin>u</sshlogin><sshpwd>p</sshpwd><authkey>k</authkey></r>")
        << true << "0" << QStringList{"u", "p", "k", ""} << QStringList{"0|0|||"};
    QTest::newRow("later elements win") << QByteArray(
        "<r><sshlogin>a</sshlogin><sshlogin>b</sshlogin><authkey>k1</authkey><authkey>k2</authkey>"
        "<subscription>1</subscription><subscription>2</subscription></r>")
        << true << "2" << QStringList{"b", "", "k2", ""} << QStringList{"2|0|||"};
    // A non-numeric type reads as 0, the later of two status elements wins, and elements other
    // than subscriptionitem inside subscriptions are skipped.
    QTest::newRow("missing and non-numeric item values") << QByteArray(
        "<r><subscriptions><subscriptionitem><type>x</type></subscriptionitem><other/>"
        "<subscriptionitem><status>4</status><status>5</status></subscriptionitem></subscriptions></r>")
        << true << QString() << QStringList{"", "", "", ""} << QStringList{"0|0|||", "0|0|||", "0|5|||"};
    // A top-level nextpayment read after the items lands on the last record made so far, here the
    // item, and keeps its full timestamp.
    QTest::newRow("next payment after the items goes to the last one") << QByteArray(
        "<r><subscriptions><subscriptionitem><type>1</type></subscriptionitem></subscriptions>"
        "<nextpayment>2025-01-01 00:00:00</nextpayment></r>")
        << true << QString() << QStringList{"", "", "", ""} << QStringList{"0|0|||", "1|0||2025-01-01 00:00:00|"};
    // An empty value element counts as no error, so the reply succeeds.
    QTest::newRow("empty error text") << QByteArray("<r><authkey>k</authkey><value></value></r>")
        << true << QString() << QStringList{"", "", "k", ""} << QStringList{"0|0|||"};
    // An unreadable body gives no texts and no records, not even the top-level one. Texts read
    // before a parse error, such as the login in "truncated", are not kept.
    QTest::newRow("not XML") << QByteArray("<html>502</html") << false << QString()
        << QStringList{"", "", "", ""} << QStringList();
    QTest::newRow("truncated") << QByteArray("<r><sshlogin>u</sshlogin><sshpwd>p</sshpwd><authkey>k")
        << false << QString() << QStringList{"", "", "", ""} << QStringList();
    QTest::newRow("endless nesting") << QByteArray("<r><sshlogin>" + deepNesting(50000) + "</sshlogin></r>")
        << false << QString() << QStringList{"", "", "", ""} << QStringList();
    QTest::newRow("empty") << QByteArray("") << false << QString() << QStringList{"", "", "", ""} << QStringList();
}

void TestServiceApi::readLogin()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    QFETCH(QString, subscription);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, subscriptions);

    const ServiceApi::LoginReply reply = ServiceApi::readLogin(body);
    QCOMPARE(reply.readable, readable);
    QCOMPARE(reply.subscription, subscription);
    // QString's == treats null and empty as equal, so nullness is compared separately to tell an
    // absent subscription element from an empty one.
    QCOMPARE(reply.subscription.isNull(), subscription.isNull());
    QCOMPARE((QStringList{reply.sshLogin, reply.sshPassword, reply.authKey, reply.value}), texts);
    QCOMPARE(describe(reply.subscriptions), subscriptions);
    // Success needs a readable reply and an empty error text; a missing key or login does not
    // affect it.
    QCOMPARE(reply.succeeded(), readable && texts.at(3).isEmpty());
}

void TestServiceApi::readKeyRefresh_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QString>("authKey");
    QTest::addColumn<QString>("value");

    QTest::newRow("new key") << QByteArray("<r><subscription>3</subscription><subscriptions><subscriptionitem>"
                                           "<type>3</type></subscriptionitem></subscriptions><authkey>k9</authkey></r>")
        << true << "k9" << "";
    // An error text makes the refresh fail without clearing the key read along with it.
    QTest::newRow("error text keeps the key") << QByteArray("<r><authkey>k9</authkey><value>Blocked</value></r>")
        << false << "k9" << "Blocked";
    // An empty value with no authkey still counts as success, so success does not imply a new key.
    QTest::newRow("no key and an empty error text") << QByteArray("<r><value/></r>") << true << "" << "";
    // A body that is not XML fails and gives no key.
    QTest::newRow("not XML") << QByteArray("authkey=k9") << false << "" << "";
}

void TestServiceApi::readKeyRefresh()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeded);
    QFETCH(QString, authKey);
    QFETCH(QString, value);

    const ServiceApi::KeyRefreshReply reply = ServiceApi::readKeyRefresh(body);
    QCOMPARE(reply.succeeded(), succeeded);
    QCOMPARE(reply.authKey, authKey);
    QCOMPARE(reply.value, value);
}

void TestServiceApi::subscriptionRecordsForTheSettings()
{
    // This reply holds the top-level subscription and one item, both of type 1.
    const ServiceApi::LoginReply reply = ServiceApi::readLogin(
        "<r><subscription>1</subscription><subscriptions><subscriptionitem><type>1</type>"
        "</subscriptionitem></subscriptions></r>");
    UserSettings settings;
    settings.setSubscriptions(reply.newSubscriptionRecords());
    // newSubscriptionRecords turns them into two records, the top-level one first, and the
    // settings keep them in that order.
    QCOMPARE(settings.subscriptions().size(), 2);
    QCOMPARE(settings.subscriptions().at(0)->type, 1);
    QCOMPARE(settings.subscriptions().at(1)->type, 1);
}

QTEST_GUILESS_MAIN(TestServiceApi)
#include "tst_serviceapi.moc"
