// The service requests against the real stand-in over real TLS: what arrives there, what
// comes back, and that a service the program does not trust is refused.
#include "core/serviceapi.h"

#include "support/servicefixture.h"
#include "support/waits.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Core::ServiceApi;
using TestSupport::ServiceFixture;

namespace {

// The account name and password hold '&', '=', '+', spaces and non-ASCII letters, so every request
// that carries them must encode them for the fixture to record them unchanged.
const QString accountName = QStringLiteral("Zoë & Co");
const QString accountPassword = QStringLiteral("s3cret=ünïcode+&");
const QString sshLogin = QStringLiteral("cvt-exchange");
const QString sshPassword = QStringLiteral("tunnel-pw-8841");

} // namespace

// All slots share one fixture service, one config folder holding its CA and one ServiceApi, all
// set up by initTestCase before any slot runs.
class TestServiceExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serversArriveAsRecords();
    void loginGivesCredentialsKeyAndSubscriptions();
    void wrongPasswordGivesTheErrorTextOnly();
    void accountRequestArrivesWithItsFields_data();
    void accountRequestArrivesWithItsFields();
    void keyRefreshOpensTheAccountPages();
    void supportQuestionArrivesIntact();
    void untrustedServiceIsRefused_data();
    void untrustedServiceIsRefused();

private:
    // Sends and waits (bounded) until the reply has finished.
    QNetworkReply* exchange(const ServiceApi::Request& request, QNetworkAccessManager* manager = nullptr);

    ServiceFixture m_service;
    QTemporaryDir m_config;
    QNetworkAccessManager m_manager;
    // Created in initTestCase only after the CA has been installed in m_config.
    std::unique_ptr<ServiceApi> m_api;
};

void TestServiceExchange::initTestCase()
{
    // If the fixture cannot start, its errorString becomes the failure message, and a failing
    // initTestCase runs no slot.
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // The account gets the SSH credentials that successful logins must echo back, plus the
    // subscription data that the login test reads back as three entries.
    QVERIFY2(m_service.addAccount({accountName, accountPassword, sshLogin, sshPassword,
                                   {"3", "1,1,2024-05-01 10:00:00,2024-06-01 10:00:00,"}}),
             qPrintable(m_service.errorString()));
    // The API is given this folder as its config path, so the CA has to be there for the trusted
    // exchanges to pass the TLS check.
    QVERIFY(m_service.installCa(m_config.path()));
    m_api = std::make_unique<ServiceApi>(m_service.baseUrl(), m_config.path());
}

QNetworkReply* TestServiceExchange::exchange(const ServiceApi::Request& request, QNetworkAccessManager* manager)
{
    // A null manager means the shared one; untrustedServiceIsRefused passes its own.
    QNetworkReply* reply = ServiceApi::send(manager ? manager : &m_manager, request);
    // Waits at most 15000 ms; on timeout it only warns and returns the unfinished reply, so the
    // caller's checks fail instead of the test hanging.
    if (!TestSupport::waitUntil([reply] { return reply->isFinished(); }, 15000))
        qWarning("the service did not answer within 15 s");
    return reply;
}

void TestServiceExchange::serversArriveAsRecords()
{
    // The fixture's own server list is the expected value, compared entry by entry in the same
    // order.
    const QList<Core::UserSettings::Server> servers = ServiceApi::readServers(exchange(m_api->serversRequest()));
    QCOMPARE(servers.size(), 3);
    const QList<ServiceFixture::TunnelServer> expected = m_service.tunnelServers();
    for (int i = 0; i < servers.size(); ++i) {
        QCOMPARE(servers.at(i).address.toString(), expected.at(i).address);
        QCOMPARE(servers.at(i).port, int(expected.at(i).sshPort));
        QCOMPARE(servers.at(i).proxyPort, int(expected.at(i).socksPort));
        // Only the name stored under QLocale::C is compared with the fixture's name.
        QCOMPARE(servers.at(i).names.value(QLocale::C), expected.at(i).name);
    }
}

void TestServiceExchange::loginGivesCredentialsKeyAndSubscriptions()
{
    const ServiceApi::LoginReply reply =
        ServiceApi::readLogin(exchange(m_api->loginFormRequest(accountName, accountPassword)));
    // NoError here, together with !succeeded() in the next test, separates a transport failure
    // from a refused login.
    QCOMPARE(reply.networkError, QNetworkReply::NoError);
    QVERIFY(reply.succeeded());
    QCOMPARE(reply.sshLogin, sshLogin);
    QCOMPARE(reply.sshPassword, sshPassword);
    // The auth key must be exactly 32 lowercase hex digits.
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(reply.authKey).hasMatch());
    QCOMPARE(reply.subscription, QString("3"));
    QCOMPARE(reply.subscriptions.size(), 3);
    QCOMPARE(reply.subscriptions.at(0).type, 3);
    QCOMPARE(reply.subscriptions.at(2).type, 1);
    // The parsed subscription keeps only the day part of the fixture's timestamps.
    QCOMPARE(reply.subscriptions.at(2).creationDate, QString("2024-05-01"));
    QCOMPARE(reply.subscriptions.at(2).nextPaymentDate, QString("2024-06-01"));
    // The fixture records field names in the order they arrived, so this also fixes the order of
    // the login form.
    QCOMPARE(m_service.loginAttempts().last().fields, (QStringList{"login", "password", "hid", "mid", "appID"}));
}

void TestServiceExchange::wrongPasswordGivesTheErrorTextOnly()
{
    const ServiceApi::LoginReply reply =
        ServiceApi::readLogin(exchange(m_api->loginFormRequest(accountName, "wrong")));
    QCOMPARE(reply.networkError, QNetworkReply::NoError);
    QVERIFY(!reply.succeeded());
    // value holds the service's error text, while every credential field stays empty.
    QVERIFY(!reply.value.isEmpty());
    QVERIFY(reply.sshLogin.isEmpty() && reply.sshPassword.isEmpty() && reply.authKey.isEmpty());
    // isNull, not isEmpty: the subscription must be left unset, not set to an empty string.
    QVERIFY(reply.subscription.isNull());
    const ServiceFixture::LoginAttempt attempt = m_service.loginAttempts().last();
    QCOMPARE(attempt.account, accountName);
    QVERIFY(!attempt.succeeded);
}

void TestServiceExchange::accountRequestArrivesWithItsFields_data()
{
    QTest::addColumn<bool>("useTunnel");
    QTest::addColumn<int>("clientId");
    // The two rows flip both the tunnel flag and the client id, so each sent field is seen to
    // follow its own argument.
    QTest::newRow("tunnel, Vuze") << true << 3;
    QTest::newRow("no tunnel, BitTorrent") << false << 4;
}

void TestServiceExchange::accountRequestArrivesWithItsFields()
{
    QFETCH(bool, useTunnel);
    QFETCH(int, clientId);

    const ServiceApi::LoginReply reply = ServiceApi::readLogin(exchange(m_api->accountRequest(
        accountName, ServiceApi::passwordDigest(accountPassword), useTunnel, clientId)));
    QVERIFY(reply.succeeded());
    const ServiceFixture::LoginAttempt attempt = m_service.loginAttempts().last();
    QVERIFY(attempt.succeeded);
    QCOMPARE(attempt.fields, (QStringList{"login", "password", "appID", "hid", "mid", "enc_level", "client_id"}));
    QCOMPARE(attempt.appId, QString("2"));
    // enc_level follows useTunnel: "2" with the tunnel, "1" without.
    QCOMPARE(attempt.encLevel, QString(useTunnel ? "2" : "1"));
    QCOMPARE(attempt.clientId, QString::number(clientId));
}

void TestServiceExchange::keyRefreshOpensTheAccountPages()
{
    const QString digest = ServiceApi::passwordDigest(accountPassword);
    const ServiceApi::KeyRefreshReply first = ServiceApi::readKeyRefresh(exchange(m_api->keyRefreshRequest(accountName, digest)));
    const ServiceApi::KeyRefreshReply second = ServiceApi::readKeyRefresh(exchange(m_api->keyRefreshRequest(accountName, digest)));
    QVERIFY(first.succeeded() && second.succeeded());
    // Each refresh issues a new key, so the two must differ.
    QVERIFY(first.authKey != second.authKey);

    for (const auto page : {ServiceApi::AccountPage::Profile, ServiceApi::AccountPage::Faq,
                            ServiceApi::AccountPage::Support}) {
        // The servers request serves as a template with an empty payload; only its URL is replaced
        // by the page URL built from the key.
        ServiceApi::Request open{m_api->serversRequest().request, QByteArray()};
        open.request.setUrl(m_api->accountPageUrl(page, second.authKey));
        QNetworkReply* reply = exchange(open);
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // The page shows the account name HTML-escaped, so its "&" is looked for as "&amp;".
        QVERIFY(reply->readAll().contains(accountName.toHtmlEscaped().toUtf8()));
        // A well-formed 32-digit key that the service never issued must get HTTP 403 on every
        // page.
        open.request.setUrl(m_api->accountPageUrl(page, "0123456789abcdef0123456789abcdef"));
        QCOMPARE(exchange(open)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    }
}

void TestServiceExchange::supportQuestionArrivesIntact()
{
    // Mixes '&', '=', '%', '+', non-ASCII text and a newline, each of which form encoding must
    // escape, to show the text arrives exactly as typed.
    const QString question = QStringLiteral("Tom & Jerry = friends? 100% + Grüße, ñandú, 日本\nSecond line");
    QNetworkReply* reply = exchange(m_api->supportRequest(accountName, ServiceApi::passwordDigest(accountPassword),
                                                          "3.1.0", "Debian GNU/Linux 12", question));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const ServiceFixture::SupportSubmission submission = m_service.supportSubmissions().last();
    QCOMPARE(submission.account, accountName);
    QCOMPARE(submission.userText, question);
    QCOMPARE(submission.qvVersion, QString("3.1.0"));
    QCOMPARE(submission.osVersion, QString("Debian GNU/Linux 12"));
    QCOMPARE(submission.fields, (QStringList{"login", "password", "qv_version", "os_version", "user_text"}));
}

void TestServiceExchange::untrustedServiceIsRefused_data()
{
    QTest::addColumn<bool>("otherCa");
    QTest::newRow("no service-ca.pem") << false;
    QTest::newRow("another service's CA") << true;
}

void TestServiceExchange::untrustedServiceIsRefused()
{
    QFETCH(bool, otherCa);

    // A fresh config folder; in the first row it never receives a CA at all.
    QTemporaryDir config;
    ServiceFixture other;
    if (otherCa) {
        // The second fixture is only initialised, never started, and its CA goes into the config,
        // so this API trusts a CA that is not the running service's.
        QVERIFY2(other.run({"init"}), qPrintable(other.errorString()));
        QVERIFY(other.installCa(config.path()));
    }
    const ServiceApi untrusting(m_service.baseUrl(), config.path());
    // Its own manager, as every caller has: nothing carried over from trusted exchanges.
    QNetworkAccessManager manager;
    // Counts taken before and compared at the end show that no login or submission reached the
    // service.
    const int submissionsBefore = int(m_service.supportSubmissions().size());
    const int loginsBefore = int(m_service.loginAttempts().size());

    QNetworkReply* servers = exchange(untrusting.serversRequest(), &manager);
    QCOMPARE(servers->error(), QNetworkReply::SslHandshakeFailedError);
    // A reply that failed the handshake parses to an empty server list.
    QVERIFY(ServiceApi::readServers(servers).isEmpty());

    const ServiceApi::LoginReply login =
        ServiceApi::readLogin(exchange(untrusting.loginFormRequest(accountName, accountPassword), &manager));
    QCOMPARE(login.networkError, QNetworkReply::SslHandshakeFailedError);
    // The handshake failure surfaces as networkError, and the login reads as failed with no
    // credentials.
    QVERIFY(!login.succeeded() && login.sshPassword.isEmpty());

    // The support submission verifies the certificate too: nothing reaches that server.
    QNetworkReply* support = exchange(untrusting.supportRequest(
        accountName, ServiceApi::passwordDigest(accountPassword), "3.1.0", "Debian", "question"), &manager);
    QCOMPARE(support->error(), QNetworkReply::SslHandshakeFailedError);
    // Neither a reply body nor a recorded submission exists for the refused support request.
    QVERIFY(support->readAll().isEmpty());
    QCOMPARE(int(m_service.supportSubmissions().size()), submissionsBefore);
    QCOMPARE(int(m_service.loginAttempts().size()), loginsBefore);
}

QTEST_GUILESS_MAIN(TestServiceExchange)
#include "tst_serviceexchange.moc"
