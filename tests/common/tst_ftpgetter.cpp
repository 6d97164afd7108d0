/*
 * Drives Network::FtpGetter against local FTP servers. These are two FtpFixture instances (a
 * normal one, and a throttled one serving a 24 MiB file), a QTcpServer that hangs after login, and
 * MisbehavingFtpServer variants that stay silent, stream without end, or trickle. A test calls
 * setDownloadDir first, then queues open, cd, getFile and close, which run asynchronously. It
 * waits on QSignalSpy for done, errorOccurred or fileRetrieved before checking the files, the
 * action sequence, and the error code and text. Other tests check that destroying the getter never
 * blocks on a stuck server, and that failed or cut-off downloads leave no local file.
 */
#include "common/commonglobal.h"
#include "common/ftpgetter.h"
#include "support/ftpfixture.h"
#include "support/misbehavingftpserver.h"
#include "support/serviceprocess.h"
#include "support/waits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using Network::FtpGetter;
using TestSupport::FtpFixture;

class TestFtpGetter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nestedRemoteNameCreatesFolders();
    void localNameWithoutFolderCreatesNone();
    void absoluteRemoteNameLandsBelowDownloadFolder();
    void oneControlConnectionForSeveralFiles();
    void changeFolder_data();
    void changeFolder();
    void failedCommand_data();
    void failedCommand();
    void connectRefused();
    void localFailures();
    void largeDownloadKeepsEventLoopRunning();
    void destroyDuringDownload();
    void destroyWhileServerIgnoresQuit();
    void destroyWhileServerIsSilent();
    void boundedDownload_data();
    void boundedDownload();

private:
    // Takes the programs' own FTP settings and points them at the local fixture. The password can
    // be overridden to make login fail.
    CommonGlobal::FtpParams params(const QString& password = FtpFixture::password) const;
    // Reads the first argument of each actionChanged emission as an int, so a whole sequence can
    // be compared with a list literal.
    static QList<int> actions(const QSignalSpy& spy);

    FtpFixture m_server;
    // A separate, throttled server, so the slow transfer does not slow down the other tests.
    FtpFixture m_slowServer;
    QByteArray m_installer;
    QByteArray m_large;
};

CommonGlobal::FtpParams TestFtpGetter::params(const QString& password) const
{
    CommonGlobal::FtpParams p = CommonGlobal::ftpParams();
    p.host = QStringLiteral("127.0.0.1");
    p.port = m_server.port();
    p.password = password;
    return p;
}

QList<int> TestFtpGetter::actions(const QSignalSpy& spy)
{
    QList<int> list;
    for (const QList<QVariant>& args : spy)
        list << args.at(0).value<Network::Action>();
    return list;
}

void TestFtpGetter::initTestCase()
{
    // The fixture must serve the account the programs use.
    QCOMPARE(CommonGlobal::ftpParams().user, QString::fromLatin1(FtpFixture::user));
    QCOMPARE(CommonGlobal::ftpParams().password, QString::fromLatin1(FtpFixture::password));

    // Lines "0\n" through "4999\n" make 23890 bytes, so any lost or reordered data changes the
    // content.
    for (int i = 0; i < 5000; ++i)
        m_installer += QByteArray::number(i) + '\n';
    // 24 MiB of zeros with a marker byte every 4096 bytes holding the block number. This gives
    // 6144 blocks, and the marker wraps every 256, so a misplaced block changes the hash compared
    // later.
    m_large = QByteArray(24 * 1024 * 1024, '\0');
    for (int i = 0; i < m_large.size(); i += 4096)
        m_large[i] = char(i / 4096);
    // The nested path exercises folder creation, and the "empty" folder is a cd target in
    // changeFolder.
    QVERIFY(m_server.addFile("qv/a/b/setup.dmg", m_installer));
    QVERIFY(m_server.addFile("qv/second.txt", "second"));
    QVERIFY(m_server.addFolder("empty"));
    QVERIFY2(m_server.start(TestSupport::freeTcpPort()), qPrintable(m_server.errorString()));

    QVERIFY(m_slowServer.addFile("big.bin", m_large));
    // Throttled, so that big.bin takes seconds to arrive; the event-loop and destruction tests
    // rely on this.
    QVERIFY2(m_slowServer.start(TestSupport::freeTcpPort(), 6 * 1024 * 1024),
             qPrintable(m_slowServer.errorString()));
}

void TestFtpGetter::nestedRemoteNameCreatesFolders()
{
    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy actionSpy(&getter, &FtpGetter::actionChanged);
    QSignalSpy startedSpy(&getter, &FtpGetter::fileCopyStarted);
    QSignalSpy retrievedSpy(&getter, &FtpGetter::fileRetrieved);
    QSignalSpy doneSpy(&getter, &FtpGetter::done);
    QSignalSpy errorSpy(&getter, &FtpGetter::errorOccurred);
    QSignalSpy progressSpy(&getter, &FtpGetter::progressChanged);

    // The folders "downloads/deep" do not exist yet, so setDownloadDir must create them.
    QVERIFY(getter.setDownloadDir(target.path() + "/downloads/deep"));
    getter.open(params());
    getter.cd("qv");
    // With an empty local name, the file keeps its relative remote path below the download folder,
    // so a/b is created locally.
    QVERIFY(getter.getFile("a/b/setup.dmg", QString()));
    getter.close();
    // close is queued behind the download, and done fires once the whole queue has run.
    QVERIFY(TestSupport::waitForCount(doneSpy, 1, 15000));

    QCOMPARE(errorSpy.count(), 0);
    // done carries false on success; failedCommand shows it carries true after an error.
    QCOMPARE(doneSpy.at(0).at(0).toBool(), false);
    // Each queued step adds its action in order. failedCommand shows the list stopping at the step
    // that failed.
    QCOMPARE(actions(actionSpy), (QList<int>{1, 2, 3, 4, 5}));
    QCOMPARE(startedSpy.count(), 1);
    // Both signals carry the remote name as it was passed, relative to the cd, not a resolved
    // path.
    QCOMPARE(startedSpy.at(0).at(0).toString(), QString("a/b/setup.dmg"));
    QCOMPARE(retrievedSpy.count(), 1);
    QCOMPARE(retrievedSpy.at(0).at(0).toString(), QString("a/b/setup.dmg"));
    QFile file(target.path() + "/downloads/deep/a/b/setup.dmg");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_installer);
    QVERIFY(!progressSpy.isEmpty());
    // Both arguments of the last progress signal equal the file size.
    QCOMPARE(progressSpy.last().at(0).toLongLong(), qint64(m_installer.size()));
    QCOMPARE(progressSpy.last().at(1).toLongLong(), qint64(m_installer.size()));
    QCOMPARE(getter.error(), FtpGetter::NoError);
}

void TestFtpGetter::localNameWithoutFolderCreatesNone()
{
    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy retrievedSpy(&getter, &FtpGetter::fileRetrieved);
    QVERIFY(getter.setDownloadDir(target.path()));
    getter.open(params());
    // A local name without a folder puts the file directly in the download folder. The entryList
    // check proves no a/b folders were made.
    QVERIFY(getter.getFile("qv/a/b/setup.dmg", "setup.dmg"));
    QVERIFY(TestSupport::waitForCount(retrievedSpy, 1, 15000));
    QCOMPARE(retrievedSpy.at(0).at(0).toString(), QString("setup.dmg"));
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"setup.dmg"});
    QCOMPARE(QFileInfo(target.path() + "/setup.dmg").size(), qint64(m_installer.size()));
}

void TestFtpGetter::absoluteRemoteNameLandsBelowDownloadFolder()
{
    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy retrievedSpy(&getter, &FtpGetter::fileRetrieved);
    QSignalSpy errorSpy(&getter, &FtpGetter::errorOccurred);
    QVERIFY(getter.setDownloadDir(target.path()));
    getter.open(params());
    // An absolute remote path under the server's root.
    const QString remote = m_server.root() + "/qv/second.txt";
    QVERIFY2(getter.getFile(remote), qPrintable(getter.errorString()));
    QVERIFY(TestSupport::waitForCount(retrievedSpy, 1, 15000));
    QVERIFY2(errorSpy.isEmpty(), qPrintable(getter.errorString()));
    QCOMPARE(retrievedSpy.at(0).at(0).toString(), remote);
    // The local copy takes the whole absolute remote path below the download folder, not just its
    // file name.
    QFile file(target.path() + remote);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second"));
}

void TestFtpGetter::oneControlConnectionForSeveralFiles()
{
    QTemporaryDir target;
    // The fixture's connection count is cumulative across tests, so it is compared as a
    // difference.
    const int before = m_server.connectionCount();
    FtpGetter getter;
    QSignalSpy retrievedSpy(&getter, &FtpGetter::fileRetrieved);
    QSignalSpy doneSpy(&getter, &FtpGetter::done);
    QVERIFY(getter.setDownloadDir(target.path()));
    getter.open(params());
    getter.cd("qv");
    QVERIFY(getter.getFile("second.txt"));
    QVERIFY(getter.getFile("a/b/setup.dmg", "copy.dmg"));
    QVERIFY(TestSupport::waitForCount(doneSpy, 1, 15000));
    QCOMPARE(retrievedSpy.count(), 2);
    QCOMPARE(retrievedSpy.at(0).at(0).toString(), QString("second.txt"));
    QCOMPARE(retrievedSpy.at(1).at(0).toString(), QString("copy.dmg"));
    // The server may register the connection late, so the test waits for it before requiring
    // exactly one for both files.
    QVERIFY(TestSupport::waitUntil([&] { return m_server.connectionCount() > before; }, 5000));
    QCOMPARE(m_server.connectionCount() - before, 1);
}

void TestFtpGetter::changeFolder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("remote");
    // Relative cds add up, an absolute cd replaces the folder, and a relative cd after an absolute
    // one builds on it. An absolute file name ignores the current folder, here "empty".
    QTest::newRow("relative, twice") << QStringList{"qv", "a"} << "b/setup.dmg";
    QTest::newRow("absolute") << QStringList{m_server.root() + "/qv/a/b"} << "setup.dmg";
    QTest::newRow("relative after absolute") << QStringList{m_server.root() + "/qv", "a/b"}
                                             << "setup.dmg";
    QTest::newRow("absolute file name") << QStringList{"empty"}
                                        << m_server.root() + "/qv/a/b/setup.dmg";
}

void TestFtpGetter::changeFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, remote);
    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy doneSpy(&getter, &FtpGetter::done);
    QSignalSpy errorSpy(&getter, &FtpGetter::errorOccurred);
    QVERIFY(getter.setDownloadDir(target.path()));
    getter.open(params());
    for (const QString& folder : folders)
        getter.cd(folder);
    QVERIFY(getter.getFile(remote, "got.dmg"));
    QVERIFY(TestSupport::waitForCount(doneSpy, 1, 15000));
    QVERIFY2(errorSpy.isEmpty(), qPrintable(getter.errorString()));
    QFile file(target.path() + "/got.dmg");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), m_installer);
}

void TestFtpGetter::failedCommand_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<int>("error");
    QTest::addColumn<QList<int>>("expectedActions");

    // The error code is compared as an int. The expected actions end at the step that failed: two
    // after a wrong password, three after a missing folder, four after a missing file.
    QTest::newRow("wrong password") << "wrong" << "qv" << "second.txt" << 3 << QList<int>{1, 2};
    QTest::newRow("missing folder") << FtpFixture::password << "nowhere" << "second.txt" << 4
                                    << QList<int>{1, 2, 3};
    QTest::newRow("missing file") << FtpFixture::password << "qv" << "missing.conf" << 5
                                  << QList<int>{1, 2, 3, 4};
}

void TestFtpGetter::failedCommand()
{
    QFETCH(QString, password);
    QFETCH(QString, folder);
    QFETCH(QString, remote);
    QFETCH(int, error);
    QFETCH(QList<int>, expectedActions);

    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy errorSpy(&getter, &FtpGetter::errorOccurred);
    QSignalSpy actionSpy(&getter, &FtpGetter::actionChanged);
    QSignalSpy retrievedSpy(&getter, &FtpGetter::fileRetrieved);
    QSignalSpy doneSpy(&getter, &FtpGetter::done);
    QVERIFY(getter.setDownloadDir(target.path()));
    getter.open(params(password));
    getter.cd(folder);
    QVERIFY(getter.getFile(remote));
    // A second download is queued behind the failing one and must never run.
    QVERIFY(getter.getFile("second.txt", "later.txt"));

    QVERIFY(TestSupport::waitForCount(errorSpy, 1, 15000));
    QCOMPARE(int(getter.error()), error);
    QVERIFY(!getter.errorString().isEmpty());
    // The error text must not leak the password.
    QVERIFY(!getter.errorString().contains(FtpFixture::password));
    QCOMPARE(actions(actionSpy), expectedActions);
    QCOMPARE(retrievedSpy.count(), 0);
    QVERIFY(TestSupport::waitForCount(doneSpy, 1, 5000));
    QCOMPARE(doneSpy.at(0).at(0).toBool(), true);
    // Nothing queued after the failure runs.
    QTest::qWait(300);
    // A second error or further actions would mean the queued download ran after the failure.
    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(actions(actionSpy), expectedActions);
    // The local files were made when the downloads were queued; a failed or dropped one
    // leaves nothing behind.
    QVERIFY(!QFileInfo::exists(target.path() + "/" + remote));
    QVERIFY(!QFileInfo::exists(target.path() + "/later.txt"));
}

void TestFtpGetter::connectRefused()
{
    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy errorSpy(&getter, &FtpGetter::errorOccurred);
    QSignalSpy actionSpy(&getter, &FtpGetter::actionChanged);
    QVERIFY(getter.setDownloadDir(target.path()));
    CommonGlobal::FtpParams p = params();
    // A freshly chosen free port has no listener, so the connection is refused and the actions
    // stop after the first.
    p.port = TestSupport::freeTcpPort();
    getter.open(p);
    getter.cd("qv");
    QVERIFY(TestSupport::waitForCount(errorSpy, 1, 15000));
    QCOMPARE(getter.error(), FtpGetter::ConnectError);
    QVERIFY(!getter.errorString().isEmpty());
    QCOMPARE(actions(actionSpy), QList<int>{1});
}

void TestFtpGetter::localFailures()
{
    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy errorSpy(&getter, &FtpGetter::errorOccurred);
    QSignalSpy actionSpy(&getter, &FtpGetter::actionChanged);

    // With no download folder set, getFile refuses at once and sets the message. The end of the
    // test checks that no signal follows.
    QVERIFY(!getter.getFile("x.txt"));
    QCOMPARE(getter.errorString(), QString("Download dir field is empty"));

    QFile blocker(target.path() + "/blocker");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file where a folder is needed makes the path creation fail.
    QVERIFY(!getter.setDownloadDir(target.path() + "/blocker/sub"));
    QCOMPARE(getter.errorString(), QString("Unable to make path for download dir"));

    QVERIFY(getter.setDownloadDir(target.path()));
    // Here the remote folder "blocker" collides with the local file of that name.
    QVERIFY(!getter.getFile("blocker/x.txt"));
    QCOMPARE(getter.errorString(), QString("Unable to create dir for getting file"));
    // A name that climbs out of the download folder is refused the same way.
    QVERIFY(!getter.getFile("../../escaped.txt"));
    QCOMPARE(getter.errorString(), QString("Unable to create dir for getting file"));
    // "../../" from the download folder reaches the temporary folder's grandparent, which is where
    // this check looks.
    QVERIFY(!QFileInfo::exists(QFileInfo(target.path()).path() + "/../escaped.txt"));

    QVERIFY(QDir().mkpath(target.path() + "/taken"));
    // The local name is an existing folder, so it cannot be opened for writing.
    QVERIFY(!getter.getFile("x.txt", "taken"));
    QVERIFY2(getter.errorString().startsWith("Unable to open file for write: "),
             qPrintable(getter.errorString()));
    // The message must carry a reason after the fixed prefix.
    QVERIFY(getter.errorString().size() > QString("Unable to open file for write: ").size());

    // These local refusals return false and set errorString only. error() stays NoError and, even
    // after 100 ms of events, nothing is emitted.
    QCOMPARE(getter.error(), FtpGetter::NoError);
    QTest::qWait(100);
    QCOMPARE(errorSpy.count(), 0);
    QCOMPARE(actionSpy.count(), 0);
}

void TestFtpGetter::largeDownloadKeepsEventLoopRunning()
{
    QTemporaryDir target;
    FtpGetter getter;
    CommonGlobal::FtpParams p = params();
    p.port = m_slowServer.port();
    QSignalSpy startedSpy(&getter, &FtpGetter::fileCopyStarted);
    QSignalSpy retrievedSpy(&getter, &FtpGetter::fileRetrieved);
    QSignalSpy progressSpy(&getter, &FtpGetter::progressChanged);
    QVERIFY(getter.setDownloadDir(target.path()));

    int ticksDuringTransfer = 0;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Counts only the ticks between the start of the copy and its retrieval.
        if (startedSpy.count() == 1 && retrievedSpy.isEmpty())
            ++ticksDuringTransfer;
    });
    ticker.start();

    getter.open(p);
    QVERIFY(getter.getFile("big.bin"));
    QVERIFY(TestSupport::waitForCount(retrievedSpy, 1, 60000));
    ticker.stop();

    // A blocked thread would have coalesced the timer into a tick or two; the throttled
    // transfer takes seconds.
    QVERIFY2(ticksDuringTransfer >= 10, qPrintable(QString::number(ticksDuringTransfer)));
    // A transfer this large must report progress several times, not just at the end.
    QVERIFY(progressSpy.count() >= 3);
    QCOMPARE(progressSpy.last().at(0).toLongLong(), qint64(m_large.size()));
    QFile file(target.path() + "/big.bin");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing hashes checks all 24 MiB, markers included.
    QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
             QCryptographicHash::hash(m_large, QCryptographicHash::Sha256));
}

void TestFtpGetter::destroyDuringDownload()
{
    QTemporaryDir target;
    auto getter = std::make_unique<FtpGetter>();
    CommonGlobal::FtpParams p = params();
    p.port = m_slowServer.port();
    QSignalSpy progressSpy(getter.get(), &FtpGetter::progressChanged);
    QSignalSpy retrievedSpy(getter.get(), &FtpGetter::fileRetrieved);
    QVERIFY(getter->setDownloadDir(target.path()));
    getter->open(p);
    QVERIFY(getter->getFile("big.bin"));
    // Waits for the first progress signal so that the transfer is under way when the getter is
    // destroyed.
    QVERIFY(TestSupport::waitForCount(progressSpy, 1, 15000));
    getter.reset(); // must stop the transfer and its thread without waiting for the end
    QCOMPARE(retrievedSpy.count(), 0);
    // The partly written file must be removed as well.
    QVERIFY(!QFileInfo::exists(target.path() + "/big.bin"));
}

void TestFtpGetter::destroyWhileServerIgnoresQuit()
{
    // A server that logs the account in and then hangs: it never answers the QUIT sent at
    // destruction, which must not hold the owner's thread until the reply time-out.
    QTcpServer hung;
    QVERIFY(hung.listen(QHostAddress::LocalHost));
    // The server answers the login and cd commands and gives any other command a 500 error. It
    // sends nothing at all for QUIT, so the getter's goodbye is left waiting.
    connect(&hung, &QTcpServer::newConnection, this, [&hung] {
        QTcpSocket* peer = hung.nextPendingConnection();
        peer->write("220 ready\r\n");
        connect(peer, &QTcpSocket::readyRead, peer, [peer] {
            while (peer->canReadLine()) {
                // Upper-casing makes the command match regardless of the case the client sends.
                const QByteArray line = peer->readLine().trimmed().toUpper();
                if (line.startsWith("USER"))
                    peer->write("331 password\r\n");
                else if (line.startsWith("PASS"))
                    peer->write("230 logged in\r\n");
                else if (line.startsWith("PWD"))
                    peer->write("257 \"/\"\r\n");
                else if (line.startsWith("CWD"))
                    peer->write("250 changed\r\n");
                else if (!line.startsWith("QUIT"))
                    peer->write("500 unknown\r\n");
            }
        });
    });

    QTemporaryDir target;
    auto getter = std::make_unique<FtpGetter>();
    QSignalSpy doneSpy(getter.get(), &FtpGetter::done);
    QSignalSpy errorSpy(getter.get(), &FtpGetter::errorOccurred);
    QVERIFY(getter->setDownloadDir(target.path()));
    CommonGlobal::FtpParams p = params();
    p.port = hung.serverPort();
    getter->open(p);
    getter->cd("qv");
    // done with no error means the getter is logged in and idle when it is destroyed.
    QVERIFY(TestSupport::waitForCount(doneSpy, 1, 15000));
    QVERIFY2(errorSpy.isEmpty(), qPrintable(getter->errorString()));

    QElapsedTimer clock;
    clock.start();
    getter.reset();
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
}

// The getter's owner is the GUI thread: destroying it must not wait for a server that keeps
// the worker in libcurl. The worker ends by itself afterwards and lets the connection go.
void TestFtpGetter::destroyWhileServerIsSilent()
{
    // Accepts connections but never sends a greeting.
    TestSupport::MisbehavingFtpServer server{TestSupport::MisbehavingFtpServer::Silent};
    QVERIFY(server.start());
    QTemporaryDir target;
    auto getter = std::make_unique<FtpGetter>();
    QVERIFY(getter->setDownloadDir(target.path()));
    CommonGlobal::FtpParams p = params();
    p.port = server.port();
    getter->open(p);
    QVERIFY(getter->getFile("status_mac.conf"));
    // The local file is created when the download is queued, before any data arrives.
    QVERIFY(QFileInfo::exists(target.path() + "/status_mac.conf"));
    // The worker waits for a greeting that never comes.
    QVERIFY(TestSupport::waitUntil([&] { return server.openConnections() == 1; }, 15000));

    QElapsedTimer clock;
    clock.start();
    getter.reset();
    const qint64 took = clock.elapsed();
    // Had the destructor waited for the worker, it would have taken until libcurl's next
    // call-back (up to a second), and the worker would have closed the connection by now.
    QCOMPARE(server.openConnections(), 1);
    // Half a second is well under the up-to-a-second wait the existing comment describes.
    QVERIFY2(took < 500, qPrintable(QString::number(took)));
    // Destruction removes the file created when the download was queued.
    QVERIFY(!QFileInfo::exists(target.path() + "/status_mac.conf"));
    // After the getter is gone, its worker must still release the connection by itself.
    QVERIFY(TestSupport::waitUntil([&] { return server.openConnections() == 0; }, 15000));
}

void TestFtpGetter::boundedDownload_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("maxSeconds");
    QTest::addColumn<QString>("message");
    // An endless file is cut off by the byte limit, and a trickling one by the 3-second limit. The
    // messages name the exact limit values.
    QTest::newRow("endless file, 1 MiB") << int(TestSupport::MisbehavingFtpServer::EndlessFile)
                                         << qint64(1024 * 1024) << 60
                                         << "The file is larger than the limit of 1048576 bytes";
    QTest::newRow("a byte a second, 3 s") << int(TestSupport::MisbehavingFtpServer::OneByteASecond)
                                          << qint64(1024 * 1024) << 3
                                          << "The download did not finish within the time limit of 3 seconds";
}

// A server that streams without end or trickles: the download ends at its limit, as a
// failed file retrieval that names the limit, and leaves no file.
void TestFtpGetter::boundedDownload()
{
    QFETCH(int, behaviour);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxSeconds);
    QFETCH(QString, message);

    TestSupport::MisbehavingFtpServer server{TestSupport::MisbehavingFtpServer::Behaviour(behaviour)};
    QVERIFY(server.start());
    QTemporaryDir target;
    FtpGetter getter;
    QSignalSpy errorSpy(&getter, &FtpGetter::errorOccurred);
    QSignalSpy retrievedSpy(&getter, &FtpGetter::fileRetrieved);
    QVERIFY(getter.setDownloadDir(target.path()));
    CommonGlobal::FtpParams p = params();
    p.port = server.port();
    getter.open(p);
    getter.cd("qv");
    QElapsedTimer clock;
    clock.start();
    // The third argument caps the download at maxBytes bytes and maxSeconds seconds.
    QVERIFY(getter.getFile("status_mac.conf", QString(), {maxBytes, maxSeconds}));
    // Allows the time limit plus 15 s of slack before giving up.
    QVERIFY(TestSupport::waitForCount(errorSpy, 1, (maxSeconds + 15) * 1000));
    const qint64 took = clock.elapsed();

    QCOMPARE(getter.error(), FtpGetter::GetFileError);
    QCOMPARE(getter.errorString(), message);
    QCOMPARE(retrievedSpy.count(), 0);
    // Exactly one retrieval: the getter must not retry after hitting a limit.
    QCOMPARE(server.retrievals(), 1);
    // It must end close to the limit, within 10 s of it, not run on.
    QVERIFY2(took < (maxSeconds + 10) * 1000, qPrintable(QString::number(took)));
    QVERIFY(!QFileInfo::exists(target.path() + "/status_mac.conf"));
    // No partial or temporary file may remain in the download folder.
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestFtpGetter)
#include "tst_ftpgetter.moc"
