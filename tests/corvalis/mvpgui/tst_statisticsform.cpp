// The account page on its real widgets in the program's look, on a private X display, driven by
// clicks against the service stand-in over verified TLS; boxes answered by script, the browser
// only recorded.
#include "mvpgui/statisticsform.h"

#include "core/authkeyrefresher.h"
#include "core/serviceapi.h"
#include "core/usersettings.h"
#include "gui/desktopurlopener.h"

#include "support/picturecheck.h"
#include "support/capitalstranslator.h"
#include "support/guitest.h"
#include "support/nodacoverride.h"
#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/servicefixture.h"
#include "support/tempusersettings.h"
#include "support/waits.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Core::ServiceApi;
using Core::UserSettings;
using MvpCore::IDialogs;
using MvpCore::StatisticsViewSignals;
using MvpGui::StatisticsForm;
using TestSupport::ScriptedDialogs;
using TestSupport::ServiceFixture;

namespace {

const QString accountName = QStringLiteral("Zoë <i>&</i> Co");
const QString accountPassword = QStringLiteral("s3cret=ü&");
// The key has the same shape the test demands of a refreshed key: 32 lower-case hex digits. So
// only the comparison authKeyNow() != oldKey shows that a refresh replaced it.
const QString oldKey = QStringLiteral("0123456789abcdef0123456789abcdef");
constexpr int replyTimeoutMs = 15000;

// These are the exact rich-text status strings the form is expected to set. shownRows reduces them
// to words, and under the capitals translator the whole string, tags included, comes back
// upper-cased.
const QString active = QStringLiteral("<font color=#33cc00>Active</font>");
const QString inactive = QStringLiteral("<font color=#FF0000>Inactive</font>");

// The labels of both subscription rows in the order status, start, next payment, end date.
const char* const rowLabels[] = {"status1", "startDate1", "nextDate1", "endDate1",
                                 "status2", "startDate2", "nextDate2", "endDate2"};
// These are the six date labels, rowLabels without the two status labels. They are checked for
// their starting placeholder and for plain-text format.
const char* const dateLabels[] = {"startDate1", "nextDate1", "endDate1",
                                  "startDate2", "nextDate2", "endDate2"};

UserSettings::Account account(const QString& password = accountPassword)
{
    return {QStringLiteral("cvt-account"), QStringLiteral("ssh-pw"), accountName,
            ServiceApi::passwordDigest(password), oldKey};
}

// "TYPE,START,NEXT,END" records, as the login reply leaves them.
QList<UserSettings::Subscription*> records(const QStringList& specs)
{
    // Each record is allocated with new and handed to setSubscriptions; nothing here deletes it.
    // Missing fields come out empty because QStringList::value returns an empty string past the
    // end, and an empty type gives toInt() == 0. Example: "1,2024-05-01,2024-06-01," splits into
    // four parts with an empty end date. "3,,," gives type 3 with three empty dates.
    QList<UserSettings::Subscription*> list;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(','));
        list << new UserSettings::Subscription{parts.value(0).toInt(), 1, parts.value(1),
                                               parts.value(2), parts.value(3)};
    }
    return list;
}

// What the rows show, status labels by their word ("Active", "Inactive", the placeholder).
QStringList shownRows(const QWidget* form)
{
    // Any text that is neither status string passes through unchanged: dates, "-", or the starting
    // placeholder. An unexpected status markup therefore shows up verbatim in the failure message.
    QStringList shown;
    for (const char* name : rowLabels) {
        const QString text = TestSupport::findWidget<QLabel>(form, QLatin1String(name))->text();
        shown << (text == active ? QStringLiteral("Active")
                  : text == inactive ? QStringLiteral("Inactive")
                                     : text);
    }
    return shown;
}

// Records what the desktop's URL handler was asked to open.
class UrlHandler : public QObject
{
    Q_OBJECT

public:
    // These are the URLs in the order the handler received them; the test expects exactly one.
    QList<QUrl> urls;

public slots:
    // QDesktopServices::setUrlHandler calls this slot by its name "open" with a QUrl. It must stay
    // a slot with that name and that parameter.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TestStatisticsForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void widgetsAndTexts_data();
    void widgetsAndTexts();
    void statisticsAreSwitchedOff();
    void subscriptionRows_data();
    void subscriptionRows();
    void serviceTextsShowLiterally();
    void keyRefreshButtons_data();
    void keyRefreshButtons();
    void failedKeyRefreshWarns_data();
    void failedKeyRefreshWarns();
    void logout_data();
    void logout();
    void logoutThatCannotRemoveTheAccountSaysSo();
    void languageChangeRenewsTheTexts();
    void desktopUrlOpenerUsesTheDesktopsHandler();
    void screenshotWithTwoSubscriptions();

private:
    // A form whose requests trust the stand-in through `configDir`'s CA (the folder of
    // user.conf unless told otherwise), shown.
    void makeForm(const QString& configDir = QString());
    // This finds a descendant of the current form by object name and type, so it always looks in
    // the form built last.
    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        return TestSupport::findWidget<T>(m_form.get(), QLatin1String(name));
    }
    // This clicks through TestSupport::clickButton. A disabled button does not react, which
    // keyRefreshButtons relies on for its second press.
    void click(const char* name) { TestSupport::clickButton(widget<QAbstractButton>(name)); }
    // This returns false when the form has no refresher child, or when its requests are still
    // pending after replyTimeoutMs.
    bool waitForKeyRefresh() const;
    QString authKeyNow() const { return UserSettings::instance()->account().authKey; }

    ServiceFixture m_service;
    std::unique_ptr<TestSupport::TempUserSettings> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TestSupport::RecordingUrlOpener> m_browser;
    // The form receives raw pointers to the dialogs and the browser, so cleanup() destroys it
    // before those two.
    std::unique_ptr<StatisticsForm> m_form;
};

void TestStatisticsForm::initTestCase()
{
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // The account carries two subscription records. screenshotWithTwoSubscriptions expects them as
    // the second and third entries of the login reply, with their times dropped from what the page
    // shows.
    QVERIFY2(m_service.addAccount(
                 {accountName, accountPassword, QStringLiteral("cvt-account"),
                  QStringLiteral("ssh-pw"),
                  {QStringLiteral("1,1,2024-05-01 10:00:00,2024-06-01 10:00:00,"),
                   QStringLiteral("2,1,2023-11-15 09:30:00,,2024-11-15 09:30:00")}}),
             qPrintable(m_service.errorString()));
}

void TestStatisticsForm::init()
{
    // The settings are temporary and filled with account(), so a test's logout or key change
    // cannot reach the next test.
    m_settings = std::make_unique<TestSupport::TempUserSettings>(account());
    QVERIFY(m_settings->isValid());
    QVERIFY(m_service.installCa(m_settings->configDir()));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_browser = std::make_unique<TestSupport::RecordingUrlOpener>();
    makeForm();
}

void TestStatisticsForm::cleanup()
{
    // The counts are read before the resets destroy the dialogs. They are compared only after
    // teardown, because a failing QCOMPARE returns at once and would otherwise leave the form and
    // settings alive.
    const int unanswered = m_dialogs->unansweredCount();
    const int pending = m_dialogs->pendingAnswerCount();
    // The form goes first because it still points at the browser and the dialogs.
    m_form.reset();
    m_browser.reset();
    m_dialogs.reset();
    m_settings.reset();
    QCOMPARE(unanswered, 0);
    QCOMPARE(pending, 0);
}

void TestStatisticsForm::makeForm(const QString& configDir)
{
    // The previous form is destroyed before its successor is built, so at most one form is shown
    // and findChild sees only the new refresher.
    m_form.reset();
    // The test only checks for a null string. A default argument falls back to the settings
    // folder, while a path such as a QTemporaryDir's is used as given even though it holds no CA.
    const ServiceApi api(m_service.baseUrl(),
                         configDir.isNull() ? m_settings->configDir() : configDir);
    m_form = std::make_unique<StatisticsForm>(m_dialogs.get(), m_browser.get(),
                                              UserSettings::instance(), api);
    m_form->show();
    // Clicks and screenshots need the window mapped on the display, so the wait happens before any
    // test touches the form.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

bool TestStatisticsForm::waitForKeyRefresh() const
{
    // The refresher is looked up among the form's children, so a form without one makes the wait
    // fail instead of passing.
    const auto* refresher = m_form->findChild<Core::AuthKeyRefresher*>();
    return refresher && TestSupport::waitUntil(
                            [refresher] { return refresher->pendingCount() == 0; }, replyTimeoutMs);
}

// These are the page's texts right after it is built, before any updateSubscriptions call. That is
// why the status labels still read "TextLabel" and every date label "28 Jun 2012".
void TestStatisticsForm::widgetsAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text"); // text, or title of a group box

    // The widget's name doubles as the row's name and as its first column.
    const auto row = [](const char* name, const char* className, const QString& text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className) << text;
    };
    row("groupBox", "QGroupBox", "Your profile");
    // The account name is expected HTML-escaped inside the bold tags, so its `<i>` is shown as
    // characters.
    row("label", "QLabel", "You logged in as <b> Zoë &lt;i&gt;&amp;&lt;/i&gt; Co </b>");
    row("visitButton", "QPushButton", "View my profile on the website");
    row("unlinkButton", "QPushButton", "Logout");
    row("waitLabel", "QLabel", "Waiting for server...");
    row("groupBox_2", "QGroupBox", "Subscription status");
    row("statusTitleBg", "QWidget", QString());
    row("label_2", "QLabel", "SERVICE");
    row("label_3", "QLabel", "STATUS");
    row("label_4", "QLabel", "END DATE");
    row("label_5", "QLabel", "NEXT PAYMENT");
    row("label_6", "QLabel", "START DATE");
    row("baSubscription", "QLabel", "Privacy tunnel");
    row("vpnSubscription", "QLabel", "VPN");
    for (const char* name : {"status1", "status2"})
        row(name, "QLabel", "TextLabel");
    for (const char* name : dateLabels)
        row(name, "QLabel", "28 Jun 2012");
    row("line", "QFrame", QString());
    row("detailsButton", "QPushButton", "Detailed information");
}

void TestStatisticsForm::widgetsAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);

    QCOMPARE(m_form->windowTitle(), QStringLiteral("My account"));
    QWidget* found = widget(qPrintable(name));
    QVERIFY(found);
    // A group box keeps its text in the title property. verifyFormWidget is therefore given an
    // empty text for it, and the title is compared separately below.
    const bool groupBox = className == QLatin1String("QGroupBox");
    TestSupport::verifyFormWidget(m_form.get(), name, className, groupBox ? QString() : text,
                                  found->parentWidget()->rect());
    if (groupBox)
        QCOMPARE(found->property("title").toString(), text);
    // Everything lies inside the page, the wait label only while a request is out.
    QVERIFY(m_form->rect().contains(QRect(found->mapTo(m_form.get(), QPoint()), found->size())));
    QCOMPARE(found->isHidden(), name == QLatin1String("waitLabel"));
}

void TestStatisticsForm::statisticsAreSwitchedOff()
{
    // The spy is attached before the calls, so any clearing signal they send would be counted.
    QSignalSpy cleared(m_form->viewSignals(), &StatisticsViewSignals::clearStatisticsTriggered);
    m_form->setStatisticsEnabled(true);
    m_form->setStatisticsTableModel(nullptr);
    // The form must report statistics as off even right after being asked to enable them, and it
    // must not ask for them to be cleared.
    QVERIFY(!m_form->statisticsEnabled());
    QCOMPARE(cleared.count(), 0);
}

void TestStatisticsForm::subscriptionRows_data()
{
    // A non-empty "before" list is shown first, so a case can check what a second update leaves
    // behind.
    QTest::addColumn<QStringList>("before"); // records shown first, if any
    QTest::addColumn<QStringList>("specs");
    QTest::addColumn<QStringList>("shown"); // status, start, next, end of both rows

    const QString a = QStringLiteral("Active");
    const QString i = QStringLiteral("Inactive");
    const QString d = QStringLiteral("-");
    // With no record, both rows show "Inactive" and "-" in every date.
    QTest::newRow("no subscription") << QStringList() << QStringList()
                                     << QStringList{i, d, d, d, i, d, d, d};
    QTest::newRow("one of type 1: the BA row")
        << QStringList() << QStringList{"1,2024-05-01,2024-06-01,"}
        << QStringList{a, "2024-05-01", "2024-06-01", d, i, d, d, d};
    QTest::newRow("one of type 2: the VPN row")
        << QStringList() << QStringList{"2,2024-05-01,,2024-07-01"}
        << QStringList{i, d, d, d, a, "2024-05-01", d, "2024-07-01"};
    QTest::newRow("one of type 3 fills both")
        << QStringList() << QStringList{"3,2024-05-01,2024-06-01,2024-12-01"}
        << QStringList{a, "2024-05-01", "2024-06-01", "2024-12-01",
                       a, "2024-05-01", "2024-06-01", "2024-12-01"};
    QTest::newRow("type 0 (none) fills neither")
        << QStringList() << QStringList{"0,,,"} << QStringList{i, d, d, d, i, d, d, d};
    // Two records of one type fill the same row in turn, so the later record's dates are the ones
    // that stay.
    QTest::newRow("two of type 1: the second's dates remain")
        << QStringList() << QStringList{"1,2024-01-01,2024-02-01,", "1,2024-03-01,2024-04-01,"}
        << QStringList{a, "2024-03-01", "2024-04-01", d, i, d, d, d};
    QTest::newRow("type 1 and type 2")
        << QStringList() << QStringList{"1,2024-01-01,2024-02-01,", "2,2023-06-01,,2024-06-01"}
        << QStringList{a, "2024-01-01", "2024-02-01", d, a, "2023-06-01", d, "2024-06-01"};
    // Only the first two records count. The type 0 record fills nothing, the type 1 record fills
    // the first row, and the type 3 record that would fill both is ignored.
    QTest::newRow("a third record is not shown")
        << QStringList()
        << QStringList{"0,,,", "1,2024-01-01,2024-02-01,", "3,2020-01-01,2020-02-01,2020-03-01"}
        << QStringList{a, "2024-01-01", "2024-02-01", d, i, d, d, d};
    // Empty next and end dates become "-", but an empty start date stays empty.
    QTest::newRow("empty dates: next and end '-', start empty")
        << QStringList() << QStringList{"3,,,"} << QStringList{a, "", d, d, a, "", d, d};
    // The type 1 update rewrites only the first row. The second row keeps the 2023 dates the
    // earlier type 3 record put there.
    QTest::newRow("a row no record fills keeps what it showed")
        << QStringList{"3,2023-01-01,2023-02-01,2023-03-01"}
        << QStringList{"1,2024-01-01,2024-02-01,"}
        << QStringList{a, "2024-01-01", "2024-02-01", d,
                       a, "2023-01-01", "2023-02-01", "2023-03-01"};
    // An empty list, unlike a list that misses a row, resets both rows.
    QTest::newRow("no subscription any more")
        << QStringList{"3,2023-01-01,2023-02-01,2023-03-01"} << QStringList()
        << QStringList{i, d, d, d, i, d, d, d};
}

void TestStatisticsForm::subscriptionRows()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, specs);
    QFETCH(QStringList, shown);

    // The form reads subscriptions from the settings only when updateSubscriptions is called, so
    // each list is set first and then shown.
    UserSettings* settings = UserSettings::instance();
    if (!before.isEmpty()) {
        settings->setSubscriptions(records(before));
        m_form->updateSubscriptions();
    }
    settings->setSubscriptions(records(specs));
    m_form->updateSubscriptions();

    QCOMPARE(shownRows(m_form.get()), shown);
}

void TestStatisticsForm::serviceTextsShowLiterally()
{
    // None of these strings contains a comma, so joining them with "," and splitting in records()
    // gives back exactly four fields.
    const QString link = QStringLiteral("<a href=\"x\">y</a>");
    const QString image = QStringLiteral("<img src=\"file:///etc/passwd\">");
    const QString bold = QStringLiteral("<b>2024-06-01</b>");
    UserSettings::instance()->setSubscriptions(
        records({QStringList{"3", link, bold, image}.join(',')}));

    m_form->updateSubscriptions();

    // Type 3 fills both rows, so the link appears as the start date of each row.
    for (const char* name : {"startDate1", "startDate2"})
        QCOMPARE(widget<QLabel>(name)->text(), link);
    QCOMPARE(widget<QLabel>("nextDate1")->text(), bold);
    QCOMPARE(widget<QLabel>("endDate2")->text(), image);
    // The date labels must be plain text, so markup coming from the service is shown as characters
    // and never rendered as a link or an image.
    for (const char* name : dateLabels)
        QCOMPARE(widget<QLabel>(name)->textFormat(), Qt::PlainText);
    // The page's own texts stay rich: the colour of the status and the account in bold.
    for (const char* name : {"status1", "status2", "label"})
        QCOMPARE(widget<QLabel>(name)->textFormat(), Qt::RichText);
    // The account name must stay escaped even though this label is rich text.
    QVERIFY(widget<QLabel>("label")->text().contains(QStringLiteral("&lt;i&gt;&amp;&lt;/i&gt;")));
}

void TestStatisticsForm::keyRefreshButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("opensProfile");
    // Both buttons start a key refresh, but only visitButton also opens the profile page in the
    // browser.
    QTest::newRow("View my profile") << QStringLiteral("visitButton") << true;
    QTest::newRow("Detailed information") << QStringLiteral("detailsButton") << false;
}

void TestStatisticsForm::keyRefreshButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, opensProfile);
    const QString other = button == QLatin1String("visitButton") ? QStringLiteral("detailsButton")
                                                                  : QStringLiteral("visitButton");
    // The logins before this test are counted, so only the login this refresh causes is examined.
    const qsizetype loginsBefore = m_service.loginAttempts().size();

    click(qPrintable(button));
    // A second press before the answer: the button no longer takes it.
    click(qPrintable(button));

    QVERIFY(widget("waitLabel")->isVisible());
    QVERIFY(!widget(qPrintable(button))->isEnabled());
    QVERIFY(widget(qPrintable(other))->isEnabled());
    // A ServiceApi without a settings folder is used here only to build the expected URL. The
    // profile is opened with the old key at once, before the refresh answers.
    const QUrl profile =
        ServiceApi(m_service.baseUrl()).accountPageUrl(ServiceApi::AccountPage::Profile, oldKey);
    QCOMPARE(m_browser->urls, opensProfile ? QList<QUrl>{profile} : QList<QUrl>());
    QCOMPARE(profile.query(), QStringLiteral("rqst=") + oldKey);

    QVERIFY(waitForKeyRefresh());
    QVERIFY(!widget("waitLabel")->isVisible());
    QVERIFY(widget("visitButton")->isEnabled());
    QVERIFY(widget("detailsButton")->isEnabled());
    // The new key must again be 32 lower-case hex digits and differ from the old one; a failure
    // prints the key.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(authKeyNow()).hasMatch(),
             qPrintable(authKeyNow()));
    QVERIFY(authKeyNow() != oldKey);
    const QList<ServiceFixture::LoginAttempt> logins = m_service.loginAttempts();
    QCOMPARE(logins.size(), loginsBefore + 1);
    // The login carries its fields in this order, and the account name is taken from the stored
    // settings.
    QCOMPARE(logins.last().fields, (QStringList{"login", "password", "appID"}));
    QCOMPARE(logins.last().account, accountName);
    QVERIFY(m_dialogs->requests().isEmpty());
}

void TestStatisticsForm::failedKeyRefreshWarns_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("warning"); // empty: the service's own text
    QTest::newRow("the service's error text") << true << QStringLiteral("wrong") << QString();
    // The password is right here, but the form is built on a folder without the CA, so verified
    // TLS fails and the program's fixed text is expected.
    QTest::newRow("untrusted service") << false << accountPassword
                                       << QStringLiteral("Can't connect to the server.");
}

void TestStatisticsForm::failedKeyRefreshWarns()
{
    QFETCH(bool, trusted);
    QFETCH(QString, password);
    QFETCH(QString, warning);
    // The account is replaced before the click. In the trusted row, the form built by init stays
    // in use.
    UserSettings::instance()->setAccount(account(password));
    // The empty folder lives until the function ends, so its path stays valid while the request is
    // out.
    QTemporaryDir withoutCa;
    if (!trusted)
        makeForm(withoutCa.path());
    // The spy sits on the refresher of the current form, including the one rebuilt for the
    // untrusted row.
    QSignalSpy answers(m_form->findChild<Core::AuthKeyRefresher*>(),
                       &Core::AuthKeyRefresher::finished);
    // The box's answer is scripted before the click. cleanup() fails the test both on an
    // unanswered box and on an answer left unused.
    m_dialogs->answerMessage(IDialogs::Ok);

    click("detailsButton");
    QVERIFY(waitForKeyRefresh());

    QCOMPARE(answers.count(), 1);
    // The refresher's reply is the first argument of its one finished signal; its value holds the
    // service's error text.
    const auto reply = answers.first().first().value<ServiceApi::KeyRefreshReply>();
    if (warning.isEmpty()) {
        QVERIFY(!reply.value.isEmpty());
        warning = reply.value;
    }
    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.icon, IDialogs::Icon::Warning);
    QCOMPARE(box.title, QStringLiteral("Warning"));
    QCOMPARE(box.text, warning);
    QCOMPARE(box.buttons, IDialogs::Buttons(IDialogs::Ok));
    QCOMPARE(box.parent, m_form->viewSignals());
    // A failed refresh keeps the old key and still hides the wait label and enables the button
    // again.
    QCOMPARE(authKeyNow(), oldKey);
    QVERIFY(!widget("waitLabel")->isVisible());
    QVERIFY(widget("detailsButton")->isEnabled());
}

void TestStatisticsForm::logout_data()
{
    QTest::addColumn<IDialogs::Button>("answer");
    QTest::newRow("No") << IDialogs::No;
    QTest::newRow("Yes") << IDialogs::Yes;
}

void TestStatisticsForm::logout()
{
    QFETCH(IDialogs::Button, answer);
    UserSettings* settings = UserSettings::instance();
    // A type 3 record makes the first row "Active" before logout, so a reset of the rows can be
    // seen.
    settings->setSubscriptions(records({"3,2024-01-01,2024-02-01,"}));
    m_form->updateSubscriptions();
    QSignalSpy lost(m_form->viewSignals(), &StatisticsViewSignals::lostUserSettings);
    // The settings file is read before the click so a "No" answer can be checked to leave it byte
    // for byte unchanged. An unreadable file counts as empty.
    const QByteArray fileBefore = [this] {
        QFile file(m_settings->userConfPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    m_dialogs->answerMessage(answer);

    click("unlinkButton");

    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.icon, IDialogs::Icon::Question);
    QCOMPARE(box.title, QStringLiteral("Confirmation request"));
    QCOMPARE(box.text, QStringLiteral(
        "Are you sure you want to unlink this Corvalis from the account? It will remove all your "
        "account data from this Corvalis and you won't be able to download torrents. You can log "
        "in again anytime."));
    QCOMPARE(box.buttons, IDialogs::Buttons(IDialogs::Yes) | IDialogs::No);
    // The question offers Yes and No, with Yes as the default.
    QCOMPARE(box.defaultButton, IDialogs::Yes);

    // This is the account as written in the settings file, compared with the one held in memory.
    const UserSettings::Account stored = m_settings->storedAccount();
    if (answer == IDialogs::No) {
        QCOMPARE(lost.count(), 0);
        QCOMPARE(settings->account().qvLogin, accountName);
        QCOMPARE(settings->account().authKey, oldKey);
        QCOMPARE(settings->subscriptions().size(), 1);
        QCOMPARE(stored.qvLogin, accountName);
        QFile file(m_settings->userConfPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fileBefore);
        QCOMPARE(shownRows(m_form.get()).first(), QStringLiteral("Active"));
        return;
    }
    // On "Yes" the form signals the loss of the settings once, and every field of the account in
    // memory is empty.
    QCOMPARE(lost.count(), 1);
    const UserSettings::Account now = settings->account();
    for (const QString& field : {now.login, now.password, now.qvLogin, now.qvPassword, now.authKey})
        QCOMPARE(field, QString());
    QVERIFY(settings->subscriptions().isEmpty());
    for (const QString& field : {stored.login, stored.password, stored.qvLogin, stored.qvPassword})
        QCOMPARE(field, QString());
    QFile file(m_settings->userConfPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Both the [account] group and the account's login must be gone from the file itself; a
    // failure prints the whole file.
    QVERIFY2(!content.contains("[account]") && !content.contains("cvt-account"),
             content.constData());
    // The servers stay: the next login needs them.
    QVERIFY(content.contains("[serversList]"));
    // The emptied subscription list turns the first row back to "Inactive".
    QCOMPARE(shownRows(m_form.get()).first(), QStringLiteral("Inactive"));
}

void TestStatisticsForm::logoutThatCannotRemoveTheAccountSaysSo()
{
    TestSupport::NoDacOverride noOverride;
    // The guard must report itself valid before the test relies on file permissions stopping a
    // write.
    QVERIFY(noOverride.isValid());
    // The settings folder keeps only read and search permission for its owner, so nothing can be
    // created in it and the account cannot be removed from the file.
    QVERIFY(QFile::setPermissions(m_settings->configDir(), QFile::ReadOwner | QFile::ExeOwner));
    QSignalSpy lost(m_form->viewSignals(), &StatisticsViewSignals::lostUserSettings);
    // There are two answers, in the order the boxes are expected: Yes to the confirmation, then Ok
    // to the warning.
    m_dialogs->answerMessage(IDialogs::Yes);
    m_dialogs->answerMessage(IDialogs::Ok);

    click("unlinkButton");

    // Write permission is restored before any comparison, so a failing QCOMPARE cannot leave the
    // folder unwritable for the temporary settings' teardown.
    QVERIFY(QFile::setPermissions(m_settings->configDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(m_dialogs->requests().size(), 2);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.icon, IDialogs::Icon::Warning);
    QCOMPARE(box.title, QStringLiteral("Warning"));
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("The account data could not be removed from the settings file: ")),
             qPrintable(box.text));
    // The program forgets the account all the same.
    QCOMPARE(lost.count(), 1);
    // The program forgets the account in memory even though the file still holds it.
    QCOMPARE(UserSettings::instance()->account().qvLogin, QString());
}

void TestStatisticsForm::languageChangeRenewsTheTexts()
{
    // A type 1 record makes status1 "Active" and leaves status2 "Inactive", so both status strings
    // are checked after translation.
    UserSettings::instance()->setSubscriptions(records({"1,2024-01-01,2024-02-01,"}));
    m_form->updateSubscriptions();

    TestSupport::CapitalsTranslator capitals;
    QVERIFY(QCoreApplication::installTranslator(&capitals));
    // Installing the translator queues a LanguageChange event, and processing events delivers it
    // to the form.
    QCoreApplication::processEvents();
    QCOMPARE(m_form->windowTitle(), QStringLiteral("MY ACCOUNT"));
    QCOMPARE(widget<QPushButton>("visitButton")->text(),
             QStringLiteral("VIEW MY PROFILE ON THE WEBSITE"));
    QCOMPARE(widget<QGroupBox>("groupBox_2")->title(), QStringLiteral("SUBSCRIPTION STATUS"));
    // Both status strings come back upper-cased, tags and colours included, so the status text
    // itself passes through translation.
    QCOMPARE(widget<QLabel>("status1")->text(), active.toUpper());
    QCOMPARE(widget<QLabel>("status2")->text(), inactive.toUpper());
    // The account's name and the service's dates are no texts to translate.
    QCOMPARE(widget<QLabel>("label")->text(),
             QStringLiteral("YOU LOGGED IN AS <B> %1 </B>").arg(accountName.toHtmlEscaped()));
    QCOMPARE(widget<QLabel>("startDate1")->text(), QStringLiteral("2024-01-01"));

    QVERIFY(QCoreApplication::removeTranslator(&capitals));
    // After the translator is removed, a second language change must restore the original texts,
    // including the status derived from the subscriptions.
    QCoreApplication::processEvents();
    QCOMPARE(widget<QLabel>("status1")->text(), active);
    QCOMPARE(widget<QPushButton>("unlinkButton")->text(), QStringLiteral("Logout"));
}

void TestStatisticsForm::desktopUrlOpenerUsesTheDesktopsHandler()
{
    // The desktop's handler for https replaced, so no browser starts.
    UrlHandler handler;
    // Qt calls the handler's "open" slot for every https URL, so no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &handler, "open");
    const QUrl url(QStringLiteral("https://127.0.0.1:1/index.php?rqst=key"));

    Gui::DesktopUrlOpener().openUrl(url);

    // The handler is unset before the comparison, so a failing QCOMPARE does not leave Qt pointing
    // at this local object after it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(handler.urls, QList<QUrl>{url});
}

void TestStatisticsForm::screenshotWithTwoSubscriptions()
{
    // The subscriptions as the stand-in's login reply gives them.
    QNetworkAccessManager manager;
    const ServiceApi api(m_service.baseUrl(), m_settings->configDir());
    QNetworkReply* reply =
        ServiceApi::send(&manager, api.loginFormRequest(accountName, accountPassword));
    QVERIFY(TestSupport::waitUntil([reply] { return reply->isFinished(); }, replyTimeoutMs));
    const ServiceApi::LoginReply login = ServiceApi::readLogin(reply);
    // deleteLater frees the reply once control returns to the event loop, after the login has been
    // read from it.
    reply->deleteLater();
    QVERIFY(login.succeeded());
    // The main subscription (type 1), then the two items: the page shows the items.
    QCOMPARE(login.subscriptions.size(), 3);
    using Subscription = UserSettings::Subscription;
    // Entries 1 and 2 are copied into new records for the settings; entry 0 is left out.
    UserSettings::instance()->setSubscriptions({new Subscription(login.subscriptions.at(1)),
                                                new Subscription(login.subscriptions.at(2))});
    m_form->updateSubscriptions();
    QCOMPARE(shownRows(m_form.get()),
             (QStringList{"Active", "2024-05-01", "2024-06-01", "-",
                          "Active", "2023-11-15", "-", "2024-11-15"}));

    click("visitButton");
    // The screenshot is taken right after the click, while the refresh is still out, so the wait
    // label must be in the picture.
    const QString waiting = TestSupport::saveScreenshot(m_form.get(), "statisticsform-waiting");
    TestSupport::PictureCheck waitingPicture(waiting, m_form.get());
    QVERIFY2(waitingPicture.shows(TestSupport::findWidget<QWidget>(m_form.get(), "waitLabel")),
             qPrintable(waitingPicture.failure()));
    QVERIFY(waitForKeyRefresh());
    // This second screenshot, after the refresh, must show every label of both rows; the wait
    // label is hidden again.
    const QString path = TestSupport::saveScreenshot(m_form.get(), "statisticsform");
    QVERIFY(!path.isEmpty() && !waiting.isEmpty());
    qInfo() << "screenshots:" << path << waiting;
    // Both subscriptions, row by row, and no more waiting.
    TestSupport::PictureCheck picture(path, m_form.get());
    for (const char* part : rowLabels)
        QVERIFY2(picture.shows(TestSupport::findWidget<QWidget>(m_form.get(), QLatin1String(part))),
                 qPrintable(picture.failure()));
    QVERIFY(!TestSupport::findWidget<QWidget>(m_form.get(), "waitLabel")->isVisible());
}

// The moc output included below is needed because UrlHandler and the test class both declare
// Q_OBJECT in this source file.
CORVALIS_XVFB_TEST_MAIN(TestStatisticsForm)
#include "tst_statisticsform.moc"
