// Torrents handed to the program from outside its dialogs (the command line of this and of
// later starts, drops, pastes), through test views and scripted dialogs, into a real built-in
// client whose proxy leads nowhere: they wait until the client runs and the connection is
// protected, then go in the order they came, each asking for its folder; bad ones are named at
// once with the reason; with an external client linked the user is told where they go.
#include "mvpcore/clientmodel.h"
#include "mvpcore/clientpresenter.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/torrentclient/torrentclient.h"
#include "mvpcore/torrenthandover.h"

#include "support/files.h"
#include "support/recordingrestarts.h"
#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/tempprogramsettings.h"
#include "support/testclientview.h"
#include "support/testmainview.h"
#include "support/torrentfile.h"
#include "support/waits.h"

#include <libtorrent/torrent_status.hpp>

#include <QDir>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using MvpCore::TorrentHandOver;
using TestSupport::ScriptedDialogs;

namespace {

// Forty hex digits, a hash the handover accepts; the bad-item rows use a four-digit one, which is
// refused.
const QString someHash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

} // namespace

// Each test builds the main model, the client presenter and the handover over test views and
// scripted dialogs, with a built-in client whose server address leads nowhere.
class TestTorrentHandOver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void waitsForTheProtectedConnectionThenAddsInOrder();
    void addsAtOnceWhenProtected();
    void badItemsAreNamedAtOnce_data();
    void badItemsAreNamedAtOnce();
    void severalBadItemsInOneMessage();
    void externalClientSaysWhereTorrentsGo();
    void dropsAndPastesAreHandedOver();

private:
    void makeHandOver(bool builtinClient = true);
    // The engine exists once the server is known (no tunnel: its own proxy, here nowhere).
    void chooseServer();
    // Writes a small torrent named after the argument into the test's home and returns its path,
    // or an empty string if writing failed.
    QString writeTorrent(const QString& name);
    // The number of rows the engine reports, or 0 while there is no engine.
    int engineRows();
    // The title and text of every message box asked for, skipping folder questions.
    QStringList messageTexts() const;

    std::unique_ptr<TestSupport::TempProgramSettings> m_settings;
    TestSupport::RecordingRestarts m_restarts;
    TestSupport::RecordingUrlOpener m_browser;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<MvpCore::MainModel> m_model;
    std::unique_ptr<TestSupport::TestClientView> m_clientView;
    std::unique_ptr<TestSupport::TestMainView> m_mainView;
    std::unique_ptr<MvpCore::ClientPresenter> m_presenter;
    // Each member is declared after the ones it depends on; cleanup undoes them from the handover
    // back to the settings.
    std::unique_ptr<TorrentHandOver> m_handOver;
};

void TestTorrentHandOver::init()
{
    m_settings = std::make_unique<TestSupport::TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    // One server and a signed-in account are stored, so the main model starts signed in but not
    // connected.
    QVERIFY(m_settings->storeUserSettings({TestSupport::TempProgramSettings::server("S", "127.0.0.7", 22, 1082)},
                                          {"ssh-user", "ssh-password", "account", "digest", QString()}));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_clientView = std::make_unique<TestSupport::TestClientView>();
    m_mainView = std::make_unique<TestSupport::TestMainView>();
    // The client view is linked into the main view before any model is built.
    m_mainView->client = m_clientView.get();
}

void TestTorrentHandOver::cleanup()
{
    // The handover goes first, as it holds pointers to the views, the client model, the presenter
    // and the dialogs, all of which are freed after it.
    m_handOver.reset();
    m_presenter.reset();
    m_model.reset();
    m_mainView.reset();
    m_clientView.reset();
    m_dialogs.reset();
    m_settings.reset();
}

void TestTorrentHandOver::makeHandOver(bool builtinClient)
{
    // Turns the tunnel off, so the engine uses its own proxy, and stores the client choice that
    // matches the flag; both are on disk before the main model below is built.
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useTunnel = false;
    general.useBuiltinClient = builtinClient;
    QVERIFY(m_settings->storeGeneral(general));
    QVERIFY(m_settings->storeClient(builtinClient ? 0 : 3, true));
    m_model = std::make_unique<MvpCore::MainModel>(m_dialogs.get(), &m_browser, Core::ServiceApi(),
                                                   m_restarts.probes(m_settings->configDir()));
    // The client model is told of its main model before the presenter and the handover wrap it.
    m_model->clientModel()->setMainModel(m_model.get());
    m_presenter = std::make_unique<MvpCore::ClientPresenter>(m_clientView.get(), m_model->clientModel(),
                                                             m_dialogs.get());
    m_handOver = std::make_unique<TorrentHandOver>(m_mainView.get(), m_model->clientModel(),
                                                   m_presenter.get(), m_dialogs.get());
}

void TestTorrentHandOver::chooseServer()
{
    // Setting the server is what makes the engine exist; it is built on its own thread, so the
    // test waits up to ten seconds for it to appear.
    m_model->setSshServerParams({"127.0.0.7", 22, 1082, 5, "ssh-user", "ssh-password"});
    // The engine is made on its own thread and announces itself.
    QVERIFY(TestSupport::waitUntil([&] { return m_model->clientModel()->torrentClient() != nullptr; }, 10000));
}

QString TestTorrentHandOver::writeTorrent(const QString& name)
{
    const QString path = QDir(m_settings->home().path()).filePath(name + QStringLiteral(".torrent"));
    const TestSupport::TorrentFile torrent = TestSupport::TorrentFile::make(name.toUtf8(), name.toUtf8().repeated(100));
    return TestSupport::writeFile(path, torrent.bytes) ? path : QString();
}

int TestTorrentHandOver::engineRows()
{
    MvpCore::TorrentClient* engine = m_model->clientModel()->torrentClient();
    if (!engine)
        return 0;
    // The statistics are refreshed before they are read, so the row count includes torrents just
    // added.
    engine->updateStatistics();
    return int(engine->getStatsValues().size());
}

QStringList TestTorrentHandOver::messageTexts() const
{
    QStringList texts;
    // Folder questions are left out, so the count is only of boxes the user would read.
    for (const ScriptedDialogs::Request& request : m_dialogs->requests()) {
        if (request.kind == ScriptedDialogs::Kind::Message)
            texts << request.title + QStringLiteral(": ") + request.text;
    }
    return texts;
}

void TestTorrentHandOver::waitsForTheProtectedConnectionThenAddsInOrder()
{
    makeHandOver();
    const QString file = writeTorrent(QStringLiteral("first"));
    const QString magnet = QStringLiteral("magnet:?xt=urn:btih:%1&dn=second").arg(someHash);
    // The file and the magnet link go in together; with no engine yet, they wait in the order
    // given and no dialog is opened.
    m_handOver->take({file, magnet});
    // Signed in but not connected: nothing is asked, nothing refused.
    QCOMPARE(m_handOver->waiting(), (QStringList{file, magnet}));
    QVERIFY(m_dialogs->requests().isEmpty());

    // The engine runs, but the connection is not protected yet.
    chooseServer();
    // The engine now runs, but until it is allowed the connection counts as unprotected, so the
    // short wait changes nothing.
    QTest::qWait(100);
    QCOMPARE(m_handOver->waiting().size(), 2);
    QVERIFY(m_dialogs->requests().isEmpty());

    // Protected: each asks for its folder, the file first, and both are added.
    const QString folder = m_settings->home().path();
    // Two folder answers are queued before the connection turns protected, one for each waiting
    // torrent, since the questions come as soon as it does.
    m_dialogs->answerFolder(folder);
    m_dialogs->answerFolder(folder);
    m_model->clientModel()->setEngineAllowed(true);
    // The queue empties first; the engine's rows follow later, so those are waited for separately,
    // and no queued answer may be left over.
    QVERIFY(TestSupport::waitUntil([&] { return m_handOver->waiting().isEmpty(); }, 5000));
    QCOMPARE(m_dialogs->requests().size(), 2);
    for (const ScriptedDialogs::Request& request : m_dialogs->requests()) {
        QCOMPARE(request.kind, ScriptedDialogs::Kind::Folder);
        QCOMPARE(request.title, QStringLiteral("Choose path to save the torrent"));
    }
    QVERIFY(TestSupport::waitUntil([&] { return engineRows() == 2; }, 10000));
    QCOMPARE(m_dialogs->unansweredCount(), 0);
}

void TestTorrentHandOver::addsAtOnceWhenProtected()
{
    makeHandOver();
    chooseServer();
    // The connection is protected before anything is taken, so the handover adds at once instead
    // of queueing.
    m_model->clientModel()->setEngineAllowed(true);
    QTest::qWait(50);
    // A single answer is queued: the duplicate path must not ask a second time.
    m_dialogs->answerFolder(m_settings->home().path());
    const QString file = writeTorrent(QStringLiteral("now"));
    m_handOver->take({file, file}); // the same twice: added once
    QVERIFY(m_handOver->waiting().isEmpty());
    QVERIFY(TestSupport::waitUntil([&] { return engineRows() == 1; }, 10000));
    QCOMPARE(m_dialogs->requests().size(), 1);
}

void TestTorrentHandOver::badItemsAreNamedAtOnce_data()
{
    // Each row gives a path or link, and the start of the reason the box must show for it.
    QTest::addColumn<QString>("item"); // "~/" stands for the test's home
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such file") << "~/missing.torrent" << "The file \"missing.torrent\" does not exist.";
    QTest::newRow("a folder") << "~/folder" << "\"folder\" is not a file.";
    QTest::newRow("garbage") << "~/garbage.torrent" << "The file \"garbage.torrent\" is not a torrent file";
    QTest::newRow("empty file") << "~/empty.torrent" << "The file \"empty.torrent\" is empty";
    // A magnet link needs a full-length info-hash: one with none and one with four digits are both
    // refused.
    QTest::newRow("magnet without a hash") << "magnet:?dn=nothing" << "The magnet link names no valid info-hash";
    QTest::newRow("magnet with a short hash") << "magnet:?xt=urn:btih:0123" << "The magnet link names no valid info-hash";
    // Web addresses and file URLs on another host are refused with the same reason.
    QTest::newRow("web address") << "https://example.org/x.torrent"
                                 << "Only torrent files on this computer and magnet links can be added.";
    QTest::newRow("file of another computer") << "file://elsewhere/x.torrent"
                                              << "Only torrent files on this computer and magnet links can be added.";
}

// Named by the whole path or link (the reason names a file by its name only), with the
// engine's own reason.
void TestTorrentHandOver::badItemsAreNamedAtOnce()
{
    QFETCH(QString, item);
    QFETCH(QString, reason);
    makeHandOver();
    const QString home = m_settings->home().path() + QLatin1Char('/');
    // The fixtures are written for every row, though each row uses at most one: a file that is not
    // a torrent, an empty file and a folder.
    QVERIFY(TestSupport::writeFile(home + "garbage.torrent", "d4:infoi3e"));
    QVERIFY(TestSupport::writeFile(home + "empty.torrent", QByteArray()));
    QVERIFY(QDir().mkpath(home + "folder"));
    // The home placeholder becomes the real home path, so the item and the text the box must show
    // match exactly.
    item.replace(QStringLiteral("~/"), home);
    // Bad items are reported at once and never join the waiting list.
    m_handOver->take({item});
    QVERIFY(m_handOver->waiting().isEmpty());
    QCOMPARE(messageTexts().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.icon, MvpCore::IDialogs::Icon::Warning);
    QCOMPARE(box.parent, m_mainView->viewSignals());
    QCOMPARE(box.title, QStringLiteral("Not added"));
    // Only the start of the text is checked: the header, then the whole item on its own line, then
    // the reason on the next line.
    QVERIFY2(box.text.startsWith(QStringLiteral("Corvalis cannot add this:\n\n") + item + QStringLiteral("\n") + reason),
             qPrintable(box.text));
}

void TestTorrentHandOver::severalBadItemsInOneMessage()
{
    makeHandOver();
    const QString good = writeTorrent(QStringLiteral("good"));
    const QString missing = m_settings->home().path() + "/a.torrent";
    // A magnet link longer than three hundred characters, whose hash is not valid.
    const QString longLink = QStringLiteral("magnet:?xt=urn:btih:xyz&tr=") + QString(300, QLatin1Char('t'));
    // The good file sits between the two bad items and is not reported with them.
    m_handOver->take({missing, good, longLink});
    // One box for both, one after the other; the long link shortened; the good one waits.
    QCOMPARE(messageTexts().size(), 1);
    // The box's text is split on blank lines: the plural header, then one block for each bad item
    // in the order given.
    const QStringList parts = m_dialogs->lastRequest().text.split(QStringLiteral("\n\n"));
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts.at(0), QStringLiteral("Corvalis cannot add these:"));
    QCOMPARE(parts.at(1), missing + QStringLiteral("\nThe file \"a.torrent\" does not exist."));
    // The long link is cut to its first 71 characters, followed by an ellipsis character and then
    // its reason.
    QVERIFY(parts.at(2).startsWith(longLink.left(71) + QChar(0x2026) + QStringLiteral("\nThe magnet link")));
    QCOMPARE(m_handOver->waiting(), QStringList{good});
}

void TestTorrentHandOver::externalClientSaysWhereTorrentsGo()
{
    // With an external client linked, the handover keeps nothing and answers with an information
    // box.
    makeHandOver(/*builtinClient=*/false);
    const QString file = writeTorrent(QStringLiteral("elsewhere"));
    m_handOver->take({file});
    QVERIFY(m_handOver->waiting().isEmpty());
    QCOMPARE(messageTexts().size(), 1);
    const ScriptedDialogs::Request box = m_dialogs->lastRequest();
    QCOMPARE(box.icon, MvpCore::IDialogs::Icon::Information);
    QCOMPARE(box.title, QStringLiteral("Torrents go to the built-in client"));
    QVERIFY2(box.text.contains(QStringLiteral("Vuze is the client linked now")), qPrintable(box.text));
    // The box ends with the path that was handed over.
    QVERIFY(box.text.endsWith(file));
}

void TestTorrentHandOver::dropsAndPastesAreHandedOver()
{
    makeHandOver();
    const QString dropped = writeTorrent(QStringLiteral("dropped"));
    const QString pasted = QStringLiteral("magnet:?xt=urn:btih:%1").arg(someHash);
    // A drop on the main window and a paste in the client table both reach the same queue, in the
    // order they were emitted.
    emit m_mainView->viewSignals()->torrentsDropped({dropped});
    emit m_clientView->viewSignals()->torrentsPasted({pasted});
    QCOMPARE(m_handOver->waiting(), (QStringList{dropped, pasted}));
}

QTEST_GUILESS_MAIN(TestTorrentHandOver)
#include "tst_torrenthandover.moc"
