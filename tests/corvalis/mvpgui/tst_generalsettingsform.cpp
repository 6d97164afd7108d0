// The General Settings page on a real display, with its real presenter reading app.conf:
// every widget and text, the update modes, the last version check, the designer's
// connections, and the presenter taking over what the user clicked.
#include "mvpgui/generalsettingsform.h"

#include "core/applicationsettings.h"
#include "mvpcore/generalsettingsmodel.h"
#include "mvpcore/generalsettingspresenter.h"

#include "support/picturecheck.h"
#include "support/guitest.h"
#include "support/tempappsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <memory>

using Core::ApplicationSettings;
using MvpCore::GeneralSettingsModel;
using MvpCore::GeneralSettingsPresenter;
using MvpGui::GeneralSettingsForm;

namespace {

// Passed as the presenter's second argument in every test here that builds one; it holds one entry
// and nothing after it.
const QStringList plainStart = {"qvclient"};

// The order must follow the values of GeneralSettingsModel::UpdateMode that the tests cast to:
// index 0 pairs with AutoUpdate, 1 with AskUpdate and 2 with DisableUpdate, as designerState,
// lastCheck and unknownModeKeepsTheChoice confirm.
const char* const updateButtonNames[] = {"autoUpdateRadioButton", "askUpdateRadioButton",
                                         "disableUpdateRadioButton"};

} // namespace

// Each slot gets fresh temporary settings and a freshly shown form from init. Any presenter is
// built on the stack after storeGeneral has written app.conf, because building it is what copies
// the stored values onto the form.
class TestGeneralSettingsForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void widgetsAndTexts_data();
    void widgetsAndTexts();
    void designerState();
    void storedUpdateMode_data();
    void storedUpdateMode();
    void unknownModeKeepsTheChoice();
    void userChoicesReachTheModel_data();
    void userChoicesReachTheModel();
    void lastCheck_data();
    void lastCheck();
    void designerConnections_data();
    void designerConnections();
    void checkUpdatesButton();
    void defaultProgramChoice();
    void languageChangeKeepsTheValues();

private:
    void storeGeneral(qint64 lastUpdateMs, int updateMode, bool silentStart);
    template <typename Widget>
    Widget* child(const char* name) const
    {
        // Searches all descendants of the form by object name and type, and returns null when no
        // child has both that name and that type.
        return m_form->findChild<Widget*>(QLatin1String(name));
    }

    // Created before the form in init and destroyed after it in cleanup, so the settings outlive
    // every presenter and form of a test.
    std::unique_ptr<TestSupport::TempAppSettings> m_settings;
    std::unique_ptr<GeneralSettingsForm> m_form;
};

void TestGeneralSettingsForm::initTestCase()
{
    // The presenter shows the last check as a local date.
    qputenv("TZ", "UTC");
    // tzset makes the C library reread TZ now; otherwise local time could still use the zone read
    // at start-up, and the expected date text could move by a day.
    tzset();
}

void TestGeneralSettingsForm::init()
{
    // The settings are checked valid before anything else, so a test never runs against a store
    // that failed to set up.
    m_settings = std::make_unique<TestSupport::TempAppSettings>();
    QVERIFY(m_settings->isValid());
    m_form = std::make_unique<GeneralSettingsForm>();
    m_form->show();
    // The window must be exposed before any test checks its geometry or takes screenshots; if it
    // is not exposed in time, init fails and the test slot is not run.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestGeneralSettingsForm::cleanup()
{
    // Torn down in the reverse order of creation: form first, then settings.
    m_form.reset();
    m_settings.reset();
}

// Reads the current general parameters, changes only the last check time, update mode and silent
// start, and saves them. It must run before a presenter is built, since the presenter reads the
// values when constructed.
void TestGeneralSettingsForm::storeGeneral(qint64 lastUpdateMs, int updateMode, bool silentStart)
{
    ApplicationSettings* settings = ApplicationSettings::instance();
    ApplicationSettings::GeneralParams general = settings->generalParams();
    // The time is taken as milliseconds since the epoch in UTC; 0 is the epoch itself, which
    // lastCheck expects to be shown as not known.
    general.lastUpdate = QDateTime::fromMSecsSinceEpoch(lastUpdateMs, Qt::UTC);
    general.updateMode = updateMode;
    general.silentStart = silentStart;
    settings->setGeneralParams(general);
    // A failed save is recorded as a test failure here, instead of surfacing later as a presenter
    // showing older values.
    QVERIFY(settings->write());
}

void TestGeneralSettingsForm::widgetsAndTexts_data()
{
    // One row per widget: object name, class name and expected text. The text is empty for widgets
    // without text and for the version and last-check labels, which only the presenter fills.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");

    QTest::newRow("check button") << "checkUpdatesButton" << "QPushButton" << "Check for updates";
    QTest::newRow("info glyph") << "infoGlyph" << "QWidget" << "";
    QTest::newRow("version") << "currentVersionLabel" << "QLabel" << "";
    QTest::newRow("last check") << "lastUpdateLabel" << "QLabel" << "";
    // Caption texts carry their rich-text markup and are compared as the raw label text.
    QTest::newRow("update caption")
        << "autoUpdateCaptionLabel" << "QLabel" << "<b>Update Settings</b>";
    QTest::newRow("automatic")
        << "autoUpdateRadioButton" << "QRadioButton" << "Automatic (Recommended)";
    QTest::newRow("ask") << "askUpdateRadioButton" << "QRadioButton" << "Ask for update";
    QTest::newRow("disable")
        << "disableUpdateRadioButton" << "QRadioButton" << "Disable updates (Not recommended)";
    QTest::newRow("separator 1") << "line" << "QFrame" << "";
    QTest::newRow("separator 2") << "line_2" << "QFrame" << "";
    QTest::newRow("separator 3") << "line_3" << "QFrame" << "";
    QTest::newRow("startup on") << "enableStartupRadioButton" << "QRadioButton" << "Enable";
    QTest::newRow("startup off") << "disableStartupRadioButton" << "QRadioButton" << "Disable";
    QTest::newRow("silent")
        << "silentStartCheckBox" << "QCheckBox" << "Launch in silent mode (No splash screen)";
    QTest::newRow("startup caption")
        << "startupCaptionLabel" << "QLabel" << "<b>Launch at Startup</b>";
    QTest::newRow("tray caption") << "trayCaptionLabel" << "QLabel" << "<b>Tray Notifications</b>";
    QTest::newRow("corner") << "corner" << "QWidget" << "";
    QTest::newRow("notifications on")
        << "enableNotificationsRadioButton" << "QRadioButton" << "Enable";
    QTest::newRow("notifications off")
        << "disableNotificationsRadioButton" << "QRadioButton" << "Disable";
    QTest::newRow("errors") << "showErrorsCheckBox" << "QCheckBox" << "Show connection error messages";
    QTest::newRow("corner 2") << "corner2" << "QWidget" << "";
    QTest::newRow("torrents caption")
        << "handlerCaptionLabel" << "QLabel" << "<b>Torrent Files and Magnet Links</b>";
    QTest::newRow("default program")
        << "defaultHandlerCheckBox" << "QCheckBox" << "Open magnet links and torrent files with Corvalis";
    QTest::newRow("default program note") << "handlerNoteLabel" << "QLabel"
        << "Your browser and file manager then hand them to Corvalis.";
}

void TestGeneralSettingsForm::widgetsAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);

    // The title is checked in every row, so a changed title fails each row on its own.
    QCOMPARE(m_form->windowTitle(), QStringLiteral("General Settings"));
    // Every widget lies inside the page as the main window shows it.
    TestSupport::verifyFormWidget(m_form.get(), name, className, text, QRect(0, 0, 823, 435));
}

void TestGeneralSettingsForm::designerState()
{
    // With no presenter yet, the designer's automatic choice is checked, and updateMode() reports
    // that same choice.
    QVERIFY(child<QRadioButton>("autoUpdateRadioButton")->isChecked());
    QCOMPARE(m_form->updateMode(), GeneralSettingsModel::AutoUpdate);

    // Three groups, each with one choice: choosing in one leaves the others alone.
    TestSupport::clickButton(child<QRadioButton>("disableUpdateRadioButton"));
    TestSupport::clickButton(child<QRadioButton>("disableStartupRadioButton"));
    TestSupport::clickButton(child<QRadioButton>("enableNotificationsRadioButton"));
    // Each group is checked both ways, so a button left checked in the wrong group would show up
    // here.
    QVERIFY(!child<QRadioButton>("autoUpdateRadioButton")->isChecked());
    QVERIFY(child<QRadioButton>("disableUpdateRadioButton")->isChecked());
    QVERIFY(!child<QRadioButton>("enableStartupRadioButton")->isChecked());
    QVERIFY(child<QRadioButton>("disableStartupRadioButton")->isChecked());
    QVERIFY(child<QRadioButton>("enableNotificationsRadioButton")->isChecked());
    QVERIFY(!child<QRadioButton>("disableNotificationsRadioButton")->isChecked());
}

void TestGeneralSettingsForm::storedUpdateMode_data()
{
    // stored is the raw integer written to app.conf; checkedButton is the index into
    // updateButtonNames that must end up as the only checked button.
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("checkedButton");

    QTest::newRow("automatic") << 0 << 0;
    QTest::newRow("ask") << 1 << 1;
    QTest::newRow("disabled") << 2 << 2;
    // A hand-edited app.conf: the page keeps its designer state.
    QTest::newRow("7") << 7 << 0;
    // Both -1 and 7 fall outside 0 to 2 and leave index 0, the designer's automatic choice,
    // checked.
    QTest::newRow("-1") << -1 << 0;
}

void TestGeneralSettingsForm::storedUpdateMode()
{
    QFETCH(int, stored);
    QFETCH(int, checkedButton);
    // Only the mode varies; the last check time and silent start stay fixed.
    storeGeneral(0, stored, true);

    // Constructing the presenter is the only step between storing and checking, so it alone puts
    // the stored mode on the form.
    GeneralSettingsPresenter presenter(m_form.get(), plainStart);
    // Exactly one button may be checked: for stored 1 only askUpdateRadioButton, for stored 7 only
    // autoUpdateRadioButton.
    for (int mode = 0; mode < 3; ++mode)
        QCOMPARE(child<QRadioButton>(updateButtonNames[mode])->isChecked(), mode == checkedButton);
    QCOMPARE(m_form->updateMode(), GeneralSettingsModel::UpdateMode(checkedButton));
}

void TestGeneralSettingsForm::unknownModeKeepsTheChoice()
{
    // A valid mode is set first, then 3, one past the last valid value; the form ignores it and
    // keeps DisableUpdate rather than going back to the designer default.
    m_form->setUpdateMode(GeneralSettingsModel::DisableUpdate);
    m_form->setUpdateMode(GeneralSettingsModel::UpdateMode(3));
    QVERIFY(child<QRadioButton>("disableUpdateRadioButton")->isChecked());
    QCOMPARE(m_form->updateMode(), GeneralSettingsModel::DisableUpdate);
}

void TestGeneralSettingsForm::userChoicesReachTheModel_data()
{
    QTest::addColumn<int>("mode");

    QTest::newRow("automatic") << 0;
    QTest::newRow("ask") << 1;
    QTest::newRow("disabled") << 2;
}

void TestGeneralSettingsForm::userChoicesReachTheModel()
{
    QFETCH(int, mode);
    // Start from another mode than the one clicked.
    storeGeneral(0, (mode + 1) % 3, true);
    // For mode 2 the stored mode is (2 + 1) % 3 = 0, so clicking index 2 really changes the
    // selection. Silent start is stored as true, so the click below turns it off.
    GeneralSettingsPresenter presenter(m_form.get(), plainStart);
    QVERIFY(m_form->silentStart());

    TestSupport::clickButton(child<QRadioButton>(updateButtonNames[mode]));
    TestSupport::clickButton(child<QCheckBox>("silentStartCheckBox"));
    QCOMPARE(m_form->updateMode(), GeneralSettingsModel::UpdateMode(mode));
    QVERIFY(!m_form->silentStart());

    // updateModel copies the form's current values into the model, which is then checked for both
    // the new mode and silent start off.
    presenter.updateModel();
    QCOMPARE(presenter.model()->updateMode(), GeneralSettingsModel::UpdateMode(mode));
    QVERIFY(!presenter.model()->silentLaunch());
    // Cancel shows the model's values again.
    TestSupport::clickButton(child<QCheckBox>("silentStartCheckBox"));
    // The box was clicked back on, but updateView writes the model's value false back onto the
    // form, dropping the unsaved click.
    presenter.updateView();
    QVERIFY(!m_form->silentStart());
}

void TestGeneralSettingsForm::lastCheck_data()
{
    QTest::addColumn<qint64>("lastUpdateMs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("screenshot");

    // Zero milliseconds means the date is not known; each row also names the screenshot it saves.
    QTest::newRow("never checked")
        << qint64(0) << "Date of last version check not known." << "generalsettingsform_unknown";
    // The expected date text relies on the UTC zone set in initTestCase.
    QTest::newRow("checked on 1 March 2024")
        << Q_INT64_C(1709294400000) << "Last version check on 01.03.2024" << "generalsettingsform";
}

void TestGeneralSettingsForm::lastCheck()
{
    QFETCH(qint64, lastUpdateMs);
    QFETCH(QString, text);
    QFETCH(QString, screenshot);
    // Mode 1 differs from the designer's automatic choice, so seeing AskUpdate below proves the
    // presenter applied the stored mode.
    storeGeneral(lastUpdateMs, 1, false);
    auto* version = child<QLabel>("currentVersionLabel");
    // The label's x is taken before the presenter fills it in; filling in the version text must
    // not move it sideways, and its y must end up at 23.
    const int left = version->x();

    GeneralSettingsPresenter presenter(m_form.get(), plainStart);
    QCOMPARE(version->text(), QStringLiteral("Current version of Corvalis is <b>3.1.0</b>"));
    QCOMPARE(child<QLabel>("lastUpdateLabel")->text(), text);
    QCOMPARE(version->pos(), QPoint(left, 23));
    QVERIFY(!m_form->silentStart());
    QCOMPARE(m_form->updateMode(), GeneralSettingsModel::AskUpdate);
    // The path is checked for being non-empty before the picture is read back from it.
    const QString path = TestSupport::saveScreenshot(m_form.get(), screenshot);
    QVERIFY(!path.isEmpty());
    // The version and the last check as told, and the choices below them.
    TestSupport::PictureCheck picture(path, m_form.get());
    // Each named widget must be visible in the saved picture; PictureCheck's failure text is
    // attached to the message when it is not.
    for (const char* part : {"currentVersionLabel", "lastUpdateLabel", "autoUpdateCaptionLabel", "startupCaptionLabel"})
        QVERIFY2(picture.shows(child<QWidget>(part)), qPrintable(picture.failure()));
}

void TestGeneralSettingsForm::designerConnections_data()
{
    // clicks are radio buttons clicked in order; checkBox is the box whose enabled state those
    // clicks must control; enabled is the expected result.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("checkBox");
    QTest::addColumn<bool>("enabled");

    // Rows with no clicks check the designer state alone: silent start enabled, error messages
    // disabled.
    QTest::newRow("designer state: startup on")
        << QStringList() << "silentStartCheckBox" << true;
    QTest::newRow("startup off") << QStringList{"disableStartupRadioButton"}
                                 << "silentStartCheckBox" << false;
    // Switching off and then on again must re-enable the box, so the connection follows both
    // directions, not just the first click.
    QTest::newRow("startup on again")
        << QStringList{"disableStartupRadioButton", "enableStartupRadioButton"}
        << "silentStartCheckBox" << true;
    QTest::newRow("designer state: notifications off")
        << QStringList() << "showErrorsCheckBox" << false;
    QTest::newRow("notifications on") << QStringList{"enableNotificationsRadioButton"}
                                      << "showErrorsCheckBox" << true;
    QTest::newRow("notifications off again")
        << QStringList{"enableNotificationsRadioButton", "disableNotificationsRadioButton"}
        << "showErrorsCheckBox" << false;
}

void TestGeneralSettingsForm::designerConnections()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, checkBox);
    QFETCH(bool, enabled);

    // No presenter is built here, so the enabling comes only from connections inside the form.
    for (const QString& name : clicks)
        TestSupport::clickButton(m_form->findChild<QRadioButton*>(name));
    QCOMPARE(m_form->findChild<QCheckBox*>(checkBox)->isEnabled(), enabled);
}

void TestGeneralSettingsForm::checkUpdatesButton()
{
    GeneralSettingsPresenter presenter(m_form.get(), plainStart);
    // One click with a presenter attached must emit updateActionTriggered exactly once; a
    // duplicate connection would show as a count of two.
    QSignalSpy spy(m_form->viewSignals(), &MvpCore::GeneralSettingsViewSignals::updateActionTriggered);
    TestSupport::clickButton(child<QPushButton>("checkUpdatesButton"));
    QCOMPARE(spy.count(), 1);
}

// Only the user's click announces the choice; what the desktop made of it comes back, with the
// reason when it did not take it, and the box waits meanwhile.
void TestGeneralSettingsForm::defaultProgramChoice()
{
    auto* box = child<QCheckBox>("defaultHandlerCheckBox");
    auto* problem = child<QLabel>("handlerProblemLabel");
    QSignalSpy toggled(m_form->viewSignals(), &MvpCore::GeneralSettingsViewSignals::defaultTorrentHandlerToggled);
    // Setting the state from code checks the box without emitting the toggle signal, and an empty
    // reason keeps the problem label hidden.
    m_form->setDefaultTorrentHandler(true, QString());
    QVERIFY(box->isChecked());
    QCOMPARE(toggled.count(), 0);
    QVERIFY(!problem->isVisible());

    // The user's click unchecks the box and emits exactly once, with false.
    TestSupport::clickButton(box);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toBool(), false);
    // While busy the box is disabled, so no second click can go out before the desktop has
    // answered.
    m_form->setDefaultTorrentHandlerBusy(true);
    QVERIFY(!box->isEnabled());
    const QString reason = QStringLiteral("The desktop did not take the change: xdg-mime <b>failed</b>");
    m_form->setDefaultTorrentHandlerBusy(false);
    // The answer keeps the box checked as the desktop reports it, and the reason is shown as plain
    // text, so the markup in it appears literally.
    m_form->setDefaultTorrentHandler(true, reason);
    QVERIFY(box->isEnabled());
    QVERIFY(box->isChecked()); // it stays as the desktop has it
    QVERIFY(problem->isVisible());
    QCOMPARE(problem->text(), reason);
    QCOMPARE(problem->textFormat(), Qt::PlainText);
    QVERIFY(!TestSupport::saveScreenshot(m_form.get(), QStringLiteral("generalsettingsform-defaultprogram-problem"))
                 .isEmpty());
    // A later answer with an empty reason hides the problem label again.
    m_form->setDefaultTorrentHandler(false, QString());
    QVERIFY(!problem->isVisible());
}

void TestGeneralSettingsForm::languageChangeKeepsTheValues()
{
    m_form->setAppVersion(QStringLiteral("3.1.0"));
    m_form->setLastUpdate(QStringLiteral("05.03.2025"));
    // LanguageChange makes the form retranslate its texts; the check is that the version and date
    // set before it are put back into the new label texts rather than lost.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_form.get(), &change);
    QCOMPARE(child<QLabel>("currentVersionLabel")->text(),
             QStringLiteral("Current version of Corvalis is <b>3.1.0</b>"));
    QCOMPARE(child<QLabel>("lastUpdateLabel")->text(),
             QStringLiteral("Last version check on 05.03.2025"));
    QCOMPARE(child<QRadioButton>("askUpdateRadioButton")->text(), QStringLiteral("Ask for update"));
}

CORVALIS_XVFB_TEST_MAIN(TestGeneralSettingsForm)
#include "tst_generalsettingsform.moc"
