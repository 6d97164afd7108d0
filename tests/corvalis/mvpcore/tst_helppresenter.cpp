// The Help And About page's presenter and model through a test view, against the service
// stand-in over verified TLS: questions to support, the account's pages and key, and the
// program's own update check.
#include "mvpcore/helppresenter.h"

#include "core/applicationsettings.h"
#include "core/authkeyrefresher.h"
#include "core/serviceapi.h"
#include "core/usersettings.h"
#include "mvpcore/helpmodel.h"
#include "sys/osprober.h"

#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/servicefixture.h"
#include "support/tempappsettings.h"
#include "support/tempusersettings.h"
#include "support/testhelpview.h"
#include "support/waits.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using Core::ServiceApi;
using Core::UserSettings;
using MvpCore::HelpPresenter;
using MvpCore::IDialogs;
using TestSupport::ScriptedDialogs;
using TestSupport::ServiceFixture;

namespace {

// Name and password with non-ASCII letters, '&' and '=' exercise form encoding of the login.
// initTestCase registers the same pair with the service.
const QString accountName = QStringLiteral("Zoë & Söhne");
const QString accountPassword = QStringLiteral("pässword=1&2");
// The key the account starts with. Tests compare against it to see whether a refresh replaced it.
const QString oldKey = QStringLiteral("0123456789abcdef0123456789abcdef");
// Upper bound for each wait on an answer from the service.
constexpr int replyTimeoutMs = 15000;

// The ids match those registered in initTestCase. A password other than accountPassword gives a
// digest the service refuses, as the "wrong" rows rely on.
UserSettings::Account account(const QString& password = accountPassword)
{
    return {QStringLiteral("cvt-help"), QStringLiteral("ssh-pw"), accountName,
            ServiceApi::passwordDigest(password), oldKey};
}

// Reads the key from the shared UserSettings instance, where a successful refresh stores the new
// one.
QString authKeyNow()
{
    return UserSettings::instance()->account().authKey;
}

// What app.conf on disk holds as the last version check.
QDateTime storedLastUpdate(const QString& appConfPath)
{
    // A new object reads the file each call, so tests see what was written, not the shared
    // instance's memory.
    ApplicationSettings stored;
    stored.read(appConfPath);
    return stored.generalParams().lastUpdate;
}

void storeLastUpdate(const QDateTime& lastUpdate)
{
    // Changes only lastUpdate in the shared settings and writes them.
    ApplicationSettings* settings = ApplicationSettings::instance();
    ApplicationSettings::GeneralParams params = settings->generalParams();
    params.lastUpdate = lastUpdate;
    settings->setGeneralParams(params);
    QVERIFY(settings->write());
}

} // namespace

// initTestCase starts the service once for all tests. init then gives each test fresh settings,
// installs the service's CA next to user.conf, and makes a new view, scripted dialogs and URL
// recorder, which the presenter from makePresenter uses.
class TestHelpPresenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionShowsVersionAndLastCheck_data();
    void constructionShowsVersionAndLastCheck();
    void checkForUpdatesRecordsTodayAndSaysLatest();
    void periodicCheck_data();
    void periodicCheck();
    void accountPagesOpenWithTheKeyAndRenewIt_data();
    void accountPagesOpenWithTheKeyAndRenewIt();
    void failedKeyRefreshKeepsTheKeySilently_data();
    void failedKeyRefreshKeepsTheKeySilently();
    void keyOfAnAccountLoggedOutMeanwhileIsNotStored();
    void supportQuestionArrivesIntact();
    void failedSupportQuestionIsReportedAndNotStored_data();
    void failedSupportQuestionIsReportedAndNotStored();

private:
    // The presenter with requests to the stand-in, trusted through `configDir`'s CA (the
    // folder of user.conf unless told otherwise).
    std::unique_ptr<HelpPresenter> makePresenter(const QString& configDir = QString());
    // Waits (bounded) until the key refreshes asked for so far have their answers.
    bool waitForKeyRefresh(HelpPresenter* presenter);
    // Today's local date in the form the view shows.
    QString today() const { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

    // Started once and shared by every test, so its login and submission lists grow across tests.
    // Tests read the last entries or compare counts.
    ServiceFixture m_service;
    std::unique_ptr<TestSupport::TempAppSettings> m_appSettings;
    std::unique_ptr<TestSupport::TempUserSettings> m_userSettings;
    std::unique_ptr<TestSupport::TestHelpView> m_view;
    // Holds answers queued by the tests. cleanup fails the test if any answer was left unused.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    // Collects the URLs the presenter asks to open, so no browser starts.
    std::unique_ptr<TestSupport::RecordingUrlOpener> m_browser;
};

void TestHelpPresenter::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    QVERIFY2(m_service.addAccount({accountName, accountPassword, QStringLiteral("cvt-help"),
                                   QStringLiteral("ssh-pw")}),
             qPrintable(m_service.errorString()));
}

void TestHelpPresenter::init()
{
    m_appSettings = std::make_unique<TestSupport::TempAppSettings>();
    QVERIFY(m_appSettings->isValid());
    m_userSettings = std::make_unique<TestSupport::TempUserSettings>(account());
    QVERIFY(m_userSettings->isValid());
    // This CA in the user config folder is what makePresenter's default ServiceApi trusts.
    QVERIFY(m_service.installCa(m_userSettings->configDir()));
    m_view = std::make_unique<TestSupport::TestHelpView>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_browser = std::make_unique<TestSupport::RecordingUrlOpener>();
}

void TestHelpPresenter::cleanup()
{
    // Counted before the dialogs are destroyed, and compared last, so every object is released
    // even when the comparison fails and returns.
    const int unanswered = m_dialogs->unansweredCount();
    m_browser.reset();
    m_dialogs.reset();
    m_view.reset();
    m_userSettings.reset();
    m_appSettings.reset();
    QCOMPARE(unanswered, 0);
}

std::unique_ptr<HelpPresenter> TestHelpPresenter::makePresenter(const QString& configDir)
{
    // A null configDir picks user.conf's folder. Any other path, such as an empty temporary
    // folder, is where the CA is looked for.
    const ServiceApi api(m_service.baseUrl(),
                         configDir.isNull() ? m_userSettings->configDir() : configDir);
    // The presenter borrows the view, dialogs and browser, which cleanup destroys only after the
    // test's local presenter is gone.
    return std::make_unique<HelpPresenter>(m_view.get(), m_dialogs.get(), m_browser.get(), api);
}

bool TestHelpPresenter::waitForKeyRefresh(HelpPresenter* presenter)
{
    const Core::AuthKeyRefresher* refresher = presenter->model()->keyRefresher();
    // The wait ends when every refresh asked for has been answered (pendingCount is zero) or when
    // replyTimeoutMs runs out.
    return TestSupport::waitUntil([refresher] { return refresher->pendingCount() == 0; },
                                  replyTimeoutMs);
}

void TestHelpPresenter::constructionShowsVersionAndLastCheck_data()
{
    QTest::addColumn<QDateTime>("lastUpdate");
    QTest::addColumn<QString>("shown");

    const QDateTime noon2000 = QDateTime(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC);
    // The epoch, and one millisecond before noon, both show an empty date.
    QTest::newRow("never checked") << QDateTime::fromMSecsSinceEpoch(0) << QString();
    QTest::newRow("2000-01-01 11:59:59.999 UTC")
        << QDateTime::fromMSecsSinceEpoch(Q_INT64_C(946727999999), Qt::UTC) << QString();
    QTest::newRow("2000-01-01 12:00 UTC")
        << noon2000 << noon2000.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
    // This literal assumes noon UTC is still 17 May in the local zone.
    QTest::newRow("2024-05-17 12:00 UTC")
        << QDateTime(QDate(2024, 5, 17), QTime(12, 0), Qt::UTC) << QStringLiteral("17.05.2024");
}

void TestHelpPresenter::constructionShowsVersionAndLastCheck()
{
    QFETCH(QDateTime, lastUpdate);
    QFETCH(QString, shown);
    storeLastUpdate(lastUpdate);

    const std::unique_ptr<HelpPresenter> presenter = makePresenter();

    // Construction sets only the version and last check, with no dialog and no page opened.
    QCOMPARE(m_view->calls, (QStringList{QStringLiteral("setVersion(3.1.0)"),
                                         QStringLiteral("setLastUpdate(%1)").arg(shown)}));
    QVERIFY(m_dialogs->requests().isEmpty());
    QVERIFY(m_browser->urls.isEmpty());
}

void TestHelpPresenter::checkForUpdatesRecordsTodayAndSaysLatest()
{
    const std::unique_ptr<HelpPresenter> presenter = makePresenter();
    QSignalSpy messages(presenter.get(), &HelpPresenter::messageSended);
    QCOMPARE(m_view->lastUpdate, QString());
    const QDateTime before = QDateTime::currentDateTime();
    // Queued for the box the check shows. An unused answer would fail cleanup.
    m_dialogs->answerMessage(IDialogs::Ok);

    // The check completes within the emission, since the box is verified with no wait after it.
    emit m_view->carrier.updatePressed();

    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(box.icon, IDialogs::Icon::Information);
    QCOMPARE(box.title, QStringLiteral("Corvalis update"));
    QCOMPARE(box.text, QStringLiteral("Current version is latest."));
    QCOMPARE(box.buttons, IDialogs::Buttons(IDialogs::Ok));
    QCOMPARE(box.parent, &m_view->carrier);
    QCOMPARE(m_view->lastUpdate, today());
    QVERIFY(storedLastUpdate(m_appSettings->appConfPath()) >= before.addMSecs(-1000));
    // A pressed check reports through the box only, never through messageSended.
    QCOMPARE(messages.count(), 0);
}

void TestHelpPresenter::periodicCheck_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("silent") << true;
    QTest::newRow("not silent") << false;
}

void TestHelpPresenter::periodicCheck()
{
    QFETCH(bool, silent);
    const std::unique_ptr<HelpPresenter> presenter = makePresenter();
    QSignalSpy messages(presenter.get(), &HelpPresenter::messageSended);
    const QDateTime before = QDateTime::currentDateTime();

    // The periodic path records today and, unless silent, emits one message (without a final
    // period). It never opens a box.
    presenter->model()->updateApp(silent);

    QVERIFY(storedLastUpdate(m_appSettings->appConfPath()) >= before.addMSecs(-1000));
    QCOMPARE(m_view->lastUpdate, today());
    QCOMPARE(messages.count(), silent ? 0 : 1);
    if (!silent)
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Current version is latest"));
    QVERIFY(m_dialogs->requests().isEmpty());
}

void TestHelpPresenter::accountPagesOpenWithTheKeyAndRenewIt_data()
{
    QTest::addColumn<bool>("faq");
    QTest::newRow("FAQ") << true;
    QTest::newRow("support page") << false;
}

void TestHelpPresenter::accountPagesOpenWithTheKeyAndRenewIt()
{
    QFETCH(bool, faq);
    const std::unique_ptr<HelpPresenter> presenter = makePresenter();
    // Used only to build the expected URL with oldKey.
    const ServiceApi api(m_service.baseUrl());

    if (faq)
        emit m_view->carrier.faqLinkActivated();
    else
        emit m_view->carrier.supportLinkActivated();

    const QUrl expected = api.accountPageUrl(
        faq ? ServiceApi::AccountPage::Faq : ServiceApi::AccountPage::Support, oldKey);
    // The page opens at once with the old key in its query. The key refresh follows.
    QCOMPARE(m_browser->urls, QList<QUrl>{expected});
    QCOMPARE(expected.query(), faq ? QStringLiteral("rqst=%1&mod=v2_user_faq").arg(oldKey)
                                   : QStringLiteral("rqst=%1&mod=v2_support").arg(oldKey));
    QVERIFY(waitForKeyRefresh(presenter.get()));
    // After the page opens, a new login replaces the key with 32 lowercase hex digits.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(authKeyNow()).hasMatch(),
             qPrintable(authKeyNow()));
    QVERIFY(authKeyNow() != oldKey);
    const ServiceFixture::LoginAttempt attempt = m_service.loginAttempts().last();
    QCOMPARE(attempt.account, accountName);
    QVERIFY(attempt.succeeded);
    // The login form carries exactly these fields, in this order, with appID 2.
    QCOMPARE(attempt.fields, (QStringList{"login", "password", "appID"}));
    QCOMPARE(attempt.appId, QStringLiteral("2"));
    QVERIFY(m_dialogs->requests().isEmpty());
}

void TestHelpPresenter::failedKeyRefreshKeepsTheKeySilently_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("password");
    QTest::newRow("the service's error text") << true << QStringLiteral("wrong");
    QTest::newRow("untrusted service") << false << accountPassword;
}

void TestHelpPresenter::failedKeyRefreshKeepsTheKeySilently()
{
    QFETCH(bool, trusted);
    QFETCH(QString, password);
    // Replaces init's account. With "wrong", the stored digest no longer matches the service.
    UserSettings::instance()->setAccount(account(password));
    // An empty folder holds no CA, so the untrusted row fails TLS verification.
    QTemporaryDir withoutCa;
    const std::unique_ptr<HelpPresenter> presenter =
        makePresenter(trusted ? QString() : withoutCa.path());
    QSignalSpy messages(presenter.get(), &HelpPresenter::messageSended);
    QSignalSpy answers(presenter->model()->keyRefresher(), &Core::AuthKeyRefresher::finished);

    emit m_view->carrier.faqLinkActivated();

    QVERIFY(waitForKeyRefresh(presenter.get()));
    QCOMPARE(answers.count(), 1);
    const auto reply = answers.first().first().value<ServiceApi::KeyRefreshReply>();
    // The refused login still answers with a non-empty value (the service's error text), and it
    // must not become the key.
    if (trusted)
        QVERIFY(!reply.value.isEmpty());
    else
        QCOMPARE(reply.networkError, QNetworkReply::SslHandshakeFailedError);
    // A failed refresh changes nothing visible: the key stays, the page opened once, and there is
    // no dialog or message.
    QCOMPARE(authKeyNow(), oldKey);
    QCOMPARE(m_browser->urls.size(), 1);
    QVERIFY(m_dialogs->requests().isEmpty());
    QCOMPARE(messages.count(), 0);
}

void TestHelpPresenter::keyOfAnAccountLoggedOutMeanwhileIsNotStored()
{
    const std::unique_ptr<HelpPresenter> presenter = makePresenter();
    emit m_view->carrier.supportLinkActivated();
    // Logs out right after the request leaves, before its answer arrives.
    UserSettings::instance()->setAccount({});

    QVERIFY(waitForKeyRefresh(presenter.get()));

    QVERIFY(m_service.loginAttempts().last().succeeded);
    // The service accepted the login, but the new key is not written into the emptied account.
    QCOMPARE(authKeyNow(), QString());
}

void TestHelpPresenter::supportQuestionArrivesIntact()
{
    const std::unique_ptr<HelpPresenter> presenter = makePresenter();
    QSignalSpy sent(presenter.get(), &HelpPresenter::supportDataSended);
    // Mixes '&', '=', '+', '%', non-Latin text and a newline, all of which form encoding must
    // escape for the text to arrive unchanged.
    const QString question = QStringLiteral(
        "a=1&b=2 + 100% sure? Grüße aus Köln, ñandú, 日本語\nline two & done=yes");

    m_dialogs->answerMessage(IDialogs::Ok);
    emit m_view->carrier.sendDataTriggered(question);

    // On its way, the question can be sent once only, and stays in the editor.
    QVERIFY(m_view->sending);
    QCOMPARE(m_view->questionsCleared, 0);
    QVERIFY(TestSupport::waitForCount(sent, 1, replyTimeoutMs));
    // true reports success. The view is cleared once and the box confirms it.
    QCOMPARE(sent.first().first().toBool(), true);
    QVERIFY(!m_view->sending);
    QCOMPARE(m_view->questionsCleared, 1);
    QCOMPARE(m_dialogs->requests().size(), 1);
    QCOMPARE(m_dialogs->lastRequest().title, QStringLiteral("Sending support data"));
    QCOMPARE(m_dialogs->lastRequest().text, QStringLiteral("Your data sended to support successfully"));
    const ServiceFixture::SupportSubmission submission = m_service.supportSubmissions().last();
    // The service got the exact text, with fields in this order and os_version from OsProber for
    // this machine.
    QCOMPARE(submission.userText, question);
    QCOMPARE(submission.account, accountName);
    QCOMPARE(submission.qvVersion, QStringLiteral("3.1.0"));
    QCOMPARE(submission.osVersion, Sys::OsProber().osName());
    QCOMPARE(submission.fields,
             (QStringList{"login", "password", "qv_version", "os_version", "user_text"}));
}

// A question that did not go out stays in the editor, and the message says why.
void TestHelpPresenter::failedSupportQuestionIsReportedAndNotStored_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::newRow("untrusted service (no service-ca.pem)") << false << accountPassword
                                                           << QStringLiteral("SSL handshake failed");
    QTest::newRow("account refused") << true << QStringLiteral("wrong")
                                     << QStringLiteral("the service answered 403 Forbidden");
}

void TestHelpPresenter::failedSupportQuestionIsReportedAndNotStored()
{
    QFETCH(bool, trusted);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    UserSettings::instance()->setAccount(account(password));
    QTemporaryDir withoutCa;
    const std::unique_ptr<HelpPresenter> presenter =
        makePresenter(trusted ? QString() : withoutCa.path());
    QSignalSpy sent(presenter.get(), &HelpPresenter::supportDataSended);
    // Counted before sending, because submissions accumulate across tests.
    const qsizetype storedBefore = m_service.supportSubmissions().size();

    m_dialogs->answerMessage(IDialogs::Ok);
    emit m_view->carrier.sendDataTriggered(QStringLiteral("Is anyone there?"));

    QVERIFY(TestSupport::waitForCount(sent, 1, replyTimeoutMs));
    // false reports failure, and the service stored nothing new.
    QCOMPARE(sent.first().first().toBool(), false);
    QCOMPARE(m_service.supportSubmissions().size(), storedBefore);
    QCOMPARE(m_view->questionsCleared, 0);
    QVERIFY(!m_view->sending); // it can be sent again
    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.title, QStringLiteral("Sending support data"));
    // The box text is a fixed prefix plus the reason for the row, and ends with the note that the
    // question is kept.
    QVERIFY2(box.text.startsWith(QStringLiteral("Your question could not be sent: ") + reason), qPrintable(box.text));
    QVERIFY2(box.text.endsWith(QStringLiteral("It is still in the form; please send it again later.")),
             qPrintable(box.text));
}

QTEST_MAIN(TestHelpPresenter)
#include "tst_helppresenter.moc"
