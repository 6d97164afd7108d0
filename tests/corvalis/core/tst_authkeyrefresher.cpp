// When a key refresh's answer may replace the account's authorisation key.
#include "core/authkeyrefresher.h"

#include "core/usersettings.h"

#include <QTest>

using Core::AuthKeyRefresher;
using Core::ServiceApi;
using Core::UserSettings;

namespace {

// The account every row sends its refresh for; only the rows that sign in someone else or log out
// change the current account.
const QString accountName = QStringLiteral("zoe");
// The key the account holds before the answer; a row that expects it means the answer was not
// stored.
const QString oldKey = QStringLiteral("old-key");

} // namespace

class TestAuthKeyRefresher : public QObject
{
    Q_OBJECT

private slots:
    void storingRule_data();
    void storingRule();
};

void TestAuthKeyRefresher::storingRule_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QNetworkReply::NetworkError>("networkError");
    QTest::addColumn<QString>("askedFor");    // the account the refresh was sent for
    QTest::addColumn<QString>("signedInNow"); // the account when the answer arrives
    QTest::addColumn<QString>("key");         // the key afterwards

    const auto ok = QNetworkReply::NoError;
    // The value element is empty here, so it counts as no error text and the key is taken.
    QTest::newRow("new key") << QByteArray("<reply><authkey>k2</authkey><value/></reply>") << ok
                             << accountName << accountName << QStringLiteral("k2");
    // When a reply holds two keys, the later one wins.
    QTest::newRow("the later of two keys")
        << QByteArray("<reply><authkey>k2</authkey><authkey>k3</authkey></reply>") << ok
        << accountName << accountName << QStringLiteral("k3");
    // A successful reply without a key or error text clears the stored key. That counts as stored,
    // because the key differs from old-key.
    QTest::newRow("empty value, no key") << QByteArray("<reply><value></value></reply>") << ok
                                         << accountName << accountName << QString();
    QTest::newRow("no value, no key") << QByteArray("<reply/>") << ok << accountName
                                      << accountName << QString();
    // Error text in the value rules out the key even when a key sits in the same reply.
    QTest::newRow("error text") << QByteArray("<reply><value>Wrong password</value>"
                                              "<authkey>k2</authkey></reply>")
                                << ok << accountName << accountName << oldKey;
    QTest::newRow("not XML") << QByteArray("<html><body>Bad gateway") << ok << accountName
                             << accountName << oldKey;
    QTest::newRow("network error") << QByteArray() << QNetworkReply::ConnectionRefusedError
                                   << accountName << accountName << oldKey;
    QTest::newRow("another account signed in meanwhile")
        << QByteArray("<reply><authkey>k2</authkey></reply>") << ok << accountName
        << QStringLiteral("other") << oldKey;
    // Logged out: the account is empty, so the key stays empty and nothing is reported stored.
    QTest::newRow("logged out meanwhile") << QByteArray("<reply><authkey>k2</authkey></reply>")
                                          << ok << accountName << QString() << QString();
}

void TestAuthKeyRefresher::storingRule()
{
    QFETCH(QByteArray, body);
    QFETCH(QNetworkReply::NetworkError, networkError);
    QFETCH(QString, askedFor);
    QFETCH(QString, signedInNow);
    QFETCH(QString, key);

    UserSettings settings;
    // A logout leaves an empty account, key included.
    if (!signedInNow.isEmpty())
        settings.setAccount({"ssh", "ssh-pw", signedInNow, "digest", oldKey});
    // The body is parsed first and the network error is set afterwards, so the error alone must
    // prevent storing in the "network error" row.
    ServiceApi::KeyRefreshReply reply = ServiceApi::readKeyRefresh(body);
    reply.networkError = networkError;

    const bool stored = AuthKeyRefresher::store(&settings, askedFor, reply);

    QCOMPARE(settings.account().authKey, key);
    // Stored is true exactly when the key changed and the same non-empty account is still signed
    // in. For "another account signed in meanwhile" the key stays old-key and the result is false.
    QCOMPARE(stored, key != oldKey && !signedInNow.isEmpty() && signedInNow == askedFor);
}

QTEST_GUILESS_MAIN(TestAuthKeyRefresher)
#include "tst_authkeyrefresher.moc"
