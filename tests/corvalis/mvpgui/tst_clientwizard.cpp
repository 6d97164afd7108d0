// The set-up wizard of the Torrent Client Settings form on the real widgets, driven by clicks,
// with the settings in a throw-away app.conf and the question box answered by script.
#include "mvpgui/clientform.h"
#include "mvpgui/wizardpage3.h"

#include "core/applicationsettings.h"

#include "support/picturecheck.h"
#include "support/capitalstranslator.h"
#include "support/files.h"
#include "support/formdriver.h"
#include "support/screenshots.h"
#include "support/scripteddialogs.h"
#include "support/tempappsettings.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using MvpCore::ClientViewSignals;
using MvpCore::IClientView;
using MvpCore::IDialogs;
using MvpGui::ClientForm;
using TestSupport::CapitalsTranslator;
using Torrent::Client::ClientType;


namespace {

// What app.conf holds of the client choice.
struct StoredChoice
{
    bool useBuiltinClient = false;
    int selectedClient = 0;
    bool wizardCompleted = false;

    QString toString() const
    {
        return QStringLiteral("use_builtin_client=%1 selected_client=%2 wizard_completed=%3")
            .arg(useBuiltinClient)
            .arg(selectedClient)
            .arg(wizardCompleted);
    }
};

// Reads the same three values from any ApplicationSettings. Passing the shared instance gives what
// the running form sees, and passing an object read from disk gives what app.conf holds, so
// comparing both tells memory from file.
StoredChoice storedChoice(const ApplicationSettings& settings)
{
    return {settings.generalParams().useBuiltinClient, settings.clientParams().selectedClient,
            settings.clientParams().wizardCompleted};
}

// Every signal the form sends its presenter, by name, in order.
QStringList* recordSignals(ClientForm* form, QObject* context)
{
    // The list lives on the heap and is deleted when context is destroyed. Resetting context
    // therefore both ends the context-bound recorders and frees the list, and the returned pointer
    // must not be used after that.
    auto* log = new QStringList;
    QObject::connect(context, &QObject::destroyed, [log] { delete log; });
    ClientViewSignals* carrier = form->viewSignals();
    // Generic so that each signal keeps its own argument list; the slot takes no arguments, which
    // Qt accepts, so only the name is logged. log and name are captured by value, as the slot
    // outlives this call.
    const auto record = [&](auto signal, const char* name) {
        QObject::connect(carrier, signal, context, [log, name] { *log << QString::fromLatin1(name); });
    };
    record(&ClientViewSignals::clientSelected, "clientSelected");
    record(&ClientViewSignals::downloadActionTriggered, "downloadActionTriggered");
    record(&ClientViewSignals::installActionTriggered, "installActionTriggered");
    record(&ClientViewSignals::useBuiltinClient, "useBuiltinClient");
    record(&ClientViewSignals::useExternalClient, "useExternalClient");
    record(&ClientViewSignals::unlinkClient, "unlinkClient");
    record(&ClientViewSignals::openTorrent, "openTorrent");
    record(&ClientViewSignals::addMagnetUri, "addMagnetUri");
    return log;
}

// Expected rich text of clientLabel once an external client is chosen; %1 is filled with the
// client's display name through arg.
const QString linkedText = QStringLiteral(
    "<font size=4>Corvalis is now suscessfully configured for anonymous<br>and secure "
    "downloading with <b>%1</b></font>");

} // namespace

// init gives each test slot a fresh throw-away settings file, a fresh set of scripted dialogs and
// a newly shown form. cleanup then fails the test unless both counts of the scripted dialogs are
// zero.
class TestClientWizard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialState();
    void pageTexts();
    void withoutExternalClientsContinueLinksTheBuiltinClient();
    void installedClientsEnableTheirButtons_data();
    void installedClientsEnableTheirButtons();
    void externalClientThroughTheWizard_data();
    void externalClientThroughTheWizard();
    void unlinkRestoresTheFirstPage();
    void switchToExternalClientAsksFirst_data();
    void switchToExternalClientAsksFirst();
    void changePage_data();
    void changePage();
    void languageChangeRenewsTheTexts();
    void screenshots();

private:
    // Looks a child up by objectName under the current form, so after makeForm it finds the new
    // form's widgets, not the old ones.
    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        return TestSupport::findWidget<T>(m_form.get(), QString::fromLatin1(name));
    }
    void makeForm();
    void click(const char* name);
    void addClients(const QList<ClientType>& types);
    // The wizard stack is identified by the objectName of its current page, and the tests compare
    // these names, such as page1, page3 and clientPage.
    QString currentPage() const { return widget<QStackedWidget>("wizard")->currentWidget()->objectName(); }
    QString buttonPage() const
    {
        return widget<QStackedWidget>("wizardButtons")->currentWidget()->objectName();
    }
    // Uses isHidden rather than isVisible, so the answer depends only on the form's own show and
    // hide calls, not on whether the button's page is on screen.
    bool launchButtonShown() const { return !widget("launchClientButton")->isHidden(); }
    StoredChoice storedNow() const;
    void store(const StoredChoice& choice);

    // cleanup resets these explicitly: first the recorder, then the form before the dialogs it was
    // handed, and the settings last.
    std::unique_ptr<TestSupport::TempAppSettings> m_settings;
    std::unique_ptr<TestSupport::ScriptedDialogs> m_dialogs;
    std::unique_ptr<ClientForm> m_form;
    std::unique_ptr<QObject> m_recording;
    // Owned through the destroyed connection of m_recording, so it is valid only while m_recording
    // is alive.
    QStringList* m_log = nullptr;
};

void TestClientWizard::init()
{
    // Settings are set up before the form, since makeForm hands ApplicationSettings::instance to
    // the form.
    m_settings = std::make_unique<TestSupport::TempAppSettings>();
    // A failed QVERIFY returns from init, and the test function is then reported as failed without
    // running.
    QVERIFY(m_settings->isValid());
    m_dialogs = std::make_unique<TestSupport::ScriptedDialogs>();
    makeForm();
}

void TestClientWizard::makeForm()
{
    // The old recorder goes first, so its connections to the old form's signal carrier and its log
    // are gone before that form is replaced.
    m_recording.reset();
    // The form gets the scripted dialogs instead of real message boxes, and the shared settings
    // instance.
    m_form = std::make_unique<ClientForm>(m_dialogs.get(), ApplicationSettings::instance());
    m_recording = std::make_unique<QObject>();
    m_log = recordSignals(m_form.get(), m_recording.get());
    // A fixed size keeps the layout, and so the screenshots, the same from run to run.
    m_form->resize(823, 421);
    m_form->show();
    // Clicks and grabs need an exposed window. A failing QVERIFY here only returns from makeForm,
    // not from the calling test.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestClientWizard::cleanup()
{
    // Zero in both counts means no question went without a scripted answer and no scripted answer
    // went unused.
    QCOMPARE(m_dialogs->unansweredCount(), 0);
    QCOMPARE(m_dialogs->pendingAnswerCount(), 0);
    m_recording.reset();
    m_form.reset();
    m_dialogs.reset();
    m_settings.reset();
}

void TestClientWizard::click(const char* name)
{
    // A click on a disabled button is expected to change nothing, which
    // withoutExternalClientsContinueLinksTheBuiltinClient relies on.
    TestSupport::clickButton(widget<QAbstractButton>(name));
}

void TestClientWizard::addClients(const QList<ClientType>& types)
{
    // Each client gets its display name and a made-up path built from its enum value.
    for (ClientType type : types) {
        m_form->addClient(type, Torrent::Client::clientNameString(type),
                          QStringLiteral("/opt/clients/%1").arg(int(type)));
    }
    // Called even for an empty list, which is how the case with no external clients is set up.
    m_form->finishAddingClients();
}

StoredChoice TestClientWizard::storedNow() const
{
    // A separate object read straight from the file shows what was written to disk, apart from the
    // in-memory instance the form uses.
    ApplicationSettings stored;
    stored.read(m_settings->appConfPath());
    return storedChoice(stored);
}

void TestClientWizard::store(const StoredChoice& choice)
{
    // Changes the shared instance while keeping its other general parameters, then writes it out,
    // so the form and storedNow see the same choice.
    ApplicationSettings* settings = ApplicationSettings::instance();
    ApplicationSettings::GeneralParams general = settings->generalParams();
    general.useBuiltinClient = choice.useBuiltinClient;
    settings->setGeneralParams(general);
    // Brace-built in the StoredChoice order: selected client, then wizard completed.
    settings->setClientParams({choice.selectedClient, choice.wizardCompleted});
    QVERIFY(settings->write());
}

// A fresh form is expected on page1 with the built-in client checked and enabled, the three
// external radios disabled and no client selected.
void TestClientWizard::initialState()
{
    QCOMPARE(currentPage(), QStringLiteral("page1"));
    // Pins the stack order: page3 at index 1 and clientPage at index 2.
    QCOMPARE(widget<QStackedWidget>("wizard")->indexOf(widget("page3")), 1);
    QCOMPARE(widget<QStackedWidget>("wizard")->indexOf(widget("clientPage")), 2);
    QVERIFY(widget<QRadioButton>("qvClientButton")->isChecked());
    QVERIFY(widget<QRadioButton>("qvClientButton")->isEnabled());
    for (const char* name : {"uTorrentButton", "vuzeButton", "bitTorrentButton"})
        QVERIFY2(!widget<QRadioButton>(name)->isEnabled(), name);
    QVERIFY(widget("nextButton")->isEnabled());
    QCOMPARE(buttonPage(), QStringLiteral("atpage3"));
    QVERIFY(!launchButtonShown());
    QCOMPARE(m_form->selectedClient(), Torrent::Client::UndefinedClient);

    // Client downloads are not offered by this wizard.
    const QByteArray fileBefore = TestSupport::readFile(m_settings->appConfPath());
    // The download callbacks are expected to do nothing here: the same page, no signal and
    // app.conf unchanged byte for byte.
    m_form->setDownloadProgress(50);
    m_form->setDownloadFinish();
    m_form->setDownloadError(QStringLiteral("Connection refused"));
    QCOMPARE(currentPage(), QStringLiteral("page1"));
    QVERIFY(m_log->isEmpty());
    QCOMPARE(TestSupport::readFile(m_settings->appConfPath()), fileBefore);
}

// Checks the English texts and, in the final loop, that the named helper widgets exist, with
// QVERIFY2 naming any that fails.
void TestClientWizard::pageTexts()
{
    QCOMPARE(widget<QGroupBox>("groupBox")->title(),
             QStringLiteral("Please link a torrent client to Corvalis to start your secure "
                            "downloads"));
    QCOMPARE(widget<QRadioButton>("qvClientButton")->text(), QStringLiteral("Built-in torrent client"));
    QCOMPARE(widget<QLabel>("recommendedLabel")->text(), QStringLiteral(" (recommended)"));
    QCOMPARE(widget<QRadioButton>("uTorrentButton")->text(), QStringLiteral("uTorrent"));
    QCOMPARE(widget<QRadioButton>("vuzeButton")->text(), QStringLiteral("Vuze"));
    QCOMPARE(widget<QRadioButton>("bitTorrentButton")->text(), QStringLiteral("BitTorrent"));
    QCOMPARE(widget<QPushButton>("nextButton")->text(), QStringLiteral("Continue"));
    QCOMPARE(widget<QLabel>("hintLabel4")->text(),
             QStringLiteral("Corvalis will restart itself and securely configured torrent client"));
    QCOMPARE(widget<QPushButton>("finishButton")->text(), QStringLiteral("Finish and restart Corvalis"));
    QCOMPARE(widget<QPushButton>("configureAgainButton")->text(),
             QStringLiteral("Unlink torrent client"));
    QCOMPARE(widget<QPushButton>("launchClientButton")->text(),
             QStringLiteral("Launch this torrent client securely"));
    for (const char* name : {"wizardButtons", "atpage3", "atpage4", "clientLabel", "restoreLabel",
                             "utorrent", "vuze", "bittorrent", "bitcomet"})
        QVERIFY2(widget(name), name);
}

// Continue on the default built-in choice should emit only useBuiltinClient, show clientPage and
// store built-in plus wizard completed.
void TestClientWizard::withoutExternalClientsContinueLinksTheBuiltinClient()
{
    addClients({});
    // A disabled client cannot be picked.
    click("uTorrentButton");
    // The click on the disabled radio must leave it unchecked, so the built-in choice still stands
    // when Continue is pressed.
    QVERIFY(!widget<QRadioButton>("uTorrentButton")->isChecked());

    click("nextButton");

    QCOMPARE(*m_log, QStringList({"useBuiltinClient"}));
    QCOMPARE(currentPage(), QStringLiteral("clientPage"));
    // Both the file and the shared instance are checked, so in this case the form itself is
    // expected to store the choice.
    QCOMPARE(storedNow().toString(), StoredChoice({true, 0, true}).toString());
    QCOMPARE(storedChoice(*ApplicationSettings::instance()).toString(),
             StoredChoice({true, 0, true}).toString());
    QCOMPARE(m_form->selectedClient(), Torrent::Client::UndefinedClient);
}

// Each row lists the announced client types and the expected enabled state of the five external
// radios, in the order noted on the enabled column.
void TestClientWizard::installedClientsEnableTheirButtons_data()
{
    QTest::addColumn<QList<ClientType>>("installed");
    QTest::addColumn<QList<bool>>("enabled"); // uTorrent, Vuze, BitTorrent, qBittorrent, Deluge

    QTest::newRow("uTorrent") << QList<ClientType>{Torrent::Client::UTorrentClient}
                              << QList<bool>{true, false, false, false, false};
    QTest::newRow("BitTorrent and Vuze")
        << QList<ClientType>{Torrent::Client::BitTorrentClient, Torrent::Client::VuzeClient}
        << QList<bool>{false, true, true, false, false};
    QTest::newRow("qBittorrent and Deluge")
        << QList<ClientType>{Torrent::Client::QBittorrentClient, Torrent::Client::DelugeClient}
        << QList<bool>{false, false, false, true, true};
    QTest::newRow("all five") << Torrent::Client::ClientTypeArray << QList<bool>{true, true, true, true, true};
    // The built-in client is always there; announcing it changes nothing.
    QTest::newRow("undefined type") << QList<ClientType>{Torrent::Client::UndefinedClient}
                                    << QList<bool>{false, false, false, false, false};
}

void TestClientWizard::installedClientsEnableTheirButtons()
{
    QFETCH(QList<ClientType>, installed);
    QFETCH(QList<bool>, enabled);
    addClients(installed);
    // Collected in the column's order, so a mismatch shows the whole row at once.
    const QList<bool> actual = {widget("uTorrentButton")->isEnabled(), widget("vuzeButton")->isEnabled(),
                                widget("bitTorrentButton")->isEnabled(), widget("qBittorrentButton")->isEnabled(),
                                widget("delugeButton")->isEnabled()};
    QCOMPARE(actual, enabled);
    QVERIFY(widget("qvClientButton")->isEnabled());
    QCOMPARE(currentPage(), QStringLiteral("page1"));
}

// Each row ties a client type to its radio, the objectName of its logo widget and the display name
// the labels should show.
void TestClientWizard::externalClientThroughTheWizard_data()
{
    QTest::addColumn<ClientType>("type");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("logo");
    QTest::addColumn<QString>("name");

    QTest::newRow("uTorrent") << Torrent::Client::UTorrentClient << "uTorrentButton" << "utorrent"
                              << "uTorrent";
    QTest::newRow("BitTorrent") << Torrent::Client::BitTorrentClient << "bitTorrentButton"
                                << "bittorrent" << "BitTorrent";
    QTest::newRow("Vuze") << Torrent::Client::VuzeClient << "vuzeButton" << "vuze" << "Vuze";
    QTest::newRow("qBittorrent") << Torrent::Client::QBittorrentClient << "qBittorrentButton" << "qbittorrent"
                                 << "qBittorrent";
    QTest::newRow("Deluge") << Torrent::Client::DelugeClient << "delugeButton" << "deluge" << "Deluge";
}

void TestClientWizard::externalClientThroughTheWizard()
{
    QFETCH(ClientType, type);
    QFETCH(QString, radio);
    QFETCH(QString, logo);
    QFETCH(QString, name);
    // All types are added so every radio is enabled; fileBefore later shows the form leaves
    // app.conf alone.
    addClients(Torrent::Client::ClientTypeArray);
    const QByteArray fileBefore = TestSupport::readFile(m_settings->appConfPath());

    click(qPrintable(radio));
    click("nextButton");

    QCOMPARE(currentPage(), QStringLiteral("page3"));
    QCOMPARE(buttonPage(), QStringLiteral("atpage3"));
    QVERIFY(!launchButtonShown());
    QCOMPARE(widget<QLabel>("clientLabel")->text(), linkedText.arg(name));
    QCOMPARE(widget<QLabel>("restoreLabel")->text(),
             QStringLiteral("This will restore your previous configuration for ") + name);
    // Exactly one logo may be shown, the one named in the row; bitcomet has no row, so it must
    // stay hidden in every case.
    for (const char* each : {"utorrent", "vuze", "bittorrent", "qbittorrent", "deluge", "bitcomet"})
        QCOMPARE(!widget(each)->isHidden(), logo == QLatin1String(each));
    // Not chosen until finished: nothing stored, nothing sent.
    QCOMPARE(m_form->selectedClient(), Torrent::Client::UndefinedClient);
    QVERIFY(m_log->isEmpty());

    // Finish is the step that selects: one clientSelected, the chosen type, and the linked buttons
    // with the launch button shown.
    click("finishButton");
    QCOMPARE(*m_log, QStringList({"clientSelected"}));
    QCOMPARE(m_form->selectedClient(), type);
    QCOMPARE(buttonPage(), QStringLiteral("atpage4"));
    QVERIFY(launchButtonShown());
    // Storing the choice and restarting is the presenter's part.
    QCOMPARE(TestSupport::readFile(m_settings->appConfPath()), fileBefore);

    // Launching sends clientSelected again with the same type and keeps the linked buttons.
    click("launchClientButton");
    QCOMPARE(*m_log, QStringList({"clientSelected", "clientSelected"}));
    QCOMPARE(m_form->selectedClient(), type);
    QCOMPARE(buttonPage(), QStringLiteral("atpage4"));
}

void TestClientWizard::unlinkRestoresTheFirstPage()
{
    // The presenter at start with BitTorrent linked.
    store({false, int(Torrent::Client::BitTorrentClient), true});
    addClients(Torrent::Client::ClientTypeArray);
    // Puts the form where the presenter puts it at start-up, with BitTorrent selected and the
    // linked page shown.
    m_form->setSelectedClient(Torrent::Client::BitTorrentClient);
    m_form->changePage(IClientView::LinkedClientPage);
    QCOMPARE(currentPage(), QStringLiteral("page3"));
    QCOMPARE(buttonPage(), QStringLiteral("atpage4"));
    QCOMPARE(m_form->selectedClient(), Torrent::Client::BitTorrentClient);

    // The presenter's unlink still finds the linked client in the settings.
    QString storedAtUnlink;
    // Connected after recordSignals, so it runs after the log entry and reads the settings as they
    // stand at emission.
    connect(m_form->viewSignals(), &ClientViewSignals::unlinkClient, m_recording.get(),
            [&] { storedAtUnlink = storedChoice(*ApplicationSettings::instance()).toString(); });
    click("configureAgainButton");

    QCOMPARE(*m_log, QStringList({"unlinkClient"}));
    // The stored client is still the int value of BitTorrentClient written by store above, here 2,
    // with external use and a completed wizard.
    QCOMPARE(storedAtUnlink, StoredChoice({false, 2, true}).toString());
    // After the click, the file is expected to hold external use, client 0 and an unfinished
    // wizard.
    QCOMPARE(storedNow().toString(), StoredChoice({false, 0, false}).toString());
    QCOMPARE(currentPage(), QStringLiteral("page1"));
    QCOMPARE(buttonPage(), QStringLiteral("atpage3"));
    QVERIFY(!launchButtonShown());
    QCOMPARE(m_form->selectedClient(), Torrent::Client::UndefinedClient);
}

void TestClientWizard::switchToExternalClientAsksFirst_data()
{
    QTest::addColumn<IDialogs::Button>("answer");
    QTest::newRow("No") << IDialogs::No;
    QTest::newRow("Yes") << IDialogs::Yes;
}

void TestClientWizard::switchToExternalClientAsksFirst()
{
    QFETCH(IDialogs::Button, answer);
    addClients({Torrent::Client::VuzeClient});
    // The presenter answers a switch by showing the first page again (its wizard set-up).
    connect(m_form->viewSignals(), &ClientViewSignals::useExternalClient, m_recording.get(),
            [this] { m_form->changePage(IClientView::ChooseClientPage); });
    // Continue on the default built-in radio shows clientPage and emits useBuiltinClient, which is
    // why that name heads the log in both branches.
    click("nextButton");
    QCOMPARE(currentPage(), QStringLiteral("clientPage"));
    const QByteArray fileBefore = TestSupport::readFile(m_settings->appConfPath());

    // The answer must be queued before the click that asks the question.
    m_dialogs->answerMessage(answer);
    click("externalClientButton");

    QCOMPARE(m_dialogs->requests().size(), 1);
    const TestSupport::ScriptedDialogs::Request question = m_dialogs->lastRequest();
    QCOMPARE(question.kind, TestSupport::ScriptedDialogs::Kind::Message);
    QCOMPARE(question.icon, IDialogs::Icon::Question);
    QCOMPARE(question.title, QStringLiteral("Question"));
    QCOMPARE(question.text,
             QStringLiteral("Are you sure you want to switch to an external torrent client? All "
                            "current torrents will be paused. Downloaded files will stay "
                            "unchanged."));
    QCOMPARE(question.buttons, IDialogs::Buttons(IDialogs::Yes) | IDialogs::No);
    QCOMPARE(question.defaultButton, IDialogs::Yes);
    // The question's parent is expected to be the signal carrier, not the form widget.
    QCOMPARE(question.parent, m_form->viewSignals());

    // On No, nothing more is sent, the file stays untouched and clientPage stays shown. On Yes,
    // useExternalClient follows, the stored choice becomes external with an unfinished wizard, and
    // the lambda above brings back page1.
    if (answer == IDialogs::No) {
        QCOMPARE(*m_log, QStringList({"useBuiltinClient"}));
        QCOMPARE(TestSupport::readFile(m_settings->appConfPath()), fileBefore);
        QCOMPARE(currentPage(), QStringLiteral("clientPage"));
    } else {
        QCOMPARE(*m_log, QStringList({"useBuiltinClient", "useExternalClient"}));
        QCOMPARE(storedNow().toString(), StoredChoice({false, 0, false}).toString());
        QCOMPARE(currentPage(), QStringLiteral("page1"));
    }
}

void TestClientWizard::changePage_data()
{
    QTest::addColumn<bool>("useBuiltinClient");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("shown");   // wizard page
    QTest::addColumn<QString>("buttons"); // button page of the configured page

    // Each row starts on the first page with the unlink buttons set on the configured page, so a
    // row that leaves them alone shows it.
    QTest::newRow("1 choose") << false << 1 << "page1" << "atpage4";
    QTest::newRow("2 configured") << false << 2 << "page3" << "atpage4";
    QTest::newRow("21 download") << false << 21 << "page3" << "atpage4";
    QTest::newRow("22 install") << false << 22 << "page3" << "atpage4";
    // Only the finish page puts the buttons back to atpage3, which also hides the launch button.
    QTest::newRow("3 finish") << false << 3 << "page3" << "atpage3";
    QTest::newRow("4 linked") << false << 4 << "page3" << "atpage4";
    // Numbers outside the known pages are expected to show page1 and leave the buttons as they
    // were.
    QTest::newRow("0 unknown") << false << 0 << "page1" << "atpage4";
    QTest::newRow("5 unknown") << false << 5 << "page1" << "atpage4";
    // With the built-in client stored, every number, known or not, is expected to land on
    // clientPage and leave the buttons alone.
    QTest::newRow("built-in, 1") << true << 1 << "clientPage" << "atpage4";
    QTest::newRow("built-in, 3") << true << 3 << "clientPage" << "atpage4";
    QTest::newRow("built-in, 4") << true << 4 << "clientPage" << "atpage4";
    QTest::newRow("built-in, unknown") << true << 7 << "clientPage" << "atpage4";
}

void TestClientWizard::changePage()
{
    QFETCH(bool, useBuiltinClient);
    QFETCH(int, page);
    QFETCH(QString, shown);
    QFETCH(QString, buttons);
    // Going to the linked page and back sets the buttons to atpage4 while page1 stays shown, which
    // is the starting point the rows assume.
    m_form->changePage(IClientView::LinkedClientPage);
    m_form->changePage(IClientView::ChooseClientPage);
    QCOMPARE(currentPage(), QStringLiteral("page1"));
    // Stored after the reset so that only useBuiltinClient decides the outcome; wizardCompleted
    // just follows it.
    store({useBuiltinClient, 0, useBuiltinClient});

    // The cast accepts any int, including values with no enumerator, so the rows can test the
    // fallback.
    m_form->changePage(IClientView::Page(page));

    QCOMPARE(currentPage(), shown);
    QCOMPARE(buttonPage(), buttons);
    // The launch button must be shown exactly when the linked buttons page is.
    QCOMPARE(launchButtonShown(), buttons == QLatin1String("atpage4"));
    // Page changes made by the presenter must not send any signal back.
    QVERIFY(m_log->isEmpty());
}

void TestClientWizard::languageChangeRenewsTheTexts()
{
    addClients({Torrent::Client::UTorrentClient});
    click("uTorrentButton");
    click("nextButton");
    // Figures are set before the translator is installed, so the dnsLabel check below can show
    // that a language change does not redraw them.
    m_form->updateStatus(2048, 0, 1536, 0);

    CapitalsTranslator capitals;
    // The expected texts below are the English ones in capitals, so a mixed-case text would show
    // it was not renewed.
    QVERIFY(QCoreApplication::installTranslator(&capitals));
    // Lets the LanguageChange event posted by installTranslator reach the widgets before their
    // texts are read.
    QCoreApplication::processEvents();
    QCOMPARE(widget<QPushButton>("nextButton")->text(), QStringLiteral("CONTINUE"));
    QCOMPARE(widget<QGroupBox>("groupBox")->title(),
             QStringLiteral("PLEASE LINK A TORRENT CLIENT TO CORVALIS TO START YOUR SECURE "
                            "DOWNLOADS"));
    QCOMPARE(widget<QPushButton>("finishButton")->text(),
             QStringLiteral("FINISH AND RESTART CORVALIS"));
    // The client's name is a name, not a text to translate.
    QVERIFY2(widget<QLabel>("clientLabel")->text().contains(QStringLiteral("<B>uTorrent</B>")),
             qPrintable(widget<QLabel>("clientLabel")->text()));
    // A button on clientPage is checked too, so texts off the current page are also renewed.
    QCOMPARE(widget<QPushButton>("externalClientButton")->text(),
             QStringLiteral("USE EXTERNAL TORRENT CLIENT"));
    // Figures stay until the next statistics tick renews them.
    QCOMPARE(widget<QLabel>("dnsLabel")->text(), QStringLiteral("2.00 KB/s"));

    // Removing the translator posts another LanguageChange, after which the texts must be the
    // English originals again and clientLabel must match linkedText.
    QVERIFY(QCoreApplication::removeTranslator(&capitals));
    QCoreApplication::processEvents();
    QCOMPARE(widget<QPushButton>("nextButton")->text(), QStringLiteral("Continue"));
    QCOMPARE(widget<QLabel>("clientLabel")->text(), linkedText.arg("uTorrent"));
}

void TestClientWizard::screenshots()
{
    addClients({Torrent::Client::UTorrentClient, Torrent::Client::VuzeClient});
    QStringList paths;
    // Each picture, and the parts it must show.
    const auto take = [&](const QString& name, const QList<const char*>& parts) {
        const QString path = TestSupport::saveScreenshot(m_form.get(), name);
        paths << path;
        TestSupport::PictureCheck picture(path, m_form.get());
        for (const char* part : parts) {
            if (!picture.shows(TestSupport::findWidget<QWidget>(m_form.get(), QLatin1String(part))))
                return picture.failure();
        }
        return QString();
    };
    QString failure = take("wizardpage1", {"qvClientButton", "uTorrentButton", "vuzeButton", "nextButton"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    click("uTorrentButton");
    click("nextButton");
    failure = take("wizardpage3_finish", {"clientLabel", "finishButton"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    click("finishButton");
    failure = take("wizardpage3_linked", {"clientLabel", "configureAgainButton"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The clients of this platform on a fresh page.
    makeForm();
    addClients({Torrent::Client::QBittorrentClient, Torrent::Client::DelugeClient});
    // These last two pictures are only saved; no parts are checked in them.
    paths << TestSupport::saveScreenshot(m_form.get(), "wizardpage1_thisplatform");
    click("delugeButton");
    click("nextButton");
    paths << TestSupport::saveScreenshot(m_form.get(), "wizardpage3_deluge");

    // Each path, checked or not, must be non-empty, and each is printed with qInfo.
    for (const QString& path : paths) {
        QVERIFY(!path.isEmpty());
        qInfo() << "screenshot:" << path;
    }
}

// Runs each private slot, with init before and cleanup after.
QTEST_MAIN(TestClientWizard)
#include "tst_clientwizard.moc"
