// Torrent clients that cannot use a proxy (Transmission): a stand-in program of that name runs
// on the program's network, and the client page names it in a box that advises the built-in
// client, touching none of its files. The test runs in a network namespace of its own (root
// only; it says so when skipped), so that the stand-in is on no other test's network.
#include "mvpcore/clientmodel.h"
#include "mvpcore/clientpresenter.h"

#include "support/fakeclients.h"
#include "support/files.h"
#include "support/netnamespace.h"
#include "support/recordingrestarts.h"
#include "support/scripteddialogs.h"
#include "support/tempprogramsettings.h"
#include "support/testclientview.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using MvpCore::ClientModel;
using MvpCore::ClientPresenter;
using TestSupport::ScriptedDialogs;

namespace {

bool s_isolated = false;
QString s_isolationProblem;

} // namespace

class TestUnsupportedClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void transmissionIsNamed_data();
    void transmissionIsNamed();
};

void TestUnsupportedClients::initTestCase()
{
    if (!s_isolated)
        QSKIP(qPrintable(QStringLiteral("UNSUPPORTED CLIENTS SKIPPED: needs root and a network namespace of its own: ")
                         + s_isolationProblem));
}

void TestUnsupportedClients::transmissionIsNamed_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("running");
    QTest::newRow("transmission-gtk") << QStringLiteral("transmission-gtk") << true;
    QTest::newRow("transmission-daemon") << QStringLiteral("transmission-daemon") << true;
    QTest::newRow("installed, not running") << QStringLiteral("transmission-gtk") << false;
}

void TestUnsupportedClients::transmissionIsNamed()
{
    QFETCH(QString, program);
    QFETCH(bool, running);
    TestSupport::TempProgramSettings settings;
    QVERIFY(settings.isValid());
    TestSupport::FakeClients clients(settings.home());
    QVERIFY(clients.installProgram(program));
    // Transmission's own settings, as it keeps them.
    QStringList files;
    for (const QString& folder : {QStringLiteral("transmission"), QStringLiteral("transmission-daemon")}) {
        files << settings.home().configHome() + QLatin1Char('/') + folder + QStringLiteral("/settings.json");
        QVERIFY(TestSupport::writeFile(files.last(), "{\n    \"dht-enabled\": true\n}\n"));
    }
    QList<QDateTime> modified;
    for (const QString& file : files)
        modified << QFileInfo(file).lastModified();
    QProcess standIn;
    if (running) {
        standIn.start(clients.programFolder() + QLatin1Char('/') + program, QStringList());
        QVERIFY(standIn.waitForStarted(10000));
        QVERIFY(TestSupport::waitUntil([&] { return clients.startedPids().size() == 1; }, 5000));
        QTest::ignoreMessage(QtWarningMsg, "Running torrent clients without a proxy setting: Transmission");
    }

    ScriptedDialogs dialogs;
    TestSupport::RecordingRestarts restarts;
    TestSupport::TestClientView view;
    ClientModel model(&dialogs, restarts.probes(settings.configDir(), {clients.programFolder()}));
    ClientPresenter presenter(&view, &model, &dialogs);
    if (running)
        dialogs.answerMessage(MvpCore::IDialogs::Ok);
    // The page looks once the window is up, and its process list comes from the event loop.
    QSignalSpy listed(&model, &ClientModel::unsupportedClientsListed);
    QVERIFY(TestSupport::waitForCount(listed, 1, 10000));

    if (!running) {
        QCOMPARE(dialogs.requests().size(), 0);
    } else {
        QCOMPARE(dialogs.requests().size(), 1);
        const ScriptedDialogs::Request box = dialogs.lastRequest();
        QCOMPARE(box.icon, MvpCore::IDialogs::Icon::Warning);
        QCOMPARE(box.title, QStringLiteral("Unprotected torrent client"));
        QCOMPARE(box.text, QStringLiteral("Transmission is running. It cannot send its traffic through a proxy, so "
                                          "Corvalis cannot protect it: whatever it downloads or shares is seen with "
                                          "your own address. Quit Transmission and use the built-in client of "
                                          "Corvalis for protected downloads."));
        // It is no client to link: the page does not offer it.
        QVERIFY(view.clients.isEmpty());
    }
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(TestSupport::readFile(files.at(i)), QByteArray("{\n    \"dht-enabled\": true\n}\n"));
        QCOMPARE(QFileInfo(files.at(i)).lastModified(), modified.at(i));
    }
    // The stand-in is left as it was.
    if (running)
        QCOMPARE(standIn.state(), QProcess::Running);
}

int main(int argc, char** argv)
{
    // Before any thread exists: every thread, and the stand-in, then live in the namespace.
    s_isolated = TestSupport::NetworkNamespace::enterPrivateNamespace(&s_isolationProblem);
    QCoreApplication app(argc, argv);
    TestUnsupportedClients test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unsupportedclients.moc"
