// The connection page's presenter through a test view: what Apply stores, the restart question
// when another client is chosen, and what the page is shown.
#include "mvpcore/clientmodel.h"
#include "mvpcore/connectionpresenter.h"

#include "support/recordingrestarts.h"
#include "support/scriptedlagmeter.h"
#include "support/scripteddialogs.h"
#include "support/tempprogramsettings.h"
#include "support/testconnectionview.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using MvpCore::ClientModel;
using MvpCore::ConnectionModel;
using MvpCore::ConnectionPresenter;
using MvpCore::IDialogs;
using TestSupport::ScriptedDialogs;
using namespace Torrent::Client;

// Each test builds its presenter through makePresenter() only after storing the settings it needs.
// Dialogs, restarts and lag meters are all scripted or recorded.
class TestConnectionPresenter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void viewShowsTheModel();
    void applyStores_data();
    void applyStores();
    void anotherClientAsksToRestart_data();
    void anotherClientAsksToRestart();
    void selectingServerAppliesWhateverTheClient();
    void modelErrorsReachThePresenter();

private:
    void makePresenter();

    std::unique_ptr<TestSupport::TempProgramSettings> m_settings;
    // Records launches and quits instead of restarting the test process.
    TestSupport::RecordingRestarts m_restarts;
    // Scripted meters that record what each row pinged.
    TestSupport::ScriptedLagMeters m_meters;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TestSupport::TestConnectionView> m_view;
    std::unique_ptr<ClientModel> m_clientModel;
    std::unique_ptr<ConnectionPresenter> m_presenter;
};

void TestConnectionPresenter::init()
{
    m_settings = std::make_unique<TestSupport::TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    // Two servers with literal addresses, so both are measured without any lookup.
    QVERIFY(m_settings->storeUserSettings(
        {TestSupport::TempProgramSettings::server("One", "127.0.0.1", 22),
         TestSupport::TempProgramSettings::server("Two", "127.0.0.2", 22)},
        {"ssh-user", "ssh-password", "account", "digest", QString()}));
    // The recorders are reset so no test sees another's launches, dialogs or meters.
    m_restarts = {};
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_meters = {};
    m_view = std::make_unique<TestSupport::TestConnectionView>();
}

void TestConnectionPresenter::cleanup()
{
    // The presenter is destroyed before the client model it was given, and both before their
    // settings home.
    m_presenter.reset();
    m_clientModel.reset();
    m_settings.reset();
}

void TestConnectionPresenter::makePresenter()
{
    m_clientModel = std::make_unique<ClientModel>(m_dialogs.get(), m_restarts.probes(m_settings->configDir()));
    // As the client page's presenter, made first, sets it.
    m_clientModel->setClientType(ClientType(ApplicationSettings::instance()->clientParams().selectedClient));
    ConnectionModel::Probes probes = ConnectionModel::Probes::system();
    probes.createLagMeter = [this] { return m_meters.createMeter(); };
    // The login item would start this test: no entry for a program that is not one.
    probes.executablePath = m_settings->home().path() + QStringLiteral("/qvclient");
    // Made last, since it takes the view, the client model and the dialogs. The view is filled at
    // construction, as viewShowsTheModel checks right after this call.
    m_presenter = std::make_unique<ConnectionPresenter>(m_view.get(), m_clientModel.get(), m_dialogs.get(),
                                                        probes);
}

void TestConnectionPresenter::viewShowsTheModel()
{
    // Manual with row 1, and the stored client with its wizard completed.
    QVERIFY(m_settings->storeConnection(ConnectionModel::Manual, 1));
    QVERIFY(m_settings->storeClient(VuzeClient, true));
    makePresenter();
    QCOMPARE(m_view->table, m_presenter->model()->serverTableModel());
    QCOMPARE(m_view->table->rowCount(), 2);
    QCOMPARE(m_view->selection, ConnectionModel::Manual);
    QCOMPARE(m_view->row, 1);
    QCOMPARE(int(m_view->client), int(VuzeClient));
    QVERIFY(m_view->calls.contains(QStringLiteral("setClientTypeList")));
    // Both servers are measured at once: their addresses are literals.
    QCOMPARE(m_meters.latestFor(0)->pinged, QStringList{"127.0.0.1"});
    QCOMPARE(m_meters.latestFor(1)->pinged, QStringList{"127.0.0.2"});

    // A wizard not finished shows the built-in client, whatever is stored.
    QVERIFY(m_settings->storeClient(VuzeClient, false));
    emit m_view->viewSignals()->showEventReceived();
    QCOMPARE(int(m_view->client), int(UndefinedClient));
}

void TestConnectionPresenter::applyStores_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<bool>("tunnelBefore");
    QTest::addColumn<bool>("tunnelAfter");
    QTest::addColumn<bool>("builtin");
    // The UTorrentClient and BitTorrentClient rows turn the tunnel off. VuzeClient keeps it on,
    // and the built-in client keeps whatever was stored. builtin is the expected useBuiltinClient.
    QTest::newRow("uTorrent") << int(UTorrentClient) << true << false << false;
    QTest::newRow("BitTorrent") << int(BitTorrentClient) << true << false << false;
    QTest::newRow("Vuze keeps the tunnel") << int(VuzeClient) << true << true << false;
    QTest::newRow("built-in keeps the tunnel on") << int(UndefinedClient) << true << true << true;
    QTest::newRow("built-in keeps the tunnel off") << int(UndefinedClient) << false << false << true;
}

void TestConnectionPresenter::applyStores()
{
    QFETCH(int, client);
    QFETCH(bool, tunnelBefore);
    QFETCH(bool, tunnelAfter);
    QFETCH(bool, builtin);

    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    // These values differ from what Apply stores (updateMode 0, silentStart and
    // showConnectionErrors true), so the check shows them overwritten whatever was stored before.
    general.updateMode = 2;
    general.silentStart = false;
    general.showConnectionErrors = false;
    general.useTunnel = tunnelBefore;
    general.launchAtStartup = false;
    QVERIFY(m_settings->storeGeneral(general));
    QVERIFY(m_settings->storeClient(client, true));
    makePresenter();
    QSignalSpy applied(m_presenter.get(), &ConnectionPresenter::applyPressed);

    // The view's edits: AskAtStartup, row 1, notifications off.
    m_view->selection = ConnectionModel::AskAtStartup;
    m_view->row = 1;
    m_view->notifications = false;
    QVERIFY(!m_presenter->isClientChanged());
    // The selection differs from the stored one, so the server counts as changed while the client
    // does not.
    QVERIFY(m_presenter->isServerChanged());
    emit m_view->viewSignals()->applyPressed();
    // With the client unchanged, Apply is passed on once and no question is asked.
    QCOMPARE(applied.count(), 1);
    // The main presenter then applies the page.
    m_presenter->updateModel();
    m_presenter->serializeModel();

    const ApplicationSettings::GeneralParams stored = m_settings->storedGeneral();
    QCOMPARE(stored.updateMode, 0);
    QVERIFY(stored.silentStart);
    QVERIFY(stored.showConnectionErrors);
    QVERIFY(!stored.showTrayNotifications);
    QVERIFY(!stored.launchAtStartup);
    QCOMPARE(stored.useTunnel, tunnelAfter);
    QCOMPARE(stored.useBuiltinClient, builtin);
    QCOMPARE(m_settings->storedConnection().serverSelection, int(ConnectionModel::AskAtStartup));
    QCOMPARE(m_settings->storedConnection().serverRow, 1);
    QCOMPARE(m_settings->storedClient().selectedClient, client);
    QVERIFY(m_settings->storedClient().wizardCompleted);
    // No restart is launched when the client is unchanged.
    QVERIFY(m_restarts.launches.isEmpty());
}

void TestConnectionPresenter::anotherClientAsksToRestart_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("OK") << int(IDialogs::Ok) << true;
    QTest::newRow("Cancel") << int(IDialogs::Cancel) << false;
}

void TestConnectionPresenter::anotherClientAsksToRestart()
{
    QFETCH(int, answer);
    QFETCH(bool, restarts);
    QVERIFY(m_settings->storeClient(BitTorrentClient, true));
    makePresenter();
    QSignalSpy applied(m_presenter.get(), &ConnectionPresenter::applyPressed);
    // The scripted answer to the next message box.
    m_dialogs->answerMessage(IDialogs::Button(answer));
    // Another client than the stored BitTorrentClient, which brings up the restart question.
    m_view->client = UTorrentClient;
    emit m_view->viewSignals()->applyPressed();

    // Apply is not passed on while a new client is chosen.
    QCOMPARE(applied.count(), 0);
    const ScriptedDialogs::Request question = m_dialogs->lastRequest();
    QCOMPARE(question.icon, IDialogs::Icon::Question);
    QCOMPARE(question.title, QStringLiteral("Question"));
    QCOMPARE(question.text, QStringLiteral("New torrent client is selected. You have to restart Corvalis "
                                           "to use it securely. Do you want to restart now?"));
    QCOMPARE(question.buttons, IDialogs::Buttons(IDialogs::Ok) | IDialogs::Cancel);
    QCOMPARE(question.defaultButton, IDialogs::Ok);
    // The new choice is saved either way.
    QCOMPARE(m_settings->storedClient().selectedClient, int(UTorrentClient));
    // Saving UTorrentClient also turns off the tunnel, as in applyStores.
    QVERIFY(!m_settings->storedGeneral().useTunnel);
    // The restart follows the clients' end, from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_restarts.launches.size(), restarts ? 1 : 0, 5000);
    QCOMPARE(m_restarts.quits, restarts ? 1 : 0);
}

void TestConnectionPresenter::selectingServerAppliesWhateverTheClient()
{
    QVERIFY(m_settings->storeClient(BitTorrentClient, true));
    makePresenter();
    QSignalSpy applied(m_presenter.get(), &ConnectionPresenter::applyPressed);
    // While a server is being selected, Apply goes through at once even though the client differs,
    // and no dialog is shown.
    m_presenter->setSelectingServer();
    m_view->client = UTorrentClient;
    emit m_view->viewSignals()->applyPressed();
    QCOMPARE(applied.count(), 1);
    // Apply ends the server-selecting mode.
    QVERIFY(!m_presenter->isSelectingServer());
    QCOMPARE(m_dialogs->requests().size(), 0);
}

void TestConnectionPresenter::modelErrorsReachThePresenter()
{
    makePresenter();
    QSignalSpy errors(m_presenter.get(), &ConnectionPresenter::errorOccurred);
    QSignalSpy cancelled(m_presenter.get(), &ConnectionPresenter::cancelPressed);
    // An error from the model comes out as one errorOccurred of the presenter.
    emit m_presenter->model()->errorOccurred(QStringLiteral("Unable to add Corvalis to the programs started at login"));
    QCOMPARE(errors.count(), 1);
    // Cancel on the view is passed on once as cancelPressed.
    emit m_view->viewSignals()->cancelPressed();
    QCOMPARE(cancelled.count(), 1);
}

QTEST_GUILESS_MAIN(TestConnectionPresenter)
#include "tst_connectionpresenter.moc"
