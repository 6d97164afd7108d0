// The client page's presenter through a test view, with a client model whose external clients
// are fake ones installed in a throw-away home; finishing the wizard really stops their
// processes, and the restart is recorded instead of run.
#include "mvpcore/clientmodel.h"
#include "mvpcore/clientpresenter.h"
#include "mvpcore/iclientview.h"

#include "support/fakeclients.h"
#include "support/files.h"
#include "support/recordingrestarts.h"
#include "support/scripteddialogs.h"
#include "support/tempprogramsettings.h"
#include "support/testclientview.h"
#include "support/torrentfile.h"
#include "support/waits.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using MvpCore::ClientModel;
using MvpCore::ClientPresenter;
using MvpCore::IClientView;
using TestSupport::FakeClients;
using TestSupport::ScriptedDialogs;
using namespace Torrent::Client;

// Exercises the client page's presenter through a test view and scripted dialogs, with a real
// ClientModel over a throw-away home whose external clients are fake executables. init builds
// fresh settings, fakes, dialogs and view for each test. A case stores the settings it needs, then
// calls makePresenter, or builds model and presenter itself when the model's probes must change.
// The view's and the model's signals are emitted directly to play the user and the engine. The
// view's recorded calls and the dialogs' recorded requests show what the presenter did, and
// restarts are recorded instead of run. Processes a case starts are kept in m_processes so cleanup
// can end them.
class TestClientPresenter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void progressPercent_data();
    void progressPercent();
    void progressReachesTheView();
    void wizardState_data();
    void wizardState();
    void finishingTheWizard_data();
    void finishingTheWizard();
    void torrentFileDialogs();
    void torrentFileWithAnExternalClient();
    void stubbornClientToldBeforeTheRestart();
    void magnetDialog();
    void fileThatIsNoTorrentIsRefusedWithTheReason_data();
    void fileThatIsNoTorrentIsRefusedWithTheReason();
    void magnetWithoutInfoHashIsRefusedAtOnce_data();
    void magnetWithoutInfoHashIsRefusedAtOnce();
    void statisticsOnlyForTheBuiltinClient();
    void statisticsOnlyWhileTheTablesAreShown();

private:
    void makePresenter();
    // Starts the fake executable of the given client type and keeps the process for cleanup;
    // returns nullptr if it did not start within 10 s.
    QProcess* startClientProcess(int type);

    std::unique_ptr<TestSupport::TempProgramSettings> m_settings;
    std::unique_ptr<FakeClients> m_clients;
    // Records launches and quits in place of a real restart; reset by assignment in init so each
    // test starts with none.
    TestSupport::RecordingRestarts m_restarts;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TestSupport::TestClientView> m_view;
    // Built per test by makePresenter or by hand, after the settings the test needs have been
    // stored.
    std::unique_ptr<ClientModel> m_model;
    std::unique_ptr<ClientPresenter> m_presenter;
    // Owned here and deleted in cleanup, including ones that failed to start.
    QList<QProcess*> m_processes;
};

void TestClientPresenter::init()
{
    m_settings = std::make_unique<TestSupport::TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    m_clients = std::make_unique<FakeClients>(m_settings->home());
    m_restarts = {};
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_view = std::make_unique<TestSupport::TestClientView>();
}

void TestClientPresenter::cleanup()
{
    // Torn down in dependency order: the presenter refers to model, view and dialogs, the model to
    // dialogs and settings, and the fakes live in the home of m_settings.
    m_presenter.reset();
    m_model.reset();
    for (QProcess* process : m_processes) {
        // kill() sends SIGKILL on Unix, which even the fakes set to ignore the interrupt and
        // termination signals cannot ignore.
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
    m_processes.clear();
    m_clients.reset();
    m_settings.reset();
}

void TestClientPresenter::makePresenter()
{
    // The model gets the recording probes for this test's config folder, so a restart it asks for
    // lands in m_restarts.
    m_model = std::make_unique<ClientModel>(m_dialogs.get(), m_restarts.probes(m_settings->configDir()));
    m_presenter = std::make_unique<ClientPresenter>(m_view.get(), m_model.get(), m_dialogs.get());
}

QProcess* TestClientPresenter::startClientProcess(int type)
{
    auto* process = new QProcess;
    // Kept before starting, so cleanup also deletes a process that failed to start.
    m_processes << process;
    // Started without arguments, the process list shows it under the helper's process name.
    process->start(m_clients->executablePath(type), QStringList());
    return process->waitForStarted(10000) ? process : nullptr;
}

// The rows pin down how percentages are rounded: 1 of 3 is 33.3 and must give 34, so fractions
// round up; 2 of 3, 66.7, gives 67.
void TestClientPresenter::progressPercent_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("1 of 3") << qint64(1) << qint64(3) << 34;
    QTest::newRow("2 of 3") << qint64(2) << qint64(3) << 67;
    QTest::newRow("nothing yet") << qint64(0) << qint64(3) << 0;
    QTest::newRow("all") << qint64(3) << qint64(3) << 100;
    QTest::newRow("one byte of a large file") << qint64(1) << qint64(1) << 100;
    // A total of 0 means unknown and must give 0, not a division by zero.
    QTest::newRow("unknown total") << qint64(5) << qint64(0) << 0;
    // 5 << 32 and 10 << 32 lie beyond 32 bits and must still give 50, so the sum cannot be done in
    // int.
    QTest::newRow("large file") << (qint64(5) << 32) << (qint64(10) << 32) << 50;
}

void TestClientPresenter::progressPercent()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(ClientPresenter::progressPercent(done, total), percent);
}

void TestClientPresenter::progressReachesTheView()
{
    makePresenter();
    // The model's signals are emitted directly, without a download; 1 of 3 reaches the view as 34
    // by the rule tested above.
    emit m_model->downloadProgressChanged(1, 3);
    QCOMPARE(m_view->downloadProgress, 34);
    emit m_model->downloadErrorOccurred(QStringLiteral("Login error"));
    QCOMPARE(m_view->downloadError, QStringLiteral("Login error"));
    emit m_model->downloadFinished();
    // Finishing has no payload, so only the view's last recorded call shows it arrived.
    QCOMPARE(m_view->calls.last(), QStringLiteral("setDownloadFinish"));
}

void TestClientPresenter::wizardState_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("wizardCompleted");
    QTest::addColumn<int>("page");
    // A stored client with the wizard completed opens on the linked page only if that client is
    // installed; otherwise the page to choose one is shown.
    QTest::newRow("linked BitTorrent") << true << true << int(IClientView::LinkedClientPage);
    QTest::newRow("BitTorrent stored but no client installed") << false << true
                                                               << int(IClientView::ChooseClientPage);
    QTest::newRow("wizard not finished") << true << false << int(IClientView::ChooseClientPage);
}

void TestClientPresenter::wizardState()
{
    QFETCH(bool, installed);
    QFETCH(bool, wizardCompleted);
    QFETCH(int, page);
    if (installed)
        QVERIFY(m_clients->install(BitTorrentClient, "d9:bind_porti1ee"));
    QVERIFY(m_settings->storeClient(BitTorrentClient, wizardCompleted));
    makePresenter();
    // The model reports the stored type even when that client is not installed.
    QCOMPARE(int(m_model->clientType()), int(BitTorrentClient));
    QCOMPARE(int(m_view->page), page);
    QCOMPARE(m_view->clients.size(), installed ? 1 : 0);
    if (installed) {
        QCOMPARE(m_view->clients.first().name, QStringLiteral("BitTorrent"));
        QCOMPARE(m_view->clients.first().path, m_clients->bundlePath(BitTorrentClient));
    }
    // The view's selection is set to the client only on the linked page; otherwise it stays 0.
    QCOMPARE(int(m_view->selected), page == IClientView::LinkedClientPage ? int(BitTorrentClient) : 0);
    QVERIFY(m_view->calls.contains(QStringLiteral("finishAddingClients")));
    // The table models are handed to the view last, and all five must be non-null.
    QCOMPARE(m_view->calls.last(), QStringLiteral("setTorrentsTableModel"));
    QCOMPARE(m_view->tables.size(), 5);
    QVERIFY(!m_view->tables.contains(nullptr));
}

void TestClientPresenter::finishingTheWizard_data()
{
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("tunnelBefore");
    QTest::addColumn<bool>("tunnelAfter");
    // tunnelAfter: choosing the Vuze client keeps the tunnel setting as it was, while other
    // choices turn it off.
    QTest::newRow("uTorrent after BitTorrent") << int(BitTorrentClient) << int(UTorrentClient) << true << false;
    // 0 as previous means no client was stored before, so only the chosen client's process is
    // started.
    QTest::newRow("BitTorrent, nothing before") << 0 << int(BitTorrentClient) << true << false;
    QTest::newRow("Vuze keeps the tunnel on") << int(UTorrentClient) << int(VuzeClient) << true << true;
    QTest::newRow("Vuze keeps the tunnel off") << int(BitTorrentClient) << int(VuzeClient) << false << false;
}

void TestClientPresenter::finishingTheWizard()
{
    QFETCH(int, previous);
    QFETCH(int, chosen);
    QFETCH(bool, tunnelBefore);
    QFETCH(bool, tunnelAfter);

    // Every client type is installed, so both the previous and the chosen one have an executable
    // to run.
    for (const ClientType type : ClientTypeArray)
        QVERIFY(m_clients->install(type, "d9:bind_porti1ee"));
    // The wizard is stored as not completed, so the page to choose a client is shown.
    QVERIFY(m_settings->storeClient(previous, false));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useTunnel = tunnelBefore;
    QVERIFY(m_settings->storeGeneral(general));
    QList<QProcess*> running;
    // Started in the order previous, chosen, the same order the expected launch list uses below.
    for (const int type : {previous, chosen}) {
        if (type != 0) {
            running << startClientProcess(type);
            QVERIFY(running.last());
        }
    }
    makePresenter();
    QCOMPARE(int(m_view->page), int(IClientView::ChooseClientPage));

    // Played as the user: the selection is set on the view first, then the signal tells the
    // presenter to read it.
    m_view->selected = ClientType(chosen);
    emit m_view->viewSignals()->clientSelected();

    // Both clients were stopped before the restart, which waits for them in the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_restarts.launches.size(), 1, 10000);
    // A process already reaped reports NotRunning; otherwise its end is awaited here.
    for (QProcess* process : running)
        QVERIFY(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
    const ApplicationSettings::ClientParams client = m_settings->storedClient();
    QCOMPARE(client.selectedClient, chosen);
    QVERIFY(client.wizardCompleted);
    const ApplicationSettings::GeneralParams stored = m_settings->storedGeneral();
    // Choosing an external client turns the built-in one off.
    QVERIFY(!stored.useBuiltinClient);
    QCOMPARE(stored.useTunnel, tunnelAfter);

    // The launcher waits for this program and both clients, in the form it compares.
    QCOMPARE(m_restarts.launches.size(), 1);
    const TestSupport::RecordingRestarts::Launch launch = m_restarts.launches.first();
    // The first recorded entry is this program's command line, checked on its own below; the
    // client executables follow it.
    QStringList expected{launch.processes.value(0)};
    for (const int type : {previous, chosen}) {
        if (type != 0)
            expected << m_clients->executablePath(type);
    }
    QCOMPARE(launch.processes, expected);
    // This program's own command line, whose program is this program, however its folder
    // was reached (a build folder behind a link, say): compared by real paths.
    QCOMPARE(launch.processes.first(), QCoreApplication::arguments().join(QLatin1Char(' ')));
    // Ensures the command line's first argument and the running binary are the same file, so the
    // comparison above is meaningful.
    QCOMPARE(QFileInfo(QCoreApplication::arguments().first()).canonicalFilePath(),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    QCOMPARE(QFileInfo(launch.application).canonicalFilePath(),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    // The restarted program gets no arguments, and the program quits once for the restart.
    QVERIFY(launch.arguments.isEmpty());
    QCOMPARE(m_restarts.quits, 1);
}

void TestClientPresenter::torrentFileDialogs()
{
    makePresenter();
    QSignalSpy shown(m_presenter.get(), &ClientPresenter::showWindow);

    // Cancelled: nothing further.
    emit m_view->viewSignals()->openTorrent();
    // No answer was scripted, so the open dialog returns as cancelled, and it stays the only
    // request.
    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request open = m_dialogs->lastRequest();
    QCOMPARE(open.kind, ScriptedDialogs::Kind::OpenFile);
    QCOMPARE(open.title, QStringLiteral("Open torrent file"));
    QCOMPARE(open.filter, QStringLiteral("Torrent files (*.torrent)"));
    // The dialog is parented to the view's signals object.
    QCOMPARE(open.parent, m_view->viewSignals());
    QCOMPARE(shown.count(), 0);

    // A file handed to the program that does not exist is ignored silently.
    m_presenter->openTorrent(m_settings->home().path() + QStringLiteral("/missing.torrent"));
    QCOMPARE(m_dialogs->requests().size(), 1);
    QCOMPARE(shown.count(), 0);

    // Before the built-in client runs (the program is still signing in or connecting), a
    // file handed to it waits: no box, nothing refused.
    const QString file = m_settings->home().path() + QStringLiteral("/some.torrent");
    QVERIFY(TestSupport::writeFile(file, "d4:infod4:name1:xee"));
    m_presenter->openTorrent(file);
    // Handed twice while waiting, it still produces no box, so no "already queued" warning appears
    // for the second one.
    m_presenter->openTorrent(file);
    QCOMPARE(m_dialogs->requests().size(), 1);
    QCOMPARE(shown.count(), 0);
    // Announced without a client that runs, it keeps waiting.
    emit m_model->torrentClientEnabled();
    // Gives any queued reaction to the announcement a chance to run before the counts are read.
    QTest::qWait(50);
    QCOMPARE(m_dialogs->requests().size(), 1);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(m_dialogs->unansweredCount(), 1); // the cancelled open dialog
}

// A torrent file or a magnet link handed to the program while an external client is linked goes
// nowhere: a box says so, and where to open it.
void TestClientPresenter::torrentFileWithAnExternalClient()
{
    // A linked external client with the wizard completed: the built-in client is not in use.
    QVERIFY(m_settings->storeClient(QBittorrentClient, true));
    makePresenter();
    QSignalSpy shown(m_presenter.get(), &ClientPresenter::showWindow);
    const QString file = m_settings->home().path() + QStringLiteral("/some.torrent");
    QVERIFY(TestSupport::writeFile(file, "d4:infod4:name1:xee"));
    m_presenter->openTorrent(file);
    // The window is raised before the box, so the box is seen.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(box.title, QStringLiteral("Torrent file"));
    QCOMPARE(box.text, QStringLiteral("\"some.torrent\" was not added: Corvalis protects qBittorrent, which takes "
                                      "torrent files itself. Open the file in qBittorrent."));
    // Nothing waits for a built-in client that will not come.
    emit m_model->torrentClientEnabled();
    QTest::qWait(50);
    QCOMPARE(m_dialogs->requests().size(), 1);

    // Nor does a magnet link (another start's argument): no folder is asked for, the box says
    // where it belongs.
    m_presenter->openMagnetUri(QStringLiteral("magnet:?xt=urn:btih:") + QString(40, QLatin1Char('c')));
    // The magnet link also raises the window and shows one box, without a folder dialog.
    QCOMPARE(shown.count(), 2);
    QCOMPARE(m_dialogs->requests().size(), 2);
    const ScriptedDialogs::Request link = m_dialogs->lastRequest();
    QCOMPARE(link.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(link.title, QStringLiteral("Magnet link"));
    QCOMPARE(link.text, QStringLiteral("The magnet link was not added: Corvalis protects qBittorrent, which takes "
                                       "magnet links itself. Open the link in qBittorrent."));
}

// A client that will not stop as the wizard restarts the program is told in a box before the
// program goes (a tray message would go with it).
void TestClientPresenter::stubbornClientToldBeforeTheRestart()
{
    QVERIFY(m_clients->install(UTorrentClient, "d9:bind_porti1ee"));
    m_clients->setIgnoreInterrupt(true);
    // The fake now ignores both the interrupt and the termination signals, so the model's attempt
    // to stop it must fail.
    m_clients->setIgnoreTermination(true);
    QVERIFY(startClientProcess(UTorrentClient));
    // Waits until the fake has recorded its own start, so it has run far enough to ignore the
    // signals before the model sends them.
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
    ClientModel::Probes probes = m_restarts.probes(m_settings->configDir());
    // Short waits keep the test quick: 200 ms per signal, polled every 50 ms.
    probes.terminateWaitMs = 200;
    probes.terminatePollMs = 50;
    m_model = std::make_unique<ClientModel>(m_dialogs.get(), probes);
    m_presenter = std::make_unique<ClientPresenter>(m_view.get(), m_model.get(), m_dialogs.get());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Torrent client did not stop"));
    // Answers the coming error box with OK, so the presenter can go on to the restart.
    m_dialogs->answerMessage(MvpCore::IDialogs::Ok);
    m_view->selected = UTorrentClient;
    emit m_view->viewSignals()->clientSelected();
    // The window does not wait for the client: the box comes once the signals were in vain.
    QCOMPARE(m_dialogs->requests().size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->requests().size(), 1, 5000);
    // The box carries the same text the model reports as its terminate error.
    QCOMPARE(m_dialogs->lastRequest().title, QStringLiteral("Error"));
    QCOMPARE(m_dialogs->lastRequest().text,
             QStringLiteral("Torrent client \"uTorrent\" does not stop; please quit it yourself"));
    // The program still quits, once, after the box is answered, although the client keeps running;
    // cleanup kills it.
    QCOMPARE(m_restarts.quits, 1);
}

void TestClientPresenter::magnetDialog()
{
    makePresenter();
    // An empty answer ends the flow: no folder is asked for, so only the text request is recorded.
    m_dialogs->answerText(QString());
    emit m_view->viewSignals()->addMagnetUri();
    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request text = m_dialogs->lastRequest();
    QCOMPARE(text.kind, ScriptedDialogs::Kind::Text);
    QCOMPARE(text.title, QStringLiteral("Corvalis"));
    // Only the label's start is spelled out, so its length, 72 characters, pins the rest of the
    // wording.
    QCOMPARE(text.label.size(), 72);
    QVERIFY(text.label.startsWith(QStringLiteral("Please paste the Magnet URI in the field below:")));
    QCOMPARE(text.text, QString());

    // A link: the folder is asked next, starting at the default save path.
    m_dialogs->answerText(QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"));
    emit m_view->viewSignals()->addMagnetUri();
    // Three requests in all: the earlier text box, this text box, and the folder dialog that
    // follows a link.
    QCOMPARE(m_dialogs->requests().size(), 3);
    const ScriptedDialogs::Request folder = m_dialogs->lastRequest();
    QCOMPARE(folder.kind, ScriptedDialogs::Kind::Folder);
    QCOMPARE(folder.title, QStringLiteral("Choose path to save the torrent"));
    // The folder dialog starts at the save path from the torrent settings.
    QCOMPARE(folder.folder, ApplicationSettings::instance()->torrentsParams().savePath);
}

// A file that is no torrent is answered with what is wrong with it, not as a torrent that is
// already queued, and no folder is asked for.
void TestClientPresenter::fileThatIsNoTorrentIsRefusedWithTheReason_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // its start
    // A real torrent cut in half below gives a bencoding that ends midway.
    const QByteArray torrent = TestSupport::TorrentFile::make("cut", "content of cut").bytes;
    // An empty file has a message of its own; the other rows share a start, and the parser's
    // reason follows it in parentheses.
    QTest::newRow("empty") << QByteArray("") << "The file \"input.torrent\" is empty; it is not a torrent file.";
    QTest::newRow("truncated") << torrent.left(torrent.size() / 2)
                               << "The file \"input.torrent\" is not a torrent file (";
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n not a torrent at all")
                             << "The file \"input.torrent\" is not a torrent file (";
    // Valid bencoding, but the dictionary has no info key.
    QTest::newRow("bencoded, no info") << QByteArray("d8:announce3:urle")
                                       << "The file \"input.torrent\" is not a torrent file (";
}

void TestClientPresenter::fileThatIsNoTorrentIsRefusedWithTheReason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    makePresenter();
    const QString file = m_settings->home().path() + QStringLiteral("/input.torrent");
    QVERIFY(TestSupport::writeFile(file, content));
    m_dialogs->answerFile(file);
    emit m_view->viewSignals()->openTorrent();

    // Two requests: the scripted open dialog and the warning, with no folder dialog between them.
    QCOMPARE(m_dialogs->requests().size(), 2);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(box.title, QStringLiteral("Warning"));
    QVERIFY2(box.text.startsWith(message), qPrintable(box.text));
    // The refusal must not be worded as a duplicate.
    QVERIFY2(!box.text.contains(QStringLiteral("already queued")), qPrintable(box.text));
}

// A link that names no torrent is refused before the folder is asked for, with the reason,
// whether it was typed into the page or handed to the program.
void TestClientPresenter::magnetWithoutInfoHashIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("handedOver");
    QTest::addColumn<QString>("message");
    const QString noHash = QStringLiteral("The magnet link names no valid info-hash: its \"xt=urn:btih:\" part is "
                                          "missing or damaged.");
    const QString notMagnet = QStringLiteral("This is not a magnet link: a magnet link begins with \"magnet:?\".");
    // 24 characters is too short for a base32 info-hash, which has 32; a hex one has 40.
    QTest::newRow("base32 too short, typed") << "magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWX" << false << noHash;
    // 40 characters, the hex length, but with a letter outside hex at the end.
    QTest::newRow("hex with a stray letter, typed")
        << "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef0123456g" << false << noHash;
    QTest::newRow("no xt, handed over") << "magnet:?dn=name&tr=http://t.example/announce" << true << noHash;
    QTest::newRow("all zeros, handed over") << "magnet:?xt=urn:btih:" + QString(40, '0') << true << noHash;
    // Any text that does not begin with "magnet:?" gets its own message instead of the info-hash
    // one.
    QTest::newRow("not a magnet link, typed") << "https://example.invalid/file.torrent" << false << notMagnet;
}

void TestClientPresenter::magnetWithoutInfoHashIsRefusedAtOnce()
{
    QFETCH(QString, link);
    QFETCH(bool, handedOver);
    QFETCH(QString, message);
    makePresenter();
    // A folder answer is scripted anyway: if the presenter asked for a folder it would take this
    // answer, and the pending count below would drop.
    m_dialogs->answerFolder(m_settings->home().path());
    // Handed over goes straight to openMagnetUri; typed goes through the text dialog, whose answer
    // is the link.
    if (handedOver) {
        m_presenter->openMagnetUri(link);
    } else {
        m_dialogs->answerText(link);
        emit m_view->viewSignals()->addMagnetUri();
    }
    // In both ways, the last request must be the warning box.
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(box.title, QStringLiteral("Warning"));
    QCOMPARE(box.text, message);
    QCOMPARE(m_dialogs->pendingAnswerCount(), 1); // the folder was never asked for
}

void TestClientPresenter::statisticsOnlyForTheBuiltinClient()
{
    makePresenter();
    // Drops the calls made while the presenter was built, so only the reaction to the statistics
    // is seen.
    m_view->calls.clear();
    // By default the built-in client is off, so statistics leave the view untouched.
    emit m_model->updateStats(2048, 1024, 10, 20);
    QVERIFY(m_view->calls.isEmpty());
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = true;
    // The setting is read when each update arrives, so storing it is enough and the presenter is
    // not rebuilt.
    QVERIFY(m_settings->storeGeneral(general));
    emit m_model->updateStats(2048, 1024, 10, 20);
    // The four figures reach the view in the order emitted, followed by
    // setCurrentTorrentActive(0).
    QCOMPARE(m_view->calls, (QStringList{"updateStatus(2048,1024,10,20)", "setCurrentTorrentActive(0)"}));
}

// The page says whether its tables are on the screen; the model asks the engine for
// statistics only then.
void TestClientPresenter::statisticsOnlyWhileTheTablesAreShown()
{
    // Hidden before the presenter exists, so the model starts with its tables not shown.
    m_view->shown = false;
    makePresenter();
    QVERIFY(!m_model->tablesShown());
    // The view's report reaches the model through the presenter, in both directions.
    m_view->setTablesShown(true);
    QVERIFY(m_model->tablesShown());
    m_view->setTablesShown(false);
    QVERIFY(!m_model->tablesShown());
}

QTEST_GUILESS_MAIN(TestClientPresenter)
#include "tst_clientpresenter.moc"
