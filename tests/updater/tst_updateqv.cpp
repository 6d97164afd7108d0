/*
 * Runs the built update-qv executable as a child process against a local FTP fixture on port 21
 * and a private X display, then checks its exit code, merged output, message boxes and whether it
 * started the client again. Each test first publishes or removes the status file through
 * setStatus. It then calls run, which starts the updater through startUpdater, answers the
 * expected boxes in order and collects the result. clientArguments reads what the client script
 * recorded. Tests that need a silent or hostile server stop the shared fixture and restart it on
 * port 21 before any check, because later tests reuse it.
 */
#include "common/commonglobal.h"
#include "core/global.h"
#include "support/ftpfixture.h"
#include "support/misbehavingftpserver.h"
#include "support/testenv.h"
#include "support/waits.h"
#include "support/xvfbdisplay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

using TestSupport::FtpFixture;

namespace {

// Builds the status file the server offers. For "2.1.0" the text begins
// "[info]\nactual_ver=2.1.0\n". With withExec false the [exec] section is left out, which the
// updater reports as "Invalid app file at exec section".
QByteArray statusFile(const QByteArray& version, bool withExec = true)
{
    QByteArray text = "[info]\nactual_ver=" + version + "\n[files]\nfile1=qvclient\n";
    if (withExec)
        text += "[exec]\napp=qvclient\n";
    return text;
}

} // namespace

// The real update-qv, copied next to a stand-in qvclient that records its arguments, run on
// a private X display against vsftpd on 127.0.0.1:21 (the port of the update account).
class TestUpdateQv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usageWithoutArguments();
    void invalidArguments_data();
    void invalidArguments();
    void checkVersion_data();
    void checkVersion();
    void update_data();
    void update();
    void unreadableStatusFile_data();
    void unreadableStatusFile();
    void missingStatusFile();
    void rejectedLogin();
    void checkWindowAndSecondInstance();
    void silentCheckShowsNoWindow();
    void misbehavingServer_data();
    void misbehavingServer();
    void linksPlantedInTheSharedFolderAreLeftAlone();

private:
    // Result of one updater run. exitCode stays -1 when the process failed to start, was killed
    // after a timeout or crashed, so any comparison with a real code then fails.
    struct Run
    {
        int exitCode = -1;
        QString output;
        QStringList boxes; // titles answered, in order
    };

    // Runs the updater, answering each expected box as a user would.
    Run run(const QStringList& arguments, const QStringList& boxTitles, int boxWaitMs = 30000);
    QProcess* startUpdater(const QStringList& arguments);
    bool setStatus(const QByteArray& content);
    // The client's arguments, or "<not started>".
    QStringList clientArguments(int waitMs);
    // What the temporary folders (TMPDIR and the runtime folder) hold after a run.
    QStringList leftInTemporaryFolders() const;

    // m_home supplies the runtime folder that leftInTemporaryFolders inspects. m_tmp becomes
    // TMPDIR for this process and for every updater it starts. m_app holds the copied updater, the
    // client script and client.out.
    std::unique_ptr<TestSupport::TempHome> m_home;
    QTemporaryDir m_app;
    QTemporaryDir m_tmp;
    FtpFixture m_server;
    TestSupport::XvfbDisplay m_x;
};

void TestUpdateQv::initTestCase()
{
    m_home = std::make_unique<TestSupport::TempHome>();
    QVERIFY(m_home->isValid() && m_app.isValid() && m_tmp.isValid());
    // Lets paths built here under TMPDIR, such as the shared folder in the link test, match the
    // ones the updater sees.
    qputenv("TMPDIR", m_tmp.path().toLocal8Bit());

    // A copy, not a link: the updater starts the client from the folder of its real file.
    QVERIFY(QFile::copy(CORVALIS_BIN_DIR "/update-qv", m_app.path() + "/update-qv"));
    QFile::setPermissions(m_app.path() + "/update-qv",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile client(m_app.path() + "/qvclient");
    QVERIFY(client.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line to client.out.tmp and only then renames it
    // to client.out. Because the file appears only when complete, clientArguments, which waits for
    // it to exist, never reads a partial list.
    client.write("#!/bin/sh\nout=\"$(dirname \"$0\")/client.out\"\n"
                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                 "mv \"$out.tmp\" \"$out\"\n");
    client.close();
    client.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The updater connects with its built-in FTP parameters, so the fixture must listen on the
    // same port.
    QCOMPARE(CommonGlobal::ftpParams().port, 21);
    QVERIFY(m_server.addFolder(Core::Global::qvRootDir()));
    QVERIFY2(m_server.start(21), qPrintable(m_server.errorString()));
    QVERIFY2(m_x.start(), qPrintable(m_x.errorString()));
}

// Null content removes the file and still counts as success when the file was already absent, so
// repeated removal passes. An empty but non-null array would instead be published as an empty
// file.
bool TestUpdateQv::setStatus(const QByteArray& content)
{
    const QString name = Core::Global::qvRootDir() + "/" + Core::Global::statusFileName();
    if (content.isNull())
        return QFile::remove(m_server.root() + "/" + name) || !QFile::exists(m_server.root() + "/" + name);
    return m_server.addFile(name, content);
}

// Takes the display's environment so the updater's windows open on the private X server. Channels
// are merged so readAll returns stdout and stderr together. The process is parented to the test
// object, but callers hold it in a unique_ptr. It returns without waiting for the start.
QProcess* TestUpdateQv::startUpdater(const QStringList& arguments)
{
    auto* process = new QProcess(this);
    QProcessEnvironment env = m_x.environment();
    env.insert("TMPDIR", m_tmp.path());
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(m_app.path() + "/update-qv", arguments);
    return process;
}

// Removes client.out first, so a file left by an earlier run cannot pass for a relaunch. The box
// loop stops at the first window that does not appear or will not take the answer, and boxes lists
// only the titles actually answered. A run that does not end within 30 s after the boxes is killed
// and keeps exitCode -1.
TestUpdateQv::Run TestUpdateQv::run(const QStringList& arguments, const QStringList& boxTitles,
                                     int boxWaitMs)
{
    QFile::remove(m_app.path() + "/client.out");
    Run result;
    std::unique_ptr<QProcess> process(startUpdater(arguments));
    if (!process->waitForStarted(10000))
        return result;
    for (const QString& title : boxTitles) {
        // The title is anchored so only an exact match counts; it is used as a regular expression,
        // so special characters in it would be interpreted.
        const QString id = m_x.waitForWindow("^" + title + "$", boxWaitMs);
        if (id.isEmpty()) {
            qWarning() << "No window" << title;
            break;
        }
        if (!m_x.answer(id)) {
            qWarning() << "Window" << title << "did not take the answer";
            break;
        }
        result.boxes << title;
    }
    if (!process->waitForFinished(30000)) {
        process->kill();
        process->waitForFinished(3000);
    } else if (process->exitStatus() == QProcess::NormalExit) {
        result.exitCode = process->exitCode();
    }
    result.output = QString::fromLocal8Bit(process->readAll());
    return result;
}

// Tests expecting no client wait only 300 ms, and those expecting a relaunch wait 10000. Splitting
// "-wu\n" gives ["-wu", ""], and removeLast drops the empty entry after the final newline.
QStringList TestUpdateQv::clientArguments(int waitMs)
{
    QFile out(m_app.path() + "/client.out");
    TestSupport::waitUntil([&] { return out.exists(); }, waitMs);
    if (!out.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not started>")};
    QStringList lines = QString::fromUtf8(out.readAll()).split('\n');
    lines.removeLast();
    return lines;
}

void TestUpdateQv::usageWithoutArguments()
{
    const Run r = run({}, {"Information"});
    QCOMPARE(r.boxes, QStringList{"Information"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.output.contains(
                 "Usage: ./update-qv { --check-version | -c | --update | -u } current_ver\n\nParams:\n"
                 "--check-version or -c  Check out current client version and last version\n"
                 "                       on server. Code 2 will be returned if versions\n"
                 "                       the same and code 3 in other case.\n"
                 "--update or -u         Update client from server to the latest version.\n"
                 "current_ver            Current version of client with format like 2.0.0\n"),
             qPrintable(r.output));
    QCOMPARE(clientArguments(300), QStringList{"<not started>"});
}

void TestUpdateQv::invalidArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("short version") << QStringList{"-c", "2.0"} << "Invalid version param: \"2.0\"";
    QTest::newRow("unknown goal") << QStringList{"-x", "2.0.0"} << "Invalid goal param: \"-x\"";
    QTest::newRow("goal only") << QStringList{"-u"} << "Invalid arguments count";
}

void TestUpdateQv::invalidArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run r = run(arguments, {"Error"});
    QVERIFY2(r.boxes == QStringList{"Error"}, qPrintable(r.output));
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.output.contains("Error: " + message + "\n"), qPrintable(r.output));
    QCOMPARE(clientArguments(300), QStringList{"<not started>"});
}

void TestUpdateQv::checkVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("serverVersion");
    QTest::addColumn<int>("exitCode");
    // Exit code 3 means the server is newer and 2 covers both same and older. In the numeric row a
    // textual comparison would put "1.10.0" before "1.9.9", so expecting 3 shows that the
    // components are compared as numbers.
    QTest::newRow("silent, newer") << QStringList{"-c", "2.0.0", "-s"} << QByteArray("2.0.1") << 3;
    QTest::newRow("silent, same") << QStringList{"-c", "2.0.0", "-s"} << QByteArray("2.0.0") << 2;
    QTest::newRow("silent, older") << QStringList{"-c", "2.0.0", "-s"} << QByteArray("1.9.9") << 2;
    QTest::newRow("numeric, not textual") << QStringList{"--check-version", "1.9.9", "-s"}
                                          << QByteArray("1.10.0") << 3;
    QTest::newRow("window, newer") << QStringList{"-c", "2.0.0"} << QByteArray("2.0.1") << 3;
    QTest::newRow("window, same") << QStringList{"-c", "2.0.0"} << QByteArray("2.0.0") << 2;
    QTest::newRow("window, older") << QStringList{"-c", "2.0.0"} << QByteArray("1.9.9") << 2;
}

void TestUpdateQv::checkVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, serverVersion);
    QFETCH(int, exitCode);
    QVERIFY(setStatus(statusFile(serverVersion)));
    // No titles are given even in the window rows: the check's window closes by itself, and
    // nothing is answered.
    const Run r = run(arguments, {});
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(!r.output.contains("Error:"), qPrintable(r.output));
    QCOMPARE(clientArguments(300), QStringList{"<not started>"});
    // The run's own folder is gone with it, and nothing was left in the shared ones.
    QVERIFY2(leftInTemporaryFolders().isEmpty(), qPrintable(leftInTemporaryFolders().join(' ')));
}

void TestUpdateQv::update_data()
{
    QTest::addColumn<QByteArray>("serverVersion");
    QTest::addColumn<QStringList>("boxes");
    // Only a newer server version brings up the box. In every row the updater exits 0 and starts
    // the client again with -wu.
    QTest::newRow("same") << QByteArray("2.0.0") << QStringList();
    QTest::newRow("newer") << QByteArray("2.1.0") << QStringList{"Corvalis"};
    // A server behind the installed version has nothing to offer.
    QTest::newRow("older") << QByteArray("1.9.9") << QStringList();
}

void TestUpdateQv::update()
{
    QFETCH(QByteArray, serverVersion);
    QFETCH(QStringList, boxes);
    QVERIFY(setStatus(statusFile(serverVersion)));
    const Run r = run({"-u", "2.0.0"}, boxes);
    QCOMPARE(r.boxes, boxes);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(clientArguments(10000), QStringList{"-wu"});
    if (!boxes.isEmpty()) {
        // The expected message links to the fully encoded web base URL and shows its host as the
        // link text.
        const QUrl site(CommonGlobal::webBaseUrl());
        const QString text = QString("Corvalis: New version available for download on our site "
                                     "<a href=\"%1\">%2</a>.")
                                 .arg(site.toString(QUrl::FullyEncoded), site.host());
        QVERIFY2(r.output.contains(text), qPrintable(r.output));
    } else {
        QVERIFY2(!r.output.contains("Corvalis:"), qPrintable(r.output));
    }
    QVERIFY2(!r.output.contains("Error:"), qPrintable(r.output));
}

void TestUpdateQv::unreadableStatusFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The two goals word the message differently ("status config" and "status file config"), so
    // each row carries its own text.
    QTest::newRow("update") << QStringList{"-u", "2.0.0"}
                            << "Unable to read status config: Invalid app file at exec section";
    QTest::newRow("check") << QStringList{"-c", "2.0.0", "-s"}
                           << "Unable to read status file config: Invalid app file at exec section";
}

void TestUpdateQv::unreadableStatusFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QVERIFY(setStatus(statusFile("2.1.0", false)));
    const Run r = run(arguments, {"Error"});
    QCOMPARE(r.boxes, QStringList{"Error"});
    // A bad status file still takes the error path: the box appears, the exit code is 0 and the
    // client is started again with -wu.
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.output.contains("Error: " + message + "\n"), qPrintable(r.output));
    QCOMPARE(clientArguments(10000), QStringList{"-wu"});
}

void TestUpdateQv::missingStatusFile()
{
    // A null array removes the status file, so the download itself fails.
    QVERIFY(setStatus(QByteArray()));
    const Run r = run({"-u", "2.0.0"}, {"Error"});
    QCOMPARE(r.boxes, QStringList{"Error"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.output.contains("Error: Error when getting file: "), qPrintable(r.output));
    QCOMPARE(clientArguments(10000), QStringList{"-wu"});
}

void TestUpdateQv::rejectedLogin()
{
    QVERIFY(setStatus(statusFile("2.1.0")));
    m_server.stop();
    // The fixture is restarted with extra arguments for this test, and the plain start is restored
    // before any check, so a failing check cannot leave later tests without the normal server.
    QVERIFY2(m_server.start(21, 0, true), qPrintable(m_server.errorString()));
    const Run r = run({"-u", "2.0.0"}, {"Error"});
    m_server.stop();
    QVERIFY2(m_server.start(21), qPrintable(m_server.errorString()));

    QVERIFY2(r.boxes == QStringList{"Error"}, qPrintable(r.output));
    QCOMPARE(r.exitCode, 0);
    // vsftpd answers a refused login with "530 Login incorrect.".
    QVERIFY2(r.output.contains("Error: Login error: Login incorrect.\n"), qPrintable(r.output));
    // The output must not echo the fixture's password.
    QVERIFY(!r.output.contains(FtpFixture::password));
    QCOMPARE(clientArguments(10000), QStringList{"-wu"});
}

void TestUpdateQv::checkWindowAndSecondInstance()
{
    // A server that accepts and never greets keeps the first instance waiting with its
    // window up.
    m_server.stop();
    // The listening socket never greets, so the first instance's connection stays pending and its
    // window stays up while the second instance runs.
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost, 21));
    QFile::remove(m_app.path() + "/client.out");
    std::unique_ptr<QProcess> first(startUpdater({"-c", "2.0.0"}));
    const QString window = m_x.waitForWindow("^Paxwell Updater$", 30000);

    std::unique_ptr<QProcess> second(startUpdater({"-c", "2.0.0"}));
    const bool secondDone = second->waitForFinished(20000);
    // The exit code is read even if the second instance has not finished; secondDone is verified
    // afterwards.
    const int secondCode = second->exitCode();

    mute.close(); // resets the waiting connection: a connection error for the first
    const QString box = m_x.waitForWindow("^Error$", 30000);
    const bool answered = !box.isEmpty() && m_x.answer(box);
    const bool firstDone = first->waitForFinished(30000);
    const QString output = QString::fromLocal8Bit(first->readAll());
    // Checks come only after the fixture is back, so a failure here still leaves it running for
    // later tests.
    QVERIFY2(m_server.start(21), qPrintable(m_server.errorString()));

    QVERIFY(!window.isEmpty());
    QVERIFY(secondDone);
    QCOMPARE(secondCode, 0);
    QVERIFY(answered);
    QVERIFY(firstDone);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY2(output.contains("Error: Connection error"), qPrintable(output));
    QCOMPARE(clientArguments(10000), QStringList{"-wu"});
}

void TestUpdateQv::silentCheckShowsNoWindow()
{
    m_server.stop();
    QTcpServer mute;
    QVERIFY(mute.listen(QHostAddress::LocalHost, 21));
    std::unique_ptr<QProcess> process(startUpdater({"-c", "2.0.0", "-s"}));
    QVERIFY(process->waitForStarted());
    // The same wait in which the non-silent check shows its window.
    const QString window = m_x.waitForWindow("^Paxwell Updater$", 3000);
    mute.close();
    const QString box = m_x.waitForWindow("^Error$", 30000);
    // The box is answered only if it appeared, so the process can finish and the later checks
    // report what went wrong.
    if (!box.isEmpty())
        m_x.answer(box);
    process->waitForFinished(30000);
    QVERIFY2(m_server.start(21), qPrintable(m_server.errorString()));
    QVERIFY(window.isEmpty());
    QVERIFY(!box.isEmpty());
    QCOMPARE(process->exitCode(), 0);
}

void TestUpdateQv::misbehavingServer_data()
{
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("boundSeconds");
    // boundSeconds is the least time a run may take, and the upper limit is 30 s beyond it. The
    // endless file must fail on the 1048576-byte size limit with no lower bound. The minute-long
    // row exists only when CORVALIS_MINUTE_LONG_TESTS is defined.
    QTest::newRow("endless status file")
        << int(TestSupport::MisbehavingFtpServer::EndlessFile) << QStringList{"-u", "2.0.0"}
        << "Error when getting file: The file is larger than the limit of 1048576 bytes" << 0;
#ifdef CORVALIS_MINUTE_LONG_TESTS
    // Lasts the status file's time limit: a minute.
    QTest::newRow("a byte a second, silent check")
        << int(TestSupport::MisbehavingFtpServer::OneByteASecond) << QStringList{"-c", "2.0.0", "-s"}
        << "Error when getting file: The download did not finish within the time limit of 60 seconds" << 60;
#endif
}

// A status file without end, or one that trickles in, ends the run within its bound on the
// FTP error path: the error box, the client started again, exit code 0, no partial file.
void TestUpdateQv::misbehavingServer()
{
    QFETCH(int, behaviour);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(int, boundSeconds);

    m_server.stop();
    TestSupport::MisbehavingFtpServer hostile{TestSupport::MisbehavingFtpServer::Behaviour(behaviour)};
    const bool listening = hostile.start(21);
    QElapsedTimer clock;
    clock.start();
    // The box wait is stretched to the bound plus 30 s, for example 90000 ms for 60, because the
    // Error box only follows the time limit. If listening failed, an empty Run stands in and
    // QVERIFY(listening) reports it after the fixture restart.
    const Run r = listening ? run(arguments, {"Error"}, (boundSeconds + 30) * 1000) : Run();
    const qint64 took = clock.elapsed();
    const long long sent = hostile.bytesSent();
    hostile.stop();
    QVERIFY2(m_server.start(21), qPrintable(m_server.errorString()));

    QVERIFY(listening);
    QVERIFY2(r.boxes == QStringList{"Error"}, qPrintable(r.output));
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.output.contains("Error: " + message + "\n"), qPrintable(r.output));
    QCOMPARE(clientArguments(10000), QStringList{"-wu"});
    QVERIFY2(took >= boundSeconds * 1000 && took < (boundSeconds + 30) * 1000,
             qPrintable(QString::number(took)));
    // Staying under 64 MiB shows the updater stopped reading soon after its limit instead of
    // draining the endless stream.
    QVERIFY2(sent < 64 * 1024 * 1024, qPrintable(QString::number(sent)));
    QVERIFY2(leftInTemporaryFolders().isEmpty(), qPrintable(leftInTemporaryFolders().join(' '))); // no partial file either
}

// Earlier versions used a fixed folder in the shared temporary folder, where another user could
// plant links: a version check and an update leave what they point at as it was.
void TestUpdateQv::linksPlantedInTheSharedFolderAreLeftAlone()
{
    QTemporaryDir victim;
    QFile precious(victim.filePath("precious.txt"));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep");
    precious.close();
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(precious.setPermissions(mode));
    // The fixed folder name in TMPDIR is the one leftInTemporaryFolders also matches. The status
    // file name links to the precious file and __repo__ links to the victim folder.
    const QString shared = m_tmp.path() + "/Corvalis";
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(QFile::link(precious.fileName(), shared + "/" + Core::Global::statusFileName()));
    QVERIFY(QFile::link(victim.path(), shared + "/__repo__"));

    QVERIFY(setStatus(statusFile("2.0.0")));
    // The server version equals the installed one, so the check exits 2 and the update exits 0
    // without a box.
    QCOMPARE(run({"-c", "2.0.0", "-s"}, {}).exitCode, 2);
    QCOMPARE(run({"-u", "2.0.0"}, {}).exitCode, 0);

    QFile after(precious.fileName());
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), QByteArray("keep"));
    // ReadUser, WriteUser and ExeUser describe the current user's access, which here overlaps the
    // owner bits, so they are masked out before comparing the remaining mode.
    QCOMPARE(after.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             mode & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
    QCOMPARE(QDir(victim.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"precious.txt"});
    QVERIFY(QFileInfo(shared + "/" + Core::Global::statusFileName()).isSymLink());
    // Removes the planted folder, because leftInTemporaryFolders would otherwise report it in any
    // later run.
    QDir(shared).removeRecursively();
}

QStringList TestUpdateQv::leftInTemporaryFolders() const
{
    // The run's own folders, and the shared one earlier versions used; the single instance's
    // lock is another matter.
    static const QRegularExpression ours(QStringLiteral("^(Corvalis|corvalis-update-\\w{6})$"));
    QStringList left;
    for (const QString& folder : {m_tmp.path(), m_home->runtimeDir()})
        left += QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                    .filter(ours);
    return left;
}

// The test process itself needs no GUI; all windows belong to the updater on the private display.
QTEST_GUILESS_MAIN(TestUpdateQv)
#include "tst_updateqv.moc"
