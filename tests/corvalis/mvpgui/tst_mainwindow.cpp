// The main window on its real widgets in the program's look, on a private X display with a tray
// host: the login form typed and sent to the service stand-in over verified TLS, the page
// selectors, the encryption level, the tray icon's pictures as the screen shows them, its menu
// opened and chosen from with the pointer, Qt's own balloon for messages, closing to the tray
// and quitting through the close dialog in the application's real event loop.
#include "mvpgui/mainwindow.h"

#include "core/applicationsettings.h"
#include "core/servertablemodel.h"
#include "core/serviceapi.h"
#include "core/usersettings.h"
#include "gui/closedialog.h"
#include "gui/widgetdialogs.h"
#include "mvpcore/iclientview.h"
#include "mvpcore/iconnectionview.h"
#include "mvpcore/igeneralsettingsview.h"
#include "mvpcore/ihelpview.h"
#include "mvpcore/istatisticsview.h"
#include "mvpgui/loginform.h"
#include "mvpgui/statuspill.h"

#include "support/cannedhttpsserver.h"
#include "support/dragsource.h"
#include "support/capitalstranslator.h"
#include "support/guitest.h"
#include "support/nodacoverride.h"
#include "support/picturecheck.h"
#include "support/programdriver.h"
#include "support/recordingurlopener.h"
#include "support/screendriver.h"
#include "support/scripteddialogs.h"
#include "support/servicefixture.h"
#include "support/stringtablemodel.h"
#include "support/tempappsettings.h"
#include "support/tempusersettings.h"
#include "support/waits.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <memory>

using Core::ApplicationSettings;
using Core::ServiceApi;
using Core::UserSettings;
using MvpCore::IDialogs;
using MvpCore::IMainView;
using MvpCore::MainViewSignals;
using MvpGui::MainWindow;
using TestSupport::ScriptedDialogs;
using TestSupport::ServiceFixture;


namespace {

// The name mixes a non-ASCII letter with markup and an ampersand, so any step that treated it as
// rich text or lost its encoding would show: rightPasswordStoresTheAccount expects the stored name
// to equal it character for character, and the wrong-password test expects it as the account of
// the attempt the service saw.
const QString accountName = QStringLiteral("Zoë <b>&</b> Co");
// Holds non-ASCII letters and characters that carry meaning in a form-encoded body;
// rightPasswordStoresTheAccount checks that user.conf keeps the MD5 of its UTF-8 bytes and never
// the password itself.
const QString accountPassword = QStringLiteral("pässwörd=&+1");
const QString sshLogin = QStringLiteral("cvt-window");
const QString sshPassword = QStringLiteral("tunnel-pw-3317");
const QString idleAccountName = QStringLiteral("idle-account");
// Limit for anything that needs a round trip to the service over TLS: the login reply in
// waitForLoginReply and the warning box in the wrong-password test.
constexpr int replyTimeoutMs = 15000;
// Limit for anything the X server and the tray host must show: the icon's embedding, its picture,
// the menu opening and closing, the balloon, the pill's colour and the window's activation.
constexpr int screenTimeoutMs = 5000;

// One text covers several failures: an untrusted certificate, a port where nothing listens and a
// reply that is not XML all end in this warning, so the user is not told which one happened.
const QString cantConnect = QStringLiteral("Can't connect to the server.");

// The tray pictures' own colours, and the pill's: off, warn, ok and danger of the palette.
const QColor disconnectedColour(QStringLiteral("#8796a2"));
const QColor connectingColour(QStringLiteral("#e3a21a"));
const QColor connectedColour(QStringLiteral("#2e9d57"));
// These four are the only candidates dominantColour chooses between for the tray, so every tray
// expectation must be one of them; the pill is matched against three of them only, as its "Not
// protected" look is the alarm colour, not grey.
const QColor alarmColour(QStringLiteral("#cf4036"));

// All four credentials filled, the password kept only as ServiceApi's digest; the
// accountStateAtStart row "complete" shows that such an account opens straight on the pages with
// no box.
UserSettings::Account completeAccount()
{
    return {sshLogin, sshPassword, accountName, ServiceApi::passwordDigest(accountPassword), {}};
}

// Gives an empty array when the file can't be opened, so a before-and-after comparison also holds
// when no user.conf exists yet: both sides are empty.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a menu offers, in order: texts, "-" for a separator.
QStringList menuEntries(const QMenu* menu)
{
    QStringList entries;
    // Texts are taken as the actions hold them, mnemonic ampersands included, so a name with a
    // literal ampersand reads "&&" here and "Co&nnection Point" keeps its single one.
    for (const QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return entries;
}

// Returns the first visible top-level widget whose meta-object class name matches exactly, or null
// when there is none; it finds Qt's own balloon window, which has no public handle.
QWidget* visibleTopLevel(const char* className)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()
            && QLatin1String(widget->metaObject()->className()) == QLatin1String(className))
            return widget;
    }
    return nullptr;
}

} // namespace

// Each test slot builds its own window: init makes fresh application settings, scripted dialogs
// and a recording URL opener, createWindow adds the user settings and the window, and cleanup
// takes them down again and fails the test if a scripted answer was left unused or a box went
// unanswered.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: the service and its two accounts serve every test, so its list of login attempts
    // grows over the run.
    void initTestCase();
    void init();
    void cleanup();

    void windowAndWidgets_data();
    void windowAndWidgets();
    void selectorButtonsSwitchPages_data();
    void selectorButtonsSwitchPages();
    void inlaysFollowThePresenter();
    void accountStateAtStart_data();
    void accountStateAtStart();
    void wrongPasswordShowsTheServicesTextAndStoresNothing();
    void rightPasswordStoresTheAccount_data();
    void rightPasswordStoresTheAccount();
    void refusedLoginStoresNothing_data();
    void refusedLoginStoresNothing();
    void accountThatCannotBeSavedSaysSo();
    void logoutShowsTheLoginFormAgain();
    void webLinks_data();
    void webLinks();
    void encryptionLevel_data();
    void encryptionLevel();
    void trayMenu();
    void connectAndDisconnectAsTheStateAllows_data();
    void connectAndDisconnectAsTheStateAllows();
    void connectionStateShowsEverywhere_data();
    void connectionStateShowsEverywhere();
    void trayIconShowsTheStatus_data();
    void trayIconShowsTheStatus();
    void trayMessagesShowInTheBalloon();
    void clickOnATrayMessageOpensItsPage();
    void dropOnTheWindow_data();
    void dropOnTheWindow();
    void trayIconClicks();
    void showBringsTheWindowUp();
    void closeHidesTheWindowInTheTray();
    void exitAsksFirst_data();
    void exitAsksFirst();
    void exitWithoutAsking();
    void quitFromElsewhereEndsTheProgram();
    void languageChangeRenewsTheTexts();
    void screenshots_data();
    void screenshots();
    void driverPlacesLieOnTheirWidgets_data();
    void driverPlacesLieOnTheirWidgets();

private:
    // A window over user.conf holding `account`; boxes through `dialogs` (the scripted ones
    // unless told otherwise), requests to `serviceUrl` (the stand-in unless told otherwise),
    // trusted when `trustService`.
    void createWindow(const UserSettings::Account& account = {}, IDialogs* dialogs = nullptr,
                      const QUrl& serviceUrl = QUrl(), bool trustService = true);
    // Places and shows the window and waits until X has exposed it; screen grabs and clicks on the
    // screen need this first.
    void showWindow();
    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        // Looks up a child of the window by object name and type; names that repeat inside the
        // login form need loginWidget instead.
        return TestSupport::findWidget<T>(m_window.get(), QLatin1String(name));
    }
    MvpGui::LoginForm* loginForm() const { return widget<MvpGui::LoginForm>("loginWidget"); }
    // A widget of the login form: the pages have widgets of the same names ("label",
    // "waitLabel").
    template <typename T = QWidget>
    T* loginWidget(const char* name) const
    {
        return TestSupport::findWidget<T>(loginForm(), QLatin1String(name));
    }
    // The first QSystemTrayIcon among the window's children; the tray tests reach the icon's menu
    // and geometry through it.
    QSystemTrayIcon* tray() const { return m_window->findChild<QSystemTrayIcon*>(); }
    // Types into the login form and sends, with the Login button or Return in the password
    // field; then waits for the answer.
    void login(const QString& name, const QString& password, bool withReturn = false);
    // True once the login form stops waiting, false when replyTimeoutMs runs out first.
    bool waitForLoginReply() const;
    // The object name of the page the stacked widget shows, e.g. "helpPage".
    QString currentPageName() const;
    // Where the tray icon is on the screen, once the tray host has embedded it (null
    // otherwise), and its picture there.
    QRect embeddedTrayIcon() const;
    QImage trayIconPicture() const;
    // Whether the tray icon shows the picture of `colour` (within the screen's time).
    bool showsOnTheTray(const QColor& colour) const;
    // Opens the tray menu with the pointer and clicks the item.
    bool chooseFromTrayMenu(const char* actionName);

    // Started in initTestCase and kept for the whole run, so tests count login attempts relative
    // to the number seen before they log in.
    ServiceFixture m_service;
    std::unique_ptr<TestSupport::TempAppSettings> m_appSettings;
    std::unique_ptr<TestSupport::TempUserSettings> m_userSettings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TestSupport::RecordingUrlOpener> m_browser;
    // Holds raw pointers to the dialogs and the URL opener through its dependencies, so cleanup
    // and createWindow destroy it before those.
    std::unique_ptr<MainWindow> m_window;
};

void TestMainWindow::initTestCase()
{
    // Without the service no login test can run, so a failure here ends the whole run with the
    // service's own error text.
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // The subscription record the service hands out for the first account;
    // rightPasswordStoresTheAccount reads its creation date back from the user settings.
    const QString subscription = QStringLiteral("3,1,2024-05-01 10:00:00,2024-06-01 10:00:00,");
    QVERIFY2(m_service.addAccount({accountName, accountPassword, sshLogin, sshPassword,
                                   {subscription}}),
             qPrintable(m_service.errorString()));
    // An account without subscriptions: its login is accepted by the service but refused by the
    // window in the "no subscription" row.
    QVERIFY2(m_service.addAccount({idleAccountName, accountPassword, QStringLiteral("cvt-idle"),
                                   sshPassword, {}}),
             qPrintable(m_service.errorString()));
    // Every tray test needs an icon embedded by a host; stopping here avoids each of them running
    // into its own timeout.
    QVERIFY2(QSystemTrayIcon::isSystemTrayAvailable(), "no tray host on the display");
}

void TestMainWindow::init()
{
    // Fresh application settings for each test, since encryptionLevel, dropOnTheWindow and others
    // change the general and client parameters before building the window.
    m_appSettings = std::make_unique<TestSupport::TempAppSettings>();
    QVERIFY(m_appSettings->isValid());
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_browser = std::make_unique<TestSupport::RecordingUrlOpener>();
}

void TestMainWindow::cleanup()
{
    // Both counts are read while the dialogs object still exists and compared only after
    // everything is reset, because a failing QCOMPARE returns at once and would otherwise leave
    // the window and the settings alive.
    const int unanswered = m_dialogs->unansweredCount();
    const int pending = m_dialogs->pendingAnswerCount();
    // The window goes first, as it points at the dialogs and the URL opener reset after it.
    m_window.reset();
    m_browser.reset();
    m_dialogs.reset();
    m_userSettings.reset();
    m_appSettings.reset();
    QCOMPARE(unanswered, 0);
    QCOMPARE(pending, 0);
}

void TestMainWindow::createWindow(const UserSettings::Account& account, IDialogs* dialogs,
                                  const QUrl& serviceUrl, bool trustService)
{
    // The previous window is destroyed before the user settings it was built over are replaced on
    // the next line.
    m_window.reset();
    m_userSettings = std::make_unique<TestSupport::TempUserSettings>(account);
    QVERIFY(m_userSettings->isValid());
    // Installs the service's certificate authority into the config dir the ServiceApi gets, so TLS
    // verification succeeds; the "untrusted service" row passes false and so gets the connection
    // warning.
    if (trustService)
        QVERIFY(m_service.installCa(m_userSettings->configDir()));
    MainWindow::Dependencies dependencies;
    // A null dialogs pointer means the scripted ones, which record each request and answer from a
    // queue filled beforehand.
    dependencies.dialogs = dialogs ? dialogs : m_dialogs.get();
    dependencies.urlOpener = m_browser.get();
    // An empty URL means the test service; refusedLoginStoresNothing passes the canned server or a
    // closed port instead.
    dependencies.serviceApi = ServiceApi(serviceUrl.isEmpty() ? m_service.baseUrl() : serviceUrl,
                                         m_userSettings->configDir());
    // The window gets the same singletons the tests read back after a login or a logout.
    dependencies.userSettings = UserSettings::instance();
    dependencies.appSettings = ApplicationSettings::instance();
    m_window = std::make_unique<MainWindow>(dependencies);
}

void TestMainWindow::showWindow()
{
    // Below the tray host's strip at the top of the screen (no window manager places it), the
    // pointer away from both.
    m_window->move(100, 120);
    QCursor::setPos(5, 795);
    m_window->show();
    // Waits until X has exposed the window; clicks, focus and grabs of the screen before that
    // could miss it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestMainWindow::login(const QString& name, const QString& password, bool withReturn)
{
    // Clicking each field first gives it focus as a user's click would, so typeText's key events
    // land in it.
    auto* username = loginWidget<QLineEdit>("username");
    auto* passwordField = loginWidget<QLineEdit>("password");
    QTest::mouseClick(username, Qt::LeftButton);
    TestSupport::typeText(username, name);
    QTest::mouseClick(passwordField, Qt::LeftButton);
    TestSupport::typeText(passwordField, password);
    // Return in the password field and the Login button must both send the form;
    // rightPasswordStoresTheAccount runs once for each.
    if (withReturn)
        QTest::keyClick(passwordField, Qt::Key_Return);
    else
        TestSupport::clickButton(loginWidget<QPushButton>("pushButton"));
}

bool TestMainWindow::waitForLoginReply() const
{
    const MvpGui::LoginForm* form = loginForm();
    // Polls the form's waiting state until the service's answer has been handled or the time runs
    // out.
    return TestSupport::waitUntil([form] { return !form->isWaiting(); }, replyTimeoutMs);
}

QString TestMainWindow::currentPageName() const
{
    return widget<QStackedWidget>("inlayStackedWidget")->currentWidget()->objectName();
}

QRect TestMainWindow::embeddedTrayIcon() const
{
    // Qt's window of the icon, which the tray host takes in.
    QWidget* iconWindow = nullptr;
    // Qt's internal class for the icon's own window; the last match in the top-level list is kept,
    // and null means the icon was never shown.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (QLatin1String(widget->metaObject()->className()) == QLatin1String("QSystemTrayIconSys"))
            iconWindow = widget;
    }
    if (!iconWindow)
        return QRect();
    QRect area;
    // Polls until the tray host has taken the window in and its viewable area on the screen agrees
    // with the icon's geometry as Qt reports it; when the time runs out, the last area read is
    // returned as it stands.
    TestSupport::waitUntil([&] {
        area = TestSupport::viewableWindowArea(iconWindow->winId());
        return area.isValid() && area == tray()->geometry();
    }, screenTimeoutMs);
    return area;
}

QImage TestMainWindow::trayIconPicture() const
{
    // The icon's picture as the screen shows it, within the area found by embeddedTrayIcon.
    return TestSupport::grabScreen(embeddedTrayIcon());
}

bool TestMainWindow::chooseFromTrayMenu(const char* actionName)
{
    QMenu* menu = tray()->contextMenu();
    const QRect icon = embeddedTrayIcon();
    // A right click at the icon's centre opens the menu through the tray host, as a user's click
    // does, rather than calling popup.
    if (!icon.isValid() || !TestSupport::clickOnScreen(icon.center(), Qt::RightButton)) {
        qWarning() << "No tray icon to click at" << icon;
        return false;
    }
    if (!TestSupport::waitUntil([menu] { return menu->isVisible(); }, screenTimeoutMs)) {
        qWarning() << "The tray menu did not open; icon at" << icon << tray()->geometry();
        return false;
    }
    QAction* action = menu->findChild<QAction*>(QLatin1String(actionName));
    // findChild also finds actions of the submenus, which have no geometry in this menu, so the
    // action must be one of the menu's own entries.
    if (!action || !menu->actions().contains(action))
        return false;
    QTest::qWait(100); // the menu's fade-in and its grab of the pointer
    // The item's centre in the menu, mapped to the screen so that the click goes through X like
    // the user's.
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(action).center());
    // The menu closing after the click is what shows that the item took it; a click that misses
    // leaves the menu open and the step fails with a warning.
    if (!TestSupport::clickOnScreen(item)
        || !TestSupport::waitUntil([menu] { return !menu->isVisible(); }, screenTimeoutMs)) {
        qWarning() << "The tray menu's item at" << item << "took no click";
        return false;
    }
    return true;
}

// Layout ------------------------------------------------------------------------------------------

void TestMainWindow::windowAndWidgets_data()
{
    // An empty root means the window itself; otherwise the widget is looked for only inside that
    // part, since the pages and the login form reuse names.
    QTest::addColumn<QString>("root"); // where the widget is: "" the window, else that part
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    // A null rectangle skips the geometry check for that row; the others compare exact positions
    // in the parent.
    QTest::addColumn<QRect>("geometry"); // in the parent; null: not checked

    // The pages have widgets of the same names: each is looked for in its part.
    QString root;
    // The lambda captures root by reference, so each row takes whatever root was set last above
    // it.
    const auto row = [&root](const char* name, const char* className, const QString& text,
                             const QRect& geometry = QRect()) {
        QTest::newRow(name) << root << QString::fromLatin1(name) << QString::fromLatin1(className)
                            << text << geometry;
    };
    // The header is 64 high and the main area 435, together 499, the window's fixed height; the
    // login form covers the whole window.
    row("titleWidget", "QWidget", QString(), QRect(0, 0, 823, 64));
    row("mainAreaWidget", "QWidget", QString(), QRect(0, 64, 823, 435));
    row("loginWidget", "MvpGui::LoginForm", QString(), QRect(0, 0, 823, 499));
    // The header band, as its pictures are made for it.
    root = QStringLiteral("titleWidget");
    // The four selectors sit side by side, 88 wide each: 150, 150 + 88 = 238, 326 and 414.
    row("connectionButton", "QPushButton", QString(), QRect(150, 0, 88, 64));
    row("clientButton", "QPushButton", QString(), QRect(238, 0, 88, 64));
    row("statisticsButton", "QPushButton", QString(), QRect(326, 0, 88, 64));
    row("helpButton", "QPushButton", QString(), QRect(414, 0, 88, 64));
    row("label_3", "QLabel", QStringLiteral("Encryption level"));
    row("comboBox", "QComboBox", QString());
    // The pill ends at 671 + 132 = 803, leaving 20 pixels to the window's right edge at 823.
    row("statusPill", "MvpGui::StatusPill", QString(), QRect(671, 18, 132, 28));
    // The pages.
    root = QStringLiteral("mainAreaWidget");
    row("inlayStackedWidget", "QStackedWidget", QString(), QRect(0, 0, 823, 435));
    row("generalSettingsPage", "MvpGui::GeneralSettingsForm", QString());
    row("connectionPage", "MvpGui::ConnectionForm", QString());
    row("clientPage", "MvpGui::ClientForm", QString());
    row("statisticsPage", "MvpGui::StatisticsForm", QString());
    row("helpPage", "MvpGui::HelpForm", QString());
    // The login form.
    root = QStringLiteral("loginWidget");
    // The login picture takes the left 360 pixels; the form's widgets lie in the wait label's area
    // starting at 412.
    row("bgLoginImage", "QLabel", QString(), QRect(0, 0, 360, 499));
    row("waitLabel_2", "QLabel", QString(), QRect(412, 36, 372, 428));
    row("label", "QLabel", QStringLiteral("Corvalis login"));
    row("username", "QLineEdit", QString());
    row("label_2", "QLabel", QStringLiteral("Password"));
    row("password", "QLineEdit", QString());
    row("pushButton", "QPushButton", QStringLiteral("Login"));
    row("forgotButton", "QPushButton", QStringLiteral("Forgot your password?"));
    row("waitLabel", "QLabel", QStringLiteral("Waiting for server..."));
    row("label_4", "QLabel", QStringLiteral("Don't have a Corvalis account yet?"));
    row("regButton", "QPushButton", QStringLiteral("Create a new account"));
    // The site button's text is the service's address and is checked against the base URL in the
    // test body rather than here.
    row("siteButton", "QPushButton", QString());
}

void TestMainWindow::windowAndWidgets()
{
    QFETCH(QString, root);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);

    createWindow();
    QVERIFY(m_window);
    // Minimum and maximum are equal, so the window can't be resized and the fixed geometries above
    // hold.
    QCOMPARE(m_window->minimumSize(), QSize(823, 499));
    QCOMPARE(m_window->maximumSize(), QSize(823, 499));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvalis"));
    QVERIFY(!m_window->windowIcon().isNull());
    QVERIFY(m_window->styleSheet().contains(QLatin1String("titleWidget")));

    QWidget* part = root.isEmpty() ? m_window.get() : widget(qPrintable(root));
    QVERIFY(part);
    QWidget* found = TestSupport::findWidget(part, name);
    QVERIFY(found);
    // The parent's own rectangle is passed as the bound the widget must lie within.
    TestSupport::verifyFormWidget(part, name, className, text, found->parentWidget()->rect());
    if (!geometry.isNull())
        QCOMPARE(found->geometry(), geometry);
    // Everything lies inside the window.
    QVERIFY(m_window->rect().contains(
        QRect(found->mapTo(m_window.get(), QPoint()), found->size())));

    // Checked in every row of the table, as these facts hold for the window however it is reached.
    auto* level = widget<QComboBox>("comboBox");
    QCOMPARE(level->count(), 2);
    QCOMPARE(level->itemText(0), QStringLiteral("Standard"));
    QCOMPARE(level->itemText(1), QStringLiteral("High"));
    QCOMPARE(level->toolTip(),
             QStringLiteral("<p>\"Standard\" encryption level means enabled privacy protection and "
                            "optimization for the highest downloading speed.</p><p>\"High\" "
                            "encryption level means extremely high privacy protection with medium "
                            "speed.</p>"));
    // The tooltip is HTML paragraphs, so Qt renders it as rich text.
    QVERIFY(Qt::mightBeRichText(level->toolTip()));
    QCOMPARE(loginWidget<QLineEdit>("password")->echoMode(), QLineEdit::Password);
    QVERIFY(loginWidget<QPushButton>("forgotButton")->isFlat());
    QVERIFY(loginWidget<QPushButton>("siteButton")->isFlat());
    // The text follows the URL the window was given, so it matches the test service's base URL.
    QCOMPARE(loginWidget<QPushButton>("siteButton")->text(), m_service.baseUrl().toString());
    // The pages in their order.
    auto* stack = widget<QStackedWidget>("inlayStackedWidget");
    // The stack's order must match the page order listed here, from general settings to help.
    QCOMPARE(stack->count(), 5);
    const char* pages[] = {"generalSettingsPage", "connectionPage", "clientPage",
                           "statisticsPage", "helpPage"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(stack->widget(i)->objectName(), QLatin1String(pages[i]));
}

void TestMainWindow::selectorButtonsSwitchPages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("inlay");
    QTest::newRow("connection") << "connectionButton" << "connectionPage"
                                << int(IMainView::ConnectionInlay);
    QTest::newRow("client") << "clientButton" << "clientPage" << int(IMainView::ClientInlay);
    QTest::newRow("account") << "statisticsButton" << "statisticsPage"
                             << int(IMainView::StatisticsInlay);
    QTest::newRow("help") << "helpButton" << "helpPage" << int(IMainView::HelpInlay);
}

void TestMainWindow::selectorButtonsSwitchPages()
{
    QFETCH(QString, button);
    QFETCH(QString, page);
    QFETCH(int, inlay);
    // A complete account is needed, since without it the form hides the header and its selectors.
    createWindow(completeAccount());
    showWindow();
    const QStringList selectors = {"connectionButton", "clientButton", "statisticsButton",
                                   "helpButton"};

    // At first: the account page, its button checked and bold.
    QCOMPARE(currentPageName(), QStringLiteral("statisticsPage"));
    // A window over a complete account opens on the account page, the statistics inlay.
    QCOMPARE(m_window->currentInlay(), IMainView::StatisticsInlay);
    for (const QString& name : selectors) {
        auto* selector = widget<QPushButton>(qPrintable(name));
        // Checkable and auto-exclusive: one click checks its button and unchecks the other three,
        // which the loop after the click relies on.
        QVERIFY(selector->isCheckable() && selector->autoExclusive());
        QCOMPARE(selector->text(), QString());
        QCOMPARE(selector->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(selector->isChecked(), name == QLatin1String("statisticsButton"));
        QCOMPARE(selector->font().bold(), name == QLatin1String("statisticsButton"));
    }

    // A real click through QTest, so the button's signals run as they would for the user.
    TestSupport::clickButton(widget<QPushButton>(qPrintable(button)));

    QCOMPARE(currentPageName(), page);
    QCOMPARE(int(m_window->currentInlay()), inlay);
    for (const QString& name : selectors) {
        auto* selector = widget<QPushButton>(qPrintable(name));
        QCOMPARE(selector->isChecked(), name == button);
        // Bold follows the checked state, so only the chosen selector is bold.
        QCOMPARE(selector->font().bold(), name == button);
    }
}

void TestMainWindow::inlaysFollowThePresenter()
{
    createWindow(completeAccount());
    showWindow();

    // The presenter's path: setCurrentInlay switches the page with no click.
    m_window->setCurrentInlay(IMainView::HelpInlay);
    QCOMPARE(currentPageName(), QStringLiteral("helpPage"));
    QCOMPARE(m_window->currentInlay(), IMainView::HelpInlay);
    m_window->setCurrentInlay(IMainView::ClientInlay);
    QCOMPARE(currentPageName(), QStringLiteral("clientPage"));

    // A disabled page can be chosen neither by the user nor by the presenter.
    m_window->setInlayEnabled(IMainView::ConnectionInlay, false);
    // Disabling the inlay disables its selector, so the click below must change nothing.
    QVERIFY(!widget("connectionButton")->isEnabled());
    TestSupport::clickButton(widget<QPushButton>("connectionButton"));
    m_window->setCurrentInlay(IMainView::ConnectionInlay);
    // Neither the click nor setCurrentInlay left the client page while the connection inlay was
    // disabled.
    QCOMPARE(currentPageName(), QStringLiteral("clientPage"));
    m_window->setInlayEnabled(IMainView::ConnectionInlay, true);
    m_window->setCurrentInlay(IMainView::ConnectionInlay);
    // Once enabled again, the same call switches as usual.
    QCOMPARE(currentPageName(), QStringLiteral("connectionPage"));

    // The five views are the pages.
    QCOMPARE(dynamic_cast<QWidget*>(m_window->generalSettingsView()),
             widget("generalSettingsPage"));
    // dynamic_cast from each view interface to QWidget shows that the interface is implemented by
    // the page widget itself.
    QCOMPARE(dynamic_cast<QWidget*>(m_window->connectionView()), widget("connectionPage"));
    QCOMPARE(dynamic_cast<QWidget*>(m_window->clientView()), widget("clientPage"));
    QCOMPARE(dynamic_cast<QWidget*>(m_window->statisticsView()), widget("statisticsPage"));
    QCOMPARE(dynamic_cast<QWidget*>(m_window->helpView()), widget("helpPage"));
    // mainWindow() hands back the window object itself.
    QCOMPARE(m_window->mainWindow(), m_window.get());
}

// The account and the login -----------------------------------------------------------------------

void TestMainWindow::accountStateAtStart_data()
{
    // The four texts fill the first four Account fields in this order; the fifth stays empty.
    QTest::addColumn<QStringList>("account"); // SSH login, SSH password, name, digest
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("incompleteBox");

    const QString digest = ServiceApi::passwordDigest(accountPassword);
    // Nothing stored: the login form, with no box, as for a first start.
    QTest::newRow("no account") << QStringList{"", "", "", ""} << false << false;
    // SSH credentials without the name and digest: the window asks for the account data in a box,
    // then shows the login form.
    QTest::newRow("SSH login and password of an earlier version")
        << QStringList{sshLogin, sshPassword, "", ""} << false << true;
    // An SSH login without its password counts as no account: no box, just the form.
    QTest::newRow("SSH login without its password")
        << QStringList{sshLogin, "", "", ""} << false << false;
    // A name without its digest also needs the box: the window can't sign in without it.
    QTest::newRow("no password digest")
        << QStringList{sshLogin, sshPassword, accountName, ""} << false << true;
    QTest::newRow("complete") << QStringList{sshLogin, sshPassword, accountName, digest} << true
                              << false;
}

void TestMainWindow::accountStateAtStart()
{
    QFETCH(QStringList, account);
    QFETCH(bool, complete);
    QFETCH(bool, incompleteBox);
    // Queued before the window is built, since the box comes while the window starts; cleanup
    // fails the test if the answer is left unused.
    if (incompleteBox)
        m_dialogs->answerMessage(IDialogs::Ok);

    createWindow({account.at(0), account.at(1), account.at(2), account.at(3), {}});
    QVERIFY(m_window);
    showWindow();

    // Exactly one box for an incomplete account, none otherwise.
    QCOMPARE(m_dialogs->requests().size(), incompleteBox ? 1 : 0);
    if (incompleteBox) {
        const ScriptedDialogs::Request box = m_dialogs->lastRequest();
        QCOMPARE(box.icon, IDialogs::Icon::Information);
        QCOMPARE(box.title, QStringLiteral("Incomplete account data"));
        QCOMPARE(box.text, QStringLiteral(
            "This version of Corvalis requires your account data from 127.0.0.1. After entering "
            "it you will be able to have an access to your account directly from Corvalis."));
        QCOMPARE(box.buttons, IDialogs::Buttons(IDialogs::Ok));
        // The box's parent is the window's signals object, the one the presenter side knows, not
        // the widget.
        QCOMPARE(box.parent, m_window->viewSignals());
    }
    QCOMPARE(widget("loginWidget")->isVisible(), !complete);
    QCOMPARE(widget("titleWidget")->isVisible(), complete);
    QCOMPARE(widget("mainAreaWidget")->isVisible(), complete);
    // isVisibleTo is relative to the header, so it shows the combo box is not hidden on its own
    // within the header.
    QCOMPARE(widget("comboBox")->isVisibleTo(widget("titleWidget")), complete);
    if (!complete)
        QCOMPARE(m_window->focusWidget(), loginWidget("username")); // where typing goes
}

void TestMainWindow::wrongPasswordShowsTheServicesTextAndStoresNothing()
{
    // The real boxes, answered as the user answers them.
    Gui::WidgetDialogs boxes;
    // Real message boxes instead of the scripted ones, so that the box's text format, icon and
    // parent can be read off the widget.
    createWindow({}, &boxes);
    QVERIFY(m_window);
    showWindow();
    QSignalSpy updated(m_window->viewSignals(), &MainViewSignals::userAccountUpdated);
    const QByteArray fileBefore = fileContent(m_userSettings->userConfPath());
    // The service keeps its attempts across tests, so the count is compared against the number
    // before this login.
    const qsizetype attemptsBefore = m_service.loginAttempts().size();
    QString title, text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* boxParent = nullptr;
    // A second box would come from a second request: it is counted and answered, so that the
    // test fails instead of waiting on it.
    int moreBoxes = 0;
    std::unique_ptr<TestSupport::ModalDriver> moreBoxesDriver;
    // Handles the first modal box; inside it a second driver is armed for two seconds to count and
    // close any further box, so a second request can't leave the test blocked.
    TestSupport::ModalDriver driver([&](QWidget* modal) {
        moreBoxesDriver = std::make_unique<TestSupport::ModalDriver>(
            [&](QWidget* more) {
                ++moreBoxes;
                QTest::keyClick(more, Qt::Key_Escape);
            },
            2000);
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        icon = box->icon();
        boxParent = box->parentWidget();
        TestSupport::saveScreenshot(box, QStringLiteral("mainwindow-login-warning"));
        // Return presses the box's default button and closes it.
        QTest::keyClick(box, Qt::Key_Return);
    }, replyTimeoutMs);

    login(accountName, QStringLiteral("wrong"));
    // While the service answers: the wait label, no second request from the button or Return.
    QVERIFY(loginWidget("waitLabel")->isVisible());
    QVERIFY(!loginWidget("pushButton")->isEnabled());
    QTest::keyClick(loginWidget("password"), Qt::Key_Return);
    // Both the answered box and the hidden wait label, so the form has handled the reply
    // completely.
    QVERIFY(TestSupport::waitUntil(
        [&] { return driver.answered() && !loginWidget("waitLabel")->isVisible(); },
        replyTimeoutMs));
    // Gives any second box half a second to appear, so moreBoxes would count it.
    QTest::qWait(500);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    QVERIFY(!driver.forcedClose());
    QCOMPARE(moreBoxes, 0);
    QCOMPARE(title, QStringLiteral("Warning"));
    QCOMPARE(text, QStringLiteral("Invalid account name or password"));
    // Plain text, so whatever the service sends is shown literally and never rendered as markup.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(boxParent, m_window.get());
    const QList<ServiceFixture::LoginAttempt> attempts = m_service.loginAttempts();
    QCOMPARE(attempts.size(), attemptsBefore + 1);
    QCOMPARE(attempts.last().account, accountName);
    QVERIFY(!attempts.last().succeeded);
    // The form fields the service received, exactly these and in this order.
    QCOMPARE(attempts.last().fields, (QStringList{"login", "password", "hid", "mid", "appID"}));
    // Nothing stored, the form ready for another try.
    QCOMPARE(fileContent(m_userSettings->userConfPath()), fileBefore);
    const UserSettings::Account now = UserSettings::instance()->account();
    // No login, account name or key in memory either.
    QVERIFY(now.login.isEmpty() && now.qvLogin.isEmpty() && now.authKey.isEmpty());
    QVERIFY(UserSettings::instance()->subscriptions().isEmpty());
    QCOMPARE(updated.count(), 0);
    QVERIFY(widget("loginWidget")->isVisible());
    QVERIFY(loginWidget("pushButton")->isEnabled());
}

void TestMainWindow::rightPasswordStoresTheAccount_data()
{
    QTest::addColumn<bool>("withReturn");
    QTest::newRow("Login button") << false;
    QTest::newRow("Return in the password field") << true;
}

void TestMainWindow::rightPasswordStoresTheAccount()
{
    QFETCH(bool, withReturn);
    createWindow();
    QVERIFY(m_window);
    showWindow();
    QSignalSpy updated(m_window->viewSignals(), &MainViewSignals::userAccountUpdated);
    const qsizetype attemptsBefore = m_service.loginAttempts().size();

    login(accountName, accountPassword, withReturn);
    QVERIFY(loginWidget("waitLabel")->isVisible());
    // The answer arrives asynchronously; the checks below run only once the form has stopped
    // waiting.
    QVERIFY(waitForLoginReply());

    // A successful login shows no box at all.
    QVERIFY(m_dialogs->requests().isEmpty());
    const QList<ServiceFixture::LoginAttempt> attempts = m_service.loginAttempts();
    QCOMPARE(attempts.size(), attemptsBefore + 1);
    QVERIFY(attempts.last().succeeded);
    // user.conf: the tunnel's credentials, the name as typed, the password's digest only.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(accountPassword.toUtf8(), QCryptographicHash::Md5).toHex());
    const UserSettings::Account stored = m_userSettings->storedAccount();
    QCOMPARE(stored.login, sshLogin);
    QCOMPARE(stored.password, sshPassword);
    QCOMPARE(stored.qvLogin, accountName);
    QCOMPARE(stored.qvPassword, digest);
    // The raw password bytes appear nowhere in the file.
    QVERIFY(!fileContent(m_userSettings->userConfPath()).contains(accountPassword.toUtf8()));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(m_userSettings->userConfPath()).constData(), &status), 0);
    // Mode bits 0600: read and write for the owner only, nothing for group or others.
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
    // In memory also the key and the subscriptions: the main one and the one item.
    const UserSettings::Account now = UserSettings::instance()->account();
    // The key the service sent is held as 32 lowercase hex characters; on failure the message
    // shows what was stored.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(now.authKey).hasMatch(),
             qPrintable(now.authKey));
    QCOMPARE(UserSettings::instance()->subscriptions().size(), 2);
    // The item's creation date is its date alone, without the time of day the service sends.
    QCOMPARE(UserSettings::instance()->subscriptions().at(1)->creationDate,
             QStringLiteral("2024-05-01"));
    // The pages appear.
    QCOMPARE(updated.count(), 1);
    QVERIFY(!widget("loginWidget")->isVisible());
    QVERIFY(widget("titleWidget")->isVisible());
    QVERIFY(widget("mainAreaWidget")->isVisible());
    QVERIFY(widget("comboBox")->isVisible());
    // The password field is emptied once the login succeeds.
    QVERIFY(loginWidget<QLineEdit>("password")->text().isEmpty());
}

void TestMainWindow::refusedLoginStoresNothing_data()
{
    QTest::addColumn<QString>("name");
    // 0 the test service with its certificate trusted, 1 the same service untrusted, 2 a closed
    // port, 3 a canned server answering the reply column.
    QTest::addColumn<int>("service"); // 0 the stand-in, 1 untrusted, 2 nothing listens, 3 canned
    QTest::addColumn<QByteArray>("reply"); // what the canned service answers
    QTest::addColumn<bool>("earlierAccount"); // an SSH login and password are stored already
    QTest::addColumn<QString>("warning");

    // The service accepts the idle account, but without a subscription the window refuses it and
    // says where to activate one.
    QTest::newRow("no subscription")
        << idleAccountName << 0 << QByteArray() << false
        << QStringLiteral("Please activate your subscription on 127.0.0.1");
    // The certificate authority is left out, so TLS verification fails and the window reports the
    // connection warning.
    QTest::newRow("untrusted service") << accountName << 1 << QByteArray() << false << cantConnect;
    QTest::newRow("nothing listens") << accountName << 2 << QByteArray() << false << cantConnect;
    // Replies no real service gives; the SSH login stored by an earlier version must survive.
    QTest::newRow("a reply that is no XML")
        << accountName << 3 << QByteArray("Service temporarily unavailable") << true
        << cantConnect;
    // An accepted reply without the SSH login gives its own text, so the user learns that no
    // connection is possible.
    QTest::newRow("a reply without the tunnel's credentials")
        << accountName << 3
        << QByteArray("<response><subscription>3</subscription><authkey>0123</authkey></response>")
        << true
        << QStringLiteral("The service accepted the account but did not send the tunnel's login and password, "
                          "so no connection can be made. Please try again later or contact support.");
    // With the SSH login but no password the text names only the password.
    QTest::newRow("a reply without the tunnel's password")
        << accountName << 3
        << QByteArray("<response><subscription>3</subscription><sshlogin>cvt</sshlogin><authkey>0123</authkey>"
                      "</response>")
        << true
        << QStringLiteral("The service accepted the account but did not send the tunnel's password, so no "
                          "connection can be made. Please try again later or contact support.");
    // The XML escapes the markup; the box is asked to show the unescaped text verbatim, leaving
    // how it is rendered to the dialogs.
    QTest::newRow("the service's text with markup")
        << accountName << 3
        << QByteArray("<response><value>&lt;a href=\"https://example.invalid\"&gt;Renew&lt;/a&gt; "
                      "&amp; &lt;b&gt;pay&lt;/b&gt;</value></response>")
        << true << QStringLiteral("<a href=\"https://example.invalid\">Renew</a> & <b>pay</b>");
}

void TestMainWindow::refusedLoginStoresNothing()
{
    QFETCH(QString, name);
    QFETCH(int, service);
    QFETCH(QByteArray, reply);
    QFETCH(bool, earlierAccount);
    QFETCH(QString, warning);
    QUrl serviceUrl;
    TestSupport::CannedHttpsServer canned;
    // The listener takes a free port and closes when the block ends, so the URL points at a port
    // where nothing listens.
    if (service == 2) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        serviceUrl = QUrl(QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort()));
    } else if (service == 3) {
        // The canned server uses the test service's certificate and key, so the authority
        // installed by createWindow trusts it too.
        QVERIFY2(canned.start(m_service.serverCertificatePath(), m_service.serverKeyPath()),
                 qPrintable(canned.errorString()));
        canned.setReply(reply);
        serviceUrl = canned.baseUrl();
    }
    UserSettings::Account account;
    // SSH credentials of an earlier version make the window show the incomplete-account box at
    // start; its answer is queued before the window is built.
    if (earlierAccount) {
        account = {sshLogin, sshPassword, {}, {}, {}};
        m_dialogs->answerMessage(IDialogs::Ok); // "Incomplete account data"
    }
    // Rows other than 1 install the certificate authority.
    createWindow(account, nullptr, serviceUrl, service != 1);
    QVERIFY(m_window);
    showWindow();
    QSignalSpy updated(m_window->viewSignals(), &MainViewSignals::userAccountUpdated);
    const QByteArray fileBefore = fileContent(m_userSettings->userConfPath());
    // The answer for the warning the refused login brings.
    m_dialogs->answerMessage(IDialogs::Ok);

    login(name, accountPassword);
    QVERIFY(waitForLoginReply());

    // Two requests when the incomplete-account box came first, else one.
    QCOMPARE(m_dialogs->requests().size(), earlierAccount ? 2 : 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.icon, IDialogs::Icon::Warning);
    QCOMPARE(box.title, QStringLiteral("Warning"));
    QCOMPARE(box.text, warning);
    QCOMPARE(box.parent, m_window->viewSignals());
    if (service == 3)
        QCOMPARE(canned.requestCount(), 1);
    QCOMPARE(fileContent(m_userSettings->userConfPath()), fileBefore);
    // The stored SSH login stays as it was, empty or the earlier version's, both in the file and
    // in memory.
    QCOMPARE(m_userSettings->storedAccount().login, account.login);
    QCOMPARE(UserSettings::instance()->account().login, account.login);
    QVERIFY(UserSettings::instance()->account().qvLogin.isEmpty());
    QVERIFY(UserSettings::instance()->subscriptions().isEmpty());
    QCOMPARE(updated.count(), 0);
    QVERIFY(widget("loginWidget")->isVisible());
    QVERIFY(loginWidget("pushButton")->isEnabled());
}

void TestMainWindow::accountThatCannotBeSavedSaysSo()
{
    createWindow();
    QVERIFY(m_window);
    showWindow();
    TestSupport::NoDacOverride noOverride;
    QVERIFY(noOverride.isValid());
    // Read and search only for the owner, so writing the settings file in this directory fails.
    QVERIFY(QFile::setPermissions(m_userSettings->configDir(), QFile::ReadOwner | QFile::ExeOwner));
    m_dialogs->answerMessage(IDialogs::Ok);

    login(accountName, accountPassword);
    const bool answered = waitForLoginReply();

    // Write permission is given back before any check that could return, so that cleanup can
    // remove the directory.
    QVERIFY(QFile::setPermissions(m_userSettings->configDir(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(answered);
    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.icon, IDialogs::Icon::Warning);
    // The text starts with the fixed sentence; what follows comes from the failed save and is not
    // compared.
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("The account data could not be saved in the settings file: ")),
             qPrintable(box.text));
    // Signed in for this run all the same.
    QCOMPARE(UserSettings::instance()->account().login, sshLogin);
    QVERIFY(widget("mainAreaWidget")->isVisible());
}

void TestMainWindow::logoutShowsTheLoginFormAgain()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    QSignalSpy updated(m_window->viewSignals(), &MainViewSignals::userAccountUpdated);
    // The Yes answer for the question the logout asks.
    m_dialogs->answerMessage(IDialogs::Yes);

    // The logout button lies on the account page, which a complete account opens on.
    TestSupport::clickButton(widget<QPushButton>("unlinkButton"));

    // One update, and the account is gone from user.conf as well.
    QCOMPARE(updated.count(), 1);
    QVERIFY(widget("loginWidget")->isVisible());
    QVERIFY(!widget("titleWidget")->isVisible());
    QVERIFY(!widget("mainAreaWidget")->isVisible());
    QVERIFY(m_userSettings->storedAccount().login.isEmpty());
}

void TestMainWindow::webLinks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");
    QTest::newRow("password recovery") << "forgotButton" << "/forgot.html";
    QTest::newRow("registration") << "regButton" << "/registration.html";
    QTest::newRow("site") << "siteButton" << "/";
}

void TestMainWindow::webLinks()
{
    QFETCH(QString, button);
    QFETCH(QString, path);
    createWindow();
    QVERIFY(m_window);
    showWindow();
    // The recovery link is underlined while the pointer is away.
    QVERIFY(loginWidget("forgotButton")->font().underline());

    TestSupport::clickButton(loginWidget<QPushButton>(qPrintable(button)));

    // The base URL with its path replaced, e.g. "/forgot.html" for the recovery link.
    QUrl expected = m_service.baseUrl();
    expected.setPath(path);
    // Exactly one URL handed to the recording opener, nothing else opened.
    QCOMPARE(m_browser->urls, QList<QUrl>{expected});
    QCOMPARE(m_browser->urls.first().scheme(), QStringLiteral("https"));
}

// The encryption level ----------------------------------------------------------------------------

void TestMainWindow::encryptionLevel_data()
{
    QTest::addColumn<int>("selectedClient");
    QTest::addColumn<bool>("builtinClient");
    QTest::addColumn<bool>("startHigh");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QList<int>>("announced");

    // Clients 1 and 2 can't take High: a warning box, the box falls back to Standard and only
    // Standard is announced.
    QTest::newRow("High with uTorrent") << 1 << false << false << true << 0 << QList<int>{0};
    QTest::newRow("High with BitTorrent") << 2 << false << false << true << 0 << QList<int>{0};
    // Client 3 and the built-in client take High without a question, and High is announced.
    QTest::newRow("High with Vuze") << 3 << false << false << false << 1 << QList<int>{1};
    QTest::newRow("High with the built-in client") << 0 << true << false << false << 1
                                                   << QList<int>{1};
    // Going from High back to Standard asks nothing and announces Standard.
    QTest::newRow("back to Standard with uTorrent") << 1 << false << true << false << 0
                                                    << QList<int>{0};
}

void TestMainWindow::encryptionLevel()
{
    QFETCH(int, selectedClient);
    QFETCH(bool, builtinClient);
    QFETCH(bool, startHigh);
    QFETCH(bool, warning);
    QFETCH(int, shown);
    QFETCH(QList<int>, announced);
    ApplicationSettings* settings = ApplicationSettings::instance();
    // Both settings are written before the window is built, since the window reads them when it
    // starts; wizardCompleted keeps the client wizard out of the way.
    ApplicationSettings::GeneralParams general = settings->generalParams();
    general.useTunnel = startHigh;
    general.useBuiltinClient = builtinClient;
    settings->setGeneralParams(general);
    ApplicationSettings::ClientParams client = settings->clientParams();
    client.selectedClient = selectedClient;
    client.wizardCompleted = true;
    settings->setClientParams(client);
    if (warning)
        m_dialogs->answerMessage(IDialogs::Ok);

    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    auto* level = widget<QComboBox>("comboBox");
    // The setting is shown as it is, without a question.
    QCOMPARE(level->currentIndex(), startHigh ? 1 : 0);
    QVERIFY(m_dialogs->requests().isEmpty());
    QSignalSpy modes(m_window->viewSignals(), &MainViewSignals::encModeChanged);

    level->setFocus();
    // A key press changes the index as the user would: Down from Standard to High, Up from High
    // back.
    QTest::keyClick(level, startHigh ? Qt::Key_Up : Qt::Key_Down);

    QCOMPARE(level->currentIndex(), shown);
    QList<int> modesAnnounced;
    // Each emission's first argument is the mode announced, collected in order.
    for (const QList<QVariant>& signal : modes)
        modesAnnounced << signal.first().toInt();
    QCOMPARE(modesAnnounced, announced);
    QCOMPARE(m_dialogs->requests().size(), warning ? 1 : 0);
    if (warning) {
        const ScriptedDialogs::Request box = m_dialogs->lastRequest();
        QCOMPARE(box.icon, IDialogs::Icon::Warning);
        // The box has no title.
        QCOMPARE(box.title, QString());
        QCOMPARE(box.text, QStringLiteral(
            "Because of the Mac OS limitations you can't use a high level of encryption with "
            "uTorrent and BitTorrent. If you want to use a high level of encryption, please, "
            "reconfigure Corvalis to work with Vuze or built-in torrent client."));
        QCOMPARE(box.buttons, IDialogs::Buttons(IDialogs::Ok));
        QCOMPARE(box.parent, m_window->viewSignals());
    }
}

// The tray ----------------------------------------------------------------------------------------

void TestMainWindow::trayMenu()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    // The menu exists as soon as the window is built, before the window is shown.
    QMenu* menu = tray()->contextMenu();
    QVERIFY(menu);
    // Eleven entries: the separators count, which puts the connection point submenu at 5 and help
    // at 8.
    QCOMPARE(menuEntries(menu), (QStringList{"Connect", "Disconnect", "-", "Settings", "General settings",
                                             "Co&nnection Point", "My account", "-", "Help", "About",
                                             "Exit"}));
    QMenu* points = menu->actions().at(5)->menu();
    QMenu* help = menu->actions().at(8)->menu();
    QVERIFY(points && help);
    QCOMPARE(menuEntries(help), (QStringList{"FAQ", "Visit support page"}));

    // The presenter's connection points, named by the service: shown as named.
    QActionGroup group(nullptr);
    // Names that come from the service, with markup, an ampersand and a tab, to see how the menu
    // holds them.
    for (const QString& name : {QStringLiteral("Local server A"),
                                QStringLiteral("<b>Zürich</b> & Co"),
                                QStringLiteral("Tab\there")}) {
        auto* action = new QAction(name, &group);
        action->setCheckable(true);
        // The window puts the presenter's own action objects into the submenu, as the comparison
        // below shows.
        m_window->addConnectionPoint(action);
    }
    group.actions().first()->setChecked(true);
    QCOMPARE(points->actions(), group.actions());
    // The menu texts read with the ampersand doubled, so it shows as written instead of marking a
    // shortcut, and with the tab turned into a space.
    QCOMPARE(menuEntries(points), (QStringList{"Local server A", "<b>Zürich</b> && Co",
                                               "Tab here"}));
    // The menu is opened at a fixed point and its submenu through its active entry, only to take
    // the pictures.
    menu->popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    menu->setActiveAction(menu->actions().at(5));
    QVERIFY(QTest::qWaitForWindowExposed(points));
    TestSupport::saveScreenshot(menu, QStringLiteral("mainwindow-traymenu"));
    TestSupport::saveScreenshot(points, QStringLiteral("mainwindow-traymenu-connectionpoints"));
    menu->hide();

    // What the items do.
    QSignalSpy faq(m_window->helpView()->viewSignals(),
                   &MvpCore::HelpViewSignals::faqLinkActivated);
    QSignalSpy support(m_window->helpView()->viewSignals(),
                       &MvpCore::HelpViewSignals::supportLinkActivated);
    const struct
    {
        const char* action;
        const char* page;
    } pages[] = {{"settingsAction", "connectionPage"},
                 {"accountAction", "statisticsPage"},
                 {"aboutAction", "helpPage"},
                 {"generalSettingsAction", "generalSettingsPage"}};
    for (const auto& item : pages) {
        // Hidden first, so each menu action must also show the window again.
        m_window->hide();
        menu->findChild<QAction*>(QLatin1String(item.action))->trigger();
        QVERIFY(m_window->isVisible());
        QCOMPARE(currentPageName(), QLatin1String(item.page));
    }
    // The page without a selector: none of them is shown as chosen.
    for (const char* selector : {"connectionButton", "clientButton", "statisticsButton", "helpButton"})
        QVERIFY2(!widget<QPushButton>(selector)->isChecked(), selector);
    // A selector still leads away from it.
    TestSupport::clickButton(widget<QPushButton>("helpButton"));
    // The header's selectors still lead away from the general settings page.
    QCOMPARE(currentPageName(), QStringLiteral("helpPage"));
    // The help items emit the help view's signals instead of opening pages.
    help->findChild<QAction*>(QStringLiteral("faqAction"))->trigger();
    help->findChild<QAction*>(QStringLiteral("supportAction"))->trigger();
    QCOMPARE(faq.count(), 1);
    QCOMPARE(support.count(), 1);
}

void TestMainWindow::connectAndDisconnectAsTheStateAllows_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("canConnect");
    QTest::addColumn<bool>("canDisconnect");
    using State = MvpCore::ConnectionState;
    // Signed out, neither item can be chosen even though nothing runs.
    QTest::newRow("signed out") << int(State::Disconnected) << int(State::NoReason) << false << false << false;
    QTest::newRow("signed in, not started") << int(State::Disconnected) << int(State::NoReason) << true << true << false;
    QTest::newRow("connecting") << int(State::Connecting) << int(State::NoReason) << true << false << true;
    QTest::newRow("protected") << int(State::Protected) << int(State::NoReason) << true << false << true;
    QTest::newRow("reconnecting") << int(State::Reconnecting) << int(State::NoReason) << true << false << true;
    // Once stopped, by the user or by a failure, Connect is offered again.
    QTest::newRow("disconnected by the user") << int(State::Stopped) << int(State::UserRequest) << true << true << false;
    QTest::newRow("stopped: key changed") << int(State::Stopped) << int(State::HostKeyChanged) << true << true << false;
}

// Chosen from the tray menu with the pointer, as the user does.
void TestMainWindow::connectAndDisconnectAsTheStateAllows()
{
    QFETCH(int, phase);
    QFETCH(int, reason);
    QFETCH(bool, signedIn);
    QFETCH(bool, canConnect);
    QFETCH(bool, canDisconnect);
    createWindow(signedIn ? completeAccount() : UserSettings::Account());
    QVERIFY(m_window);
    MvpCore::ConnectionState state;
    state.phase = MvpCore::ConnectionState::Phase(phase);
    state.reason = MvpCore::ConnectionState::Reason(reason);
    state.serverName = QStringLiteral("Local server B");
    // The attempt number is not looked at by this test.
    state.attempt = 2;
    // The window is never shown here: the tray menu works with the window hidden.
    m_window->setConnectionState(state);
    QMenu* menu = tray()->contextMenu();
    QAction* connectAction = menu->findChild<QAction*>(QStringLiteral("connectAction"));
    QAction* disconnectAction = menu->findChild<QAction*>(QStringLiteral("disconnectAction"));
    QVERIFY(connectAction && disconnectAction);
    QCOMPARE(connectAction->isEnabled(), canConnect);
    QCOMPARE(disconnectAction->isEnabled(), canDisconnect);

    QSignalSpy connects(m_window->viewSignals(), &MainViewSignals::connectTriggered);
    QSignalSpy disconnects(m_window->viewSignals(), &MainViewSignals::disconnectTriggered);
    // Only enabled items are chosen with the pointer; each choice adds one signal.
    if (canConnect)
        QVERIFY(chooseFromTrayMenu("connectAction"));
    if (canDisconnect)
        QVERIFY(chooseFromTrayMenu("disconnectAction"));
    QCOMPARE(connects.count(), canConnect ? 1 : 0);
    QCOMPARE(disconnects.count(), canDisconnect ? 1 : 0);
    // A disabled item takes no choice.
    connectAction->trigger();
    disconnectAction->trigger();
    QCOMPARE(connects.count(), canConnect ? 2 : 0);
    QCOMPARE(disconnects.count(), canDisconnect ? 2 : 0);
}

void TestMainWindow::connectionStateShowsEverywhere_data()
{
    using State = MvpCore::ConnectionState;
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("useTunnel");
    QTest::addColumn<QColor>("trayColour");
    QTest::addColumn<QString>("pill");
    QTest::addColumn<QColor>("pillColour");
    QTest::addColumn<QString>("toolTip"); // under the program's name

    const QString server = QStringLiteral("Local server B");
    // Disconnected: grey in the tray but the alarm colour on the pill, as being unprotected is a
    // warning there.
    QTest::newRow("disconnected") << int(State::Disconnected) << int(State::NoReason) << QString() << true
                                  << disconnectedColour << "Not protected" << alarmColour << "Not connected.";
    QTest::newRow("connecting") << int(State::Connecting) << int(State::NoReason) << QString() << true
                                << connectingColour << "Connecting..." << connectingColour
                                << "Connecting to " + server;
    QTest::newRow("protected") << int(State::Protected) << int(State::NoReason) << QString() << true
                               << connectedColour << "Protected" << connectedColour << "Protected through " + server;
    QTest::newRow("protected without the tunnel")
        << int(State::Protected) << int(State::NoReason) << QString() << false << connectedColour << "Protected"
        << connectedColour << "Protected through " + server;
    // The attempt number in the tooltip is state.attempt as set below, 3.
    QTest::newRow("reconnecting") << int(State::Reconnecting) << int(State::NoReason) << QString() << true
                                  << connectingColour << "Reconnecting..." << connectingColour
                                  << "Reconnecting to " + server + ", attempt 3";
    QTest::newRow("disconnected by the user") << int(State::Stopped) << int(State::UserRequest) << QString() << true
                                              << disconnectedColour << "Not protected" << alarmColour
                                              << "Disconnected.";
    // The key string the state carries as its detail; the tooltip repeats it verbatim.
    const QString fingerprint = QStringLiteral("SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8");
    QTest::newRow("alarm: key changed")
        << int(State::Stopped) << int(State::HostKeyChanged) << fingerprint << true << alarmColour << "Not protected"
        << alarmColour
        << "The identity of server " + server + " has changed (new key " + fingerprint
               + "). Someone may be intercepting your connection.";
    QTest::newRow("alarm: key rejected") << int(State::Stopped) << int(State::HostKeyRejected) << fingerprint << true
                                         << alarmColour << "Not protected" << alarmColour
                                         << "Server " + server + " did not show the identity that the service "
                                            "publishes for it (key " + fingerprint
                                                + "). Someone may be intercepting your connection.";
    QTest::newRow("alarm: credentials refused")
        << int(State::Stopped) << int(State::AuthRefused) << QString() << true << alarmColour << "Not protected"
        << alarmColour << "The server " + server + " refused the account's tunnel login.";
    // The detail is the exposed address, quoted verbatim in the tooltip.
    QTest::newRow("alarm: address exposed") << int(State::Stopped) << int(State::AddressExposed)
                                            << QStringLiteral("203.0.113.7") << true << alarmColour << "Not protected"
                                            << alarmColour
                                            << "Protection failed: the swarm sees your address 203.0.113.7. "
                                               "Downloads are paused.";
    // The detail ends the sentence after a colon, followed by a full stop.
    QTest::newRow("alarm: client unsafe") << int(State::Stopped) << int(State::ClientUnsafe)
                                          << QStringLiteral("its proxy is off") << true << alarmColour << "Not protected"
                                          << alarmColour
                                          << "The torrent client does not run with the privacy settings: its proxy "
                                             "is off.";
}

// The tray icon's picture and tooltip and the header's pill, as the screen shows them, for
// every kind of state.
void TestMainWindow::connectionStateShowsEverywhere()
{
    QFETCH(int, phase);
    QFETCH(int, reason);
    QFETCH(QString, detail);
    QFETCH(bool, useTunnel);
    QFETCH(QColor, trayColour);
    QFETCH(QString, pill);
    QFETCH(QColor, pillColour);
    QFETCH(QString, toolTip);
    // Written before the window is built; the "protected without the tunnel" row shows the state
    // looks the same either way.
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useTunnel = useTunnel;
    ApplicationSettings::instance()->setGeneralParams(general);
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    // The window starts with nothing asked of the connection.
    QVERIFY(showsOnTheTray(disconnectedColour));
    QCOMPARE(tray()->toolTip(), QStringLiteral("Corvalis\nNot connected."));

    MvpCore::ConnectionState state;
    state.phase = MvpCore::ConnectionState::Phase(phase);
    state.reason = MvpCore::ConnectionState::Reason(reason);
    state.serverName = QStringLiteral("Local server B");
    state.attempt = 3;
    state.detail = detail;
    m_window->setConnectionState(state);

    // The data tag made into a file name: "alarm: key changed" becomes "alarm-key-changed".
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(": "), QLatin1String("-"))
                             .replace(' ', '-');
    QVERIFY2(showsOnTheTray(trayColour), qPrintable(name));
    QCOMPARE(tray()->toolTip(), QStringLiteral("Corvalis\n") + toolTip);
    auto* statusPill = widget<MvpGui::StatusPill>("statusPill");
    QVERIFY(statusPill && statusPill->isVisible());
    QCOMPARE(statusPill->text(), pill);
    // Polls grabs of the pill's screen area until its dominant colour among the three pill colours
    // is the expected one.
    QVERIFY(QTest::qWaitFor([&] {
        const QImage shown = TestSupport::grabScreen(QRect(statusPill->mapToGlobal(QPoint()), statusPill->size()));
        return TestSupport::dominantColour(shown, {connectedColour, connectingColour, alarmColour}) == pillColour;
    }, screenTimeoutMs));
    const QRect icon = embeddedTrayIcon();
    // The icon widened by 40 pixels on each side and 1 up and down, so the picture shows its
    // surroundings in the tray.
    TestSupport::saveScreenshot(TestSupport::grabScreen(icon.adjusted(-40, -1, 40, 1)), QStringLiteral("trayicon-") + name);
    TestSupport::saveScreenshot(widget("titleWidget"), QStringLiteral("mainwindow-header-") + name);
}

void TestMainWindow::trayIconShowsTheStatus_data()
{
    QTest::addColumn<HollowwayAdapter::Status>("status");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("pill");

    QTest::newRow("disconnected") << HollowwayAdapter::Disconnected << disconnectedColour << "Not protected";
    QTest::newRow("connecting") << HollowwayAdapter::Connecting << connectingColour << "Connecting...";
    QTest::newRow("connected") << HollowwayAdapter::Connected << connectedColour << "Protected";
}

// The tunnel's own status, shown as the state it amounts to.
void TestMainWindow::trayIconShowsTheStatus()
{
    QFETCH(HollowwayAdapter::Status, status);
    QFETCH(QColor, colour);
    QFETCH(QString, pill);
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    QVERIFY(showsOnTheTray(disconnectedColour));

    // A status of the tunnel's own kind shows as the state it amounts to, e.g. Connected as
    // Protected.
    m_window->setStatus(status);

    QVERIFY(showsOnTheTray(colour));
    QCOMPARE(widget<MvpGui::StatusPill>("statusPill")->text(), pill);

    // A status without a picture changes nothing.
    m_window->setStatus(HollowwayAdapter::Reserved);
    QTest::qWait(200);
    QVERIFY(showsOnTheTray(colour));
    QCOMPARE(widget<MvpGui::StatusPill>("statusPill")->text(), pill);
}

bool TestMainWindow::showsOnTheTray(const QColor& colour) const
{
    // The picture's dominant colour is taken among these four, so a slightly blended icon still
    // counts as its closest state colour.
    const QList<QColor> states = {disconnectedColour, connectingColour, connectedColour, alarmColour};
    QImage picture;
    const bool shown = TestSupport::waitUntil([&] {
        picture = trayIconPicture();
        return TestSupport::dominantColour(picture, states) == colour;
    }, screenTimeoutMs);
    if (!shown)
        qWarning() << "tray picture:" << TestSupport::saveScreenshot(picture, QStringLiteral("trayicon-failed"));
    return shown;
}

void TestMainWindow::trayMessagesShowInTheBalloon()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    // Texts that may come from the service or a torrent: shown as they are.
    const QString title = QStringLiteral("Error <i>1</i>");
    const QString text =
        QStringLiteral("<b>Server</b> & <a href=\"https://example.invalid\">link</a>");
    // The icon's place is needed to check that the balloon points at it.
    const QRect icon = embeddedTrayIcon();
    QVERIFY(icon.isValid());

    // Critical, shown for 5000 ms, and tied to the connection page.
    m_window->showTrayMessage(title, text, IMainView::Critical, 5000, IMainView::ConnectionInlay);

    // Without a desktop notifier, Qt shows its own balloon at the icon.
    QWidget* balloon = nullptr;
    // The assignment inside the condition keeps the balloon found.
    QVERIFY(TestSupport::waitUntil([&] { return (balloon = visibleTopLevel("QBalloonTip")); },
                                   screenTimeoutMs));
    QStringList shown;
    for (const QLabel* label : balloon->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue; // the icon
        shown << label->text();
        // Each text label is plain text, so the markup shows as typed.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    QCOMPARE(shown, (QStringList{title, text}));
    // The balloon grown by 40 pixels on each side must meet the icon's rectangle.
    QVERIFY2(balloon->geometry().adjusted(-40, -40, 40, 40).intersects(icon),
             "the balloon is not at the tray icon");
    QVERIFY(QTest::qWaitForWindowExposed(balloon));
    // A short wait so that the balloon is painted before the screen is grabbed.
    QTest::qWait(100);
    // As the screen shows it: the balloon is a shaped window pointing at the icon.
    TestSupport::saveScreenshot(
        TestSupport::grabScreen(balloon->frameGeometry().united(icon).adjusted(-8, -8, 8, 8)),
        QStringLiteral("mainwindow-trayballoon"));
}

// The balloon stands in for the desktop's notification when none runs: a click on it opens the
// window on the page the message is about.
void TestMainWindow::clickOnATrayMessageOpensItsPage()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    QVERIFY(embeddedTrayIcon().isValid());
    // Hidden, so that the click on the balloon must bring the window back.
    m_window->hide();
    m_window->showTrayMessage(QStringLiteral("Notification"), QStringLiteral("Download finished"),
                              IMainView::Information, 10000, IMainView::ClientInlay);
    QWidget* balloon = nullptr;
    QVERIFY(TestSupport::waitUntil([&] { return (balloon = visibleTopLevel("QBalloonTip")); },
                                   screenTimeoutMs));
    QVERIFY(QTest::qWaitForWindowExposed(balloon));
    QVERIFY(TestSupport::clickOnScreen(balloon->frameGeometry().center()));
    QVERIFY(TestSupport::waitUntil([&] { return m_window->isVisible(); }, screenTimeoutMs));
    // The page is the one the message names, the client page.
    QCOMPARE(currentPageName(), QStringLiteral("clientPage"));
}

void TestMainWindow::dropOnTheWindow_data()
{
    // A magnet link; it is expected back verbatim, whether dragged as text or as a URL.
    const QString link = QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a%20b");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("where");          // in the window
    QTest::addColumn<QStringList>("dropped");   // empty: refused
    // A file manager's drag onto the torrents table; a browser's link onto the header.
    QTest::newRow("files on the table")
        << QList<QUrl>{QUrl::fromLocalFile("/tmp/one file.torrent"), QUrl::fromLocalFile("/tmp/two.torrent")}
        << QString() << QPoint(300, 200) << QStringList{"/tmp/one file.torrent", "/tmp/two.torrent"};
    QTest::newRow("magnet link as text on the header") << QList<QUrl>() << link << QPoint(600, 30)
                                                       << QStringList{link};
    QTest::newRow("magnet link as a URL") << QList<QUrl>{QUrl(link)} << QString() << QPoint(400, 300)
                                          << QStringList{link};
    // Text that is neither a file nor a magnet link is refused, with no hint and no signal.
    QTest::newRow("plain text is no torrent") << QList<QUrl>() << QStringLiteral("hello") << QPoint(300, 200)
                                              << QStringList();
}

// A real drop through the X server's protocol, from another program's drag.
void TestMainWindow::dropOnTheWindow()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QPoint, where);
    QFETCH(QStringList, dropped);
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    // Set before the window is built, as for the other tests that need the client page's torrent
    // table.
    general.useBuiltinClient = true;
    ApplicationSettings::instance()->setGeneralParams(general);
    createWindow(completeAccount());
    QVERIFY(m_window);
    // The linked client page with models, so the torrents table exists where the "files on the
    // table" row drops.
    m_window->clientView()->changePage(MvpCore::IClientView::LinkedClientPage);
    TestSupport::StringTableModel torrents({"Name", "Size", "Progress", "Down Speed", "Up Speed", "Trackers", "Peers"});
    TestSupport::StringTableModel info({"Name", "Value"});
    // One two-column model serves all four detail tables.
    m_window->clientView()->setTorrentsTableModel(&torrents, &info, &info, &info, &info);
    showWindow();
    m_window->setCurrentInlay(IMainView::ClientInlay);
    QSignalSpy handedOn(m_window->viewSignals(), &MvpCore::MainViewSignals::torrentsDropped);

    TestSupport::DragSource source;
    QVERIFY2(source.start(urls, text), qPrintable(source.errorString()));
    const auto pause = [](int ms) { QTest::qWait(ms); };
    // The target point on the screen: the window's top-left corner plus the row's offset.
    const QPoint target = m_window->geometry().topLeft() + where;
    // The hint shows while the drag is over the window, for what the window takes; a picture
    // of it as the user sees it then.
    bool hinted = false;
    bool pictured = false;
    // Called between the drag's moves: notes whether the hint has shown and takes one screenshot
    // the first time it does.
    const auto pauseAndLook = [&](int ms) {
        QTest::qWait(ms);
        hinted = hinted || widget("dropHint")->isVisible();
        if (hinted && !pictured) {
            pictured = true;
            TestSupport::saveScreenshot(TestSupport::grabScreen(m_window->frameGeometry()),
                                        QStringLiteral("mainwindow-drop-") + QTest::currentDataTag());
        }
    };
    // The drag comes from another process through the X server, so the window handles it as it
    // would a file manager's.
    QVERIFY2(source.dropAt(target, pauseAndLook), qPrintable(source.errorString()));
    // The outcome the drag source reports: "copy" for an accepted drop, "ignore" for a refused
    // one.
    const QString outcome = source.waitForOutcome(screenTimeoutMs, pause);
    if (dropped.isEmpty()) {
        QCOMPARE(outcome, QStringLiteral("ignore"));
        QTest::qWait(100);
        QCOMPARE(handedOn.count(), 0);
        QVERIFY(!hinted);
        return;
    }
    QCOMPARE(outcome, QStringLiteral("copy"));
    QVERIFY(TestSupport::waitForCount(handedOn, 1, screenTimeoutMs));
    QCOMPARE(handedOn.first().first().toStringList(), dropped);
    QVERIFY(hinted);
    // The hint goes away after the drop.
    QVERIFY(!widget("dropHint")->isVisible());
}

void TestMainWindow::trayIconClicks()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    // The window must be active first, as a double click hides an active window and raises one
    // that isn't.
    QTRY_VERIFY(m_window->isActiveWindow());
    const QPoint icon = embeddedTrayIcon().center();
    QVERIFY(!icon.isNull());
    QMenu* menu = tray()->contextMenu();

    // A single click does nothing; the right button opens the menu.
    QVERIFY(TestSupport::clickOnScreen(icon));
    // Half a second for any reaction to the single click, which must leave the window shown and
    // the menu closed.
    QTest::qWait(500);
    QVERIFY(m_window->isVisible());
    QVERIFY(!menu->isVisible());
    QVERIFY(TestSupport::clickOnScreen(icon, Qt::RightButton));
    QVERIFY(TestSupport::waitUntil([menu] { return menu->isVisible(); }, screenTimeoutMs));
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // A pause between click sequences, so that they count as separate clicks.
    QTest::qWait(500);

    // A double click hides the active window, shows the hidden one.
    QTRY_VERIFY(m_window->isActiveWindow());
    // The window is active and visible, so the double click hides it.
    QVERIFY(TestSupport::clickOnScreen(icon, Qt::LeftButton, 2));
    QVERIFY(TestSupport::waitUntil([this] { return !m_window->isVisible(); }, screenTimeoutMs));
    QTest::qWait(500);
    // Hidden, so the next double click shows it and makes it active.
    QVERIFY(TestSupport::clickOnScreen(icon, Qt::LeftButton, 2));
    QVERIFY(TestSupport::waitUntil(
        [this] { return m_window->isVisible() && m_window->isActiveWindow(); }, screenTimeoutMs));
    QTest::qWait(500);

    // Behind another window: a double click brings it back to the front.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another program"));
    other.setGeometry(400, 300, 300, 200);
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    // Visible but not active: the double click raises the window instead of hiding it.
    QVERIFY(TestSupport::clickOnScreen(icon, Qt::LeftButton, 2));
    QVERIFY(TestSupport::waitUntil([this] { return m_window->isActiveWindow(); }, screenTimeoutMs));
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::showBringsTheWindowUp()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    // Building the window does not show it.
    QVERIFY(!m_window->isVisible());
    m_window->move(100, 120);
    // Minimized before show, so show must also restore it.
    m_window->setWindowState(Qt::WindowMinimized);

    m_window->show();

    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->isVisible());
    QVERIFY(!(m_window->windowState() & Qt::WindowMinimized));
    QTRY_VERIFY(m_window->isActiveWindow());
}

void TestMainWindow::closeHidesTheWindowInTheTray()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();

    // The window goes to the tray: the close is refused, the window hidden.
    QVERIFY(!m_window->close());
    QVERIFY(!m_window->isVisible());
    showWindow();
    // minimizeToTray hides the window as well.
    m_window->minimizeToTray();
    QVERIFY(!m_window->isVisible());

    // Without the tray icon, closing is closing.
    tray()->hide();
    // With the icon hidden, the next close really closes.
    showWindow();
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::exitAsksFirst_data()
{
    // False: the window is sent to the tray before Exit is chosen.
    QTest::addColumn<bool>("windowShown"); // else hidden in the tray
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("clearAlwaysAsk");
    QTest::addColumn<int>("exitCode");
    // How many times the "always ask" setting is announced as switched off.
    QTest::addColumn<int>("changes"); // closeDialogAlwaysAskChanged(false) before quitting

    // Yes with the box cleared: the change is announced once, before quitting, and the loop ends
    // with 0.
    QTest::newRow("Yes, always ask cleared") << true << true << true << 0 << 1;
    QTest::newRow("Yes, always ask kept, window in the tray") << false << true << false << 0 << 0;
    // No with the box cleared announces nothing and the program keeps running; the test ends the
    // loop with 42.
    QTest::newRow("No, always ask cleared") << true << false << true << 42 << 0;
}

void TestMainWindow::exitAsksFirst()
{
    QFETCH(bool, windowShown);
    QFETCH(bool, yes);
    QFETCH(bool, clearAlwaysAsk);
    QFETCH(int, exitCode);
    QFETCH(int, changes);
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    if (!windowShown)
        m_window->minimizeToTray();
    QVERIFY(embeddedTrayIcon().isValid());
    QSignalSpy alwaysAsk(m_window->viewSignals(), &MainViewSignals::closeDialogAlwaysAskChanged);
    int changesAtQuit = -1;
    // Counts the announcements at aboutToQuit, so the test can tell that the change came before
    // quitting.
    const QMetaObject::Connection atQuit = connect(qApp, &QCoreApplication::aboutToQuit, this,
                                                   [&] { changesAtQuit = int(alwaysAsk.count()); });
    // Another program's window, to be in front when the second Exit comes.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another program"));
    other.setGeometry(400, 300, 300, 200);
    // After No the program runs on; the test ends the loop itself.
    QTimer endAfterNo;
    endAfterNo.setSingleShot(true);
    // 42 marks the loop as ended by the test after No; 99 below marks the watchdog and 98 a tray
    // menu that could not be used.
    connect(&endAfterNo, &QTimer::timeout, this, [] { QCoreApplication::exit(42); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });

    int dialogs = -1;
    bool secondExitChosen = false;
    bool broughtToFront = false;
    // Handles the close dialog within 20 seconds; while it asks, Exit is chosen once more from the
    // tray with another window in front.
    TestSupport::ModalDriver driver([&](QWidget* modal) {
        auto* dialog = qobject_cast<Gui::CloseDialog*>(modal);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Corvalis"));
        QCOMPARE(dialog->question(), QStringLiteral("Do you really want to exit Corvalis?"));
        TestSupport::saveScreenshot(dialog, QStringLiteral("mainwindow-closedialog"));
        // Exit once more while it asks, another window in front.
        other.show();
        other.activateWindow();
        QVERIFY(TestSupport::waitUntil([&] { return other.isActiveWindow(); }, screenTimeoutMs));
        // The second Exit goes through the tray menu while the dialog is modal.
        secondExitChosen = chooseFromTrayMenu("exitAction");
        // The second Exit brings the asking dialog to the front instead of opening another.
        broughtToFront = TestSupport::waitUntil([&] { return dialog->isActiveWindow(); },
                                                screenTimeoutMs);
        // Counted while asking: one means the second Exit made no second dialog.
        dialogs = int(m_window->findChildren<Gui::CloseDialog*>().size());

        if (clearAlwaysAsk)
            TestSupport::clickButton(
                TestSupport::findWidget<QCheckBox>(dialog, "alwaysAskCheckBox"));
        TestSupport::clickButton(TestSupport::findWidget<QPushButton>(
            dialog, yes ? QStringLiteral("yesButton") : QStringLiteral("noButton")));
        if (!yes)
            endAfterNo.start(300);
    }, 20000);

    // Queued with 0 so the first Exit is chosen inside the running event loop, where the dialog
    // and quitting happen.
    QTimer::singleShot(0, this, [&] {
        if (!chooseFromTrayMenu("exitAction"))
            QCoreApplication::exit(98);
    });
    watchdog.start(40000);
    // Returns the code given to exit or quit; 0 is what quitting after Yes gives.
    const int code = QApplication::exec();
    // The lambda captures locals by reference, so it is disconnected before they go.
    disconnect(atQuit);

    QVERIFY2(driver.answered(), qPrintable(QStringLiteral("ended with %1").arg(code)));
    QVERIFY(!driver.forcedClose());
    QVERIFY(secondExitChosen);
    QCOMPARE(dialogs, 1);
    QVERIFY(broughtToFront);
    QCOMPARE(code, exitCode);
    QCOMPARE(int(alwaysAsk.count()), changes);
    if (changes > 0) {
        QCOMPARE(alwaysAsk.first().first().toBool(), false);
        QCOMPARE(changesAtQuit, changes);
    }
    // The program only ends when told so; after No the window is as it was.
    QCOMPARE(m_window->isVisible(), windowShown && !yes);
}

void TestMainWindow::exitWithoutAsking()
{
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    // Switched off, so Exit quits at once with no dialog.
    m_window->setAskBeforeQuit(false);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });

    // Queued with 0 so the action is triggered inside the event loop started below.
    QTimer::singleShot(0, this, [this] {
        tray()->contextMenu()->findChild<QAction*>(QStringLiteral("exitAction"))->trigger();
    });
    watchdog.start(10000);

    // 0 rather than the watchdog's 99, and no close dialog was created.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(m_window->findChildren<Gui::CloseDialog*>().isEmpty());
}

void TestMainWindow::quitFromElsewhereEndsTheProgram()
{
    // The program also ends from elsewhere (a restart of the program, an update) while the
    // window is shown: the window must not hold it back by going to the tray.
    createWindow(completeAccount());
    QVERIFY(m_window);
    showWindow();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });

    // quit from outside while the window is shown; the loop must end with 0, not by the watchdog's
    // 99.
    QTimer::singleShot(0, this, [] { QCoreApplication::quit(); });
    watchdog.start(10000);

    QCOMPARE(QApplication::exec(), 0);
}

void TestMainWindow::languageChangeRenewsTheTexts()
{
    createWindow();
    QVERIFY(m_window);
    // Every text turns to capitals, which shows each one is translated again.
    TestSupport::CapitalsTranslator capitals;
    QVERIFY(QCoreApplication::installTranslator(&capitals));
    // Lets the language change event reach the window before the checks.
    QCoreApplication::processEvents();

    QCOMPARE(m_window->windowTitle(), QStringLiteral("CORVALIS"));
    QCOMPARE(widget<QLabel>("label_3")->text(), QStringLiteral("ENCRYPTION LEVEL"));
    QCOMPARE(widget<QComboBox>("comboBox")->itemText(1), QStringLiteral("HIGH"));
    QCOMPARE(loginWidget<QLabel>("label")->text(), QStringLiteral("CORVALIS LOGIN"));
    QCOMPARE(loginWidget<QPushButton>("pushButton")->text(), QStringLiteral("LOGIN"));
    QCOMPARE(menuEntries(tray()->contextMenu()).first(), QStringLiteral("CONNECT"));
    QCOMPARE(menuEntries(tray()->contextMenu()).at(3), QStringLiteral("SETTINGS"));
    QCOMPARE(menuEntries(tray()->contextMenu()).at(4), QStringLiteral("GENERAL SETTINGS"));
    // The mnemonic ampersand survives translation.
    QCOMPARE(menuEntries(tray()->contextMenu()).at(5), QStringLiteral("CO&NNECTION POINT"));
    QCOMPARE(widget<MvpGui::StatusPill>("statusPill")->text(), QStringLiteral("NOT PROTECTED"));
    // The site's address is no text to translate.
    QCOMPARE(loginWidget<QPushButton>("siteButton")->text(), m_service.baseUrl().toString());

    QVERIFY(QCoreApplication::removeTranslator(&capitals));
    // Removing the translator brings the original texts back through the same event.
    QCoreApplication::processEvents();
    QCOMPARE(widget<QLabel>("label_3")->text(), QStringLiteral("Encryption level"));
    QCOMPARE(menuEntries(tray()->contextMenu()).last(), QStringLiteral("Exit"));
}

// Pictures for people to look at ------------------------------------------------------------------

void TestMainWindow::screenshots_data()
{
    // The login picture needs no page, and its account is left empty so the form shows.
    QTest::addColumn<QString>("page"); // empty: the login form
    QTest::addColumn<QString>("selector");
    QTest::newRow("login") << QString() << QString();
    // General settings has no selector, so it is opened from the tray menu below.
    QTest::newRow("generalsettings") << "generalSettingsPage" << QString();
    QTest::newRow("connection") << "connectionPage" << "connectionButton";
    QTest::newRow("client") << "clientPage" << "clientButton";
    QTest::newRow("account") << "statisticsPage" << "statisticsButton";
    QTest::newRow("help") << "helpPage" << "helpButton";
}

void TestMainWindow::screenshots()
{
    QFETCH(QString, page);
    QFETCH(QString, selector);
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    // Set before the window is built, so the client page has its torrent table for the picture.
    general.useBuiltinClient = true;
    ApplicationSettings::instance()->setGeneralParams(general);
    createWindow(page.isEmpty() ? UserSettings::Account() : completeAccount());
    QVERIFY(m_window);

    // The pages as their presenters fill them.
    m_window->generalSettingsView()->setAppVersion(QStringLiteral("3.1.0"));
    m_window->generalSettingsView()->setLastUpdate(QStringLiteral("12 May 2024 21:00"));
    m_window->helpView()->setVersion(QStringLiteral("3.1.0"));
    m_window->helpView()->setLastUpdate(QStringLiteral("12 May 2024 21:00"));
    Core::ServerTableModel servers;
    // Every server has the same ports and credentials, varying only in name, lag and host.
    const auto server = [](const QString& name, int lag, const QString& host) {
        return Core::ServerTableModel::ServerInfo(name, lag, host, 2222, 1080, 5, "user", "secret");
    };
    servers.addServers({server("Local server A", 23, "127.0.0.2"),
                        server("Local server B", 41, "127.0.0.3"),
                        server("Local server C", -1, "127.0.0.4")});
    MvpCore::IConnectionView* connection = m_window->connectionView();
    connection->setServerTableModel(&servers);
    // One client type offered and none chosen yet.
    connection->setClientTypeList({Torrent::Client::VuzeClient});
    connection->setSelectedClient(Torrent::Client::UndefinedClient);
    const QStringList columns = {"Name", "Size", "Progress", "Down Speed", "Up Speed", "Trackers",
                                 "Peers"};
    TestSupport::StringTableModel torrents(columns);
    TestSupport::StringTableModel info({"Name", "Value"});
    TestSupport::StringTableModel files({"Name", "Size"});
    TestSupport::StringTableModel peers({"Address", "Client", "Down Speed", "Up Speed",
                                         "Downloaded", "Uploaded"});
    TestSupport::StringTableModel trackers({"Name", "Status"});
    m_window->clientView()->changePage(MvpCore::IClientView::LinkedClientPage);
    m_window->clientView()->setTorrentsTableModel(&torrents, &info, &files, &peers, &trackers);
    // Two torrent rows, which showsRows checks later.
    torrents.refresh({{"debian-12.5.0-amd64-netinst.iso", "628.00 MB", "46%", "1.84 MB/s",
                       "96.00 KB/s", "1", "23"},
                      {"demo-content-64MiB.bin", "64.00 MB", "100%", "0 B/s", "412.50 KB/s", "1",
                       "4"}});
    // Two information rows, also checked in the picture.
    info.refresh({{"Save path", "/home/demo/Corvalis"}, {"Total size", "628.00 MB"}});
    m_window->clientView()->updateStatus(1929379, 520704, 302907392, 43253760);
    // The account page reads these two subscriptions when told to update.
    UserSettings::instance()->setSubscriptions(
        {new UserSettings::Subscription{1, 1, "2024-05-01", "2024-06-01", ""},
         new UserSettings::Subscription{2, 1, "2023-11-15", "", "2024-11-15"}});
    m_window->statisticsView()->updateSubscriptions();
    MvpCore::ConnectionState protectedState;
    protectedState.phase = MvpCore::ConnectionState::Protected;
    protectedState.serverName = QStringLiteral("Local server B");
    // Protected, so the pill in every picture says Protected.
    m_window->setConnectionState(protectedState);

    showWindow();
    if (page == QLatin1String("generalSettingsPage")) {
        // The page without a selector: the tray menu's entry opens it.
        tray()->contextMenu()->findChild<QAction*>(QStringLiteral("generalSettingsAction"))->trigger();
        QCOMPARE(currentPageName(), page);
    } else if (!page.isEmpty()) {
        TestSupport::clickButton(widget<QPushButton>(qPrintable(selector)));
        QCOMPARE(currentPageName(), page);
        if (page == QLatin1String("clientPage"))
            TestSupport::clickCell(widget<QTableView>("torrentsTableView"), 0);
    } else {
        // Typed text, so the picture shows a filled name field.
        TestSupport::typeText(loginWidget("username"), QStringLiteral("demo"));
    }
    // A short wait so that the window is painted before it is saved.
    QTest::qWait(50);
    const QString name =
        QStringLiteral("mainwindow-") + QString::fromLatin1(QTest::currentDataTag());
    // An empty path means saving failed.
    const QString path = TestSupport::saveScreenshot(m_window.get(), name);
    QVERIFY(!path.isEmpty());
    qInfo() << "screenshot:" << path;

    // What the picture must show.
    TestSupport::PictureCheck picture(path, m_window.get());
    const auto shows = [&](const QWidget* part) {
        // A missing widget counts as not shown.
        return part && picture.shows(part);
    };
    QVERIFY2(picture.isValid(), qPrintable(picture.failure()));
    if (page.isEmpty()) {
        // The login form with the name typed, and none of the pages.
        QCOMPARE(loginWidget<QLineEdit>("username")->text(), QStringLiteral("demo"));
        for (const char* part : {"username", "password", "pushButton"})
            QVERIFY2(shows(loginWidget(part)), qPrintable(picture.failure()));
        QVERIFY(!widget("mainAreaWidget")->isVisible());
        // The login picture is done; the page checks below don't apply.
        return;
    }
    // The page asked for, and the status: protected.
    QCOMPARE(currentPageName(), page);
    QVERIFY2(shows(widget(qPrintable(page))), qPrintable(picture.failure()));
    QVERIFY2(shows(widget("statusPill")), qPrintable(picture.failure()));
    QCOMPARE(widget<MvpGui::StatusPill>("statusPill")->text(), QStringLiteral("Protected"));
    if (page == QLatin1String("clientPage")) {
        // The row counts match the data given: two torrents and two information rows.
        QVERIFY2(picture.showsRows(widget<QTableView>("torrentsTableView"), 2), qPrintable(picture.failure()));
        QVERIFY2(picture.showsRows(widget<QTableView>("informationTableView"), 2), qPrintable(picture.failure()));
        QCOMPARE(widget<QTableView>("torrentsTableView")->selectionModel()->selectedRows().value(0).row(), 0);
    } else if (page == QLatin1String("connectionPage")) {
        // Three servers were added to the model.
        QVERIFY2(picture.showsRows(widget<QTableView>("serverTableView"), 3), qPrintable(picture.failure()));
    } else if (page == QLatin1String("statisticsPage")) {
        for (const char* part : {"startDate1", "nextDate1", "startDate2", "endDate2"})
            QVERIFY2(shows(widget(part)), qPrintable(picture.failure()));
        // The first start date as the account page shows it.
        QCOMPARE(widget<QLabel>("startDate1")->text(), QStringLiteral("2024-05-01"));
    } else if (page == QLatin1String("helpPage")) {
        QVERIFY2(shows(widget("versionLabel")), qPrintable(picture.failure()));
        QVERIFY(widget<QLabel>("versionLabel")->text().contains(QStringLiteral("3.1.0")));
    } else if (page == QLatin1String("generalSettingsPage")) {
        // The general settings page shows the version set above.
        QVERIFY2(shows(widget("currentVersionLabel")), qPrintable(picture.failure()));
        QVERIFY(widget<QLabel>("currentVersionLabel")->text().contains(QStringLiteral("3.1.0")));
    }
}

// The whole-program tests and the run command click the real program at the driver's places;
// each must lie on the widget it names, in the state where it is clicked.
void TestMainWindow::driverPlacesLieOnTheirWidgets_data()
{
    using Place = TestSupport::ProgramDriver::Place;
    QTest::addColumn<int>("place");
    QTest::addColumn<bool>("signedIn");
    // -1 leaves the inlay as the window opens; otherwise that inlay is chosen before looking.
    QTest::addColumn<int>("inlay");
    QTest::addColumn<bool>("builtinClient");
    const struct
    {
        Place place;
        const char* tag;
        bool signedIn;
        int inlay;
        bool builtinClient;
    } rows[] = {
        {Place::LoginName, "login name", false, -1, false},
        {Place::LoginPassword, "login password", false, -1, false},
        {Place::LoginButton, "login button", false, -1, false},
        {Place::ConnectionSelector, "connection selector", true, -1, false},
        {Place::ClientSelector, "client selector", true, -1, false},
        {Place::AccountSelector, "account selector", true, -1, false},
        {Place::HelpSelector, "help selector", true, -1, false},
        {Place::EncryptionBox, "encryption box", true, -1, false},
        {Place::WizardBuiltinClient, "wizard built-in client", true, IMainView::ClientInlay, false},
        {Place::WizardContinue, "wizard continue", true, IMainView::ClientInlay, false},
        {Place::AddTorrentButton, "add torrent", true, IMainView::ClientInlay, true},
        {Place::MagnetButton, "magnet link", true, IMainView::ClientInlay, true},
        {Place::RemoveButton, "remove", true, IMainView::ClientInlay, true},
        {Place::StartButton, "start", true, IMainView::ClientInlay, true},
        {Place::StopButton, "stop", true, IMainView::ClientInlay, true},
        {Place::FirstTorrentRow, "first torrent row", true, IMainView::ClientInlay, true},
        {Place::LogoutButton, "logout", true, IMainView::StatisticsInlay, false},
        {Place::SupportQuestion, "support question", true, IMainView::HelpInlay, false},
        {Place::SupportSendButton, "support send", true, IMainView::HelpInlay, false},
    };
    // One row per place, tagged with its text.
    for (const auto& row : rows)
        QTest::newRow(row.tag) << int(row.place) << row.signedIn << row.inlay << row.builtinClient;
}

void TestMainWindow::driverPlacesLieOnTheirWidgets()
{
    QFETCH(int, place);
    QFETCH(bool, signedIn);
    QFETCH(int, inlay);
    QFETCH(bool, builtinClient);
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = builtinClient;
    ApplicationSettings::instance()->setGeneralParams(general);
    // Signed in or out as the place's row needs, so that the right part of the window is shown.
    createWindow(signedIn ? completeAccount() : UserSettings::Account());
    showWindow();
    // Every row with an inlay also puts the client view on its choose-client page.
    if (inlay >= 0) {
        m_window->setCurrentInlay(IMainView::Inlay(inlay));
        m_window->clientView()->changePage(MvpCore::IClientView::ChooseClientPage);
    }
    // Lets the layout settle before asking which widget lies at the point.
    QApplication::processEvents();
    const TestSupport::ProgramDriver::PlaceInfo info =
        TestSupport::ProgramDriver::placeInfo(TestSupport::ProgramDriver::Place(place));
    // childAt takes the point in the window's coordinates and gives the deepest widget there, or
    // null.
    QWidget* hit = m_window->childAt(info.point);
    QString path;
    bool onWidget = false;
    // Walks up from the hit widget to the window, building the path "child<parent<..." and
    // accepting any ancestor with the named object name, so a point on a child of the widget
    // counts.
    for (QWidget* widget = hit; widget; widget = widget->parentWidget()) {
        path += widget->objectName() + QLatin1Char('<');
        onWidget = onWidget || widget->objectName() == QLatin1String(info.widget);
    }
    // The message gives the point, the path found and the widget expected.
    QVERIFY2(onWidget, qPrintable(QStringLiteral("(%1, %2) lies on %3, not on %4")
                                      .arg(info.point.x())
                                      .arg(info.point.y())
                                      .arg(path, QLatin1String(info.widget))));
}

CORVALIS_XVFB_TRAY_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

