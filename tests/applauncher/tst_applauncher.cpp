/*
 * Runs the applauncher helper as a separate process and checks what it does. The tests cover the
 * command line that AppLauncher::launcherArguments builds, waiting until named processes end or a
 * wait limit passes before the application starts, passing the application's arguments through
 * unchanged, and rejecting malformed command lines. Each test writes a small shell script into the
 * shared temporary folder and uses it as the application. The script writes its arguments, one per
 * line, to a file named after it plus `.out`, and can first record the ps state of a given
 * process. Tests wait for that file to appear, then read it back with recorded().
 */
#include "common/applauncher.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using Common::AppLauncher;

// Each slot runs the real launcher binary, so these tests depend on `ps`, `sleep` and `/bin/sh`
// being present.
class TestAppLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void launcherArguments();
    void waitsForNamedProcess();
    void startsAnywayAfterTheWaitLimit();
    void waitsForAProgramStartedThroughALink_data();
    void waitsForAProgramStartedThroughALink();
    void passesArgumentsUnchanged();
    void startWithoutArgumentsPassesNone();
    void badArguments_data();
    void badArguments();

private:
    // A program that records its arguments, one per line, and whether `watchPid` was gone.
    QString makeRecorder(const QString& name, qint64 watchPid = 0);
    // Returns a marker line rather than an empty list when the `.out` file is missing. A failed
    // comparison then shows that the application never ran, not that it got no arguments.
    QStringList recorded(const QString& name) const;
    // Gives the launcher's exit code, or -1 if it crashed or did not finish within 90 seconds.
    // When `errors` is given, it receives the standard error output.
    int runLauncher(const QStringList& arguments, QByteArray* errors = nullptr);

    // Shared by every test, so each test uses its own script name to keep its output files apart.
    QTemporaryDir m_dir;
    const QString m_launcher = QStringLiteral(CORVALIS_BIN_DIR "/applauncher");
};

void TestAppLauncher::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Every test runs this binary, so a missing build fails once here rather than in each test.
    QVERIFY(QFile::exists(m_launcher));
}

QString TestAppLauncher::makeRecorder(const QString& name, qint64 watchPid)
{
    const QString path = m_dir.path() + "/" + name;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    // The script's own path is written into it, so its output always lands next to it as
    // `<path>.out`.
    QByteArray body = "#!/bin/sh\nout=\"" + path.toUtf8() + ".out\"\n";
    if (watchPid)
        body += "ps -o stat= -p " + QByteArray::number(watchPid) + " > \"$out.state\"\n";
    // Writing to `.tmp` and then renaming means `.out` appears only once it is complete. A
    // waitUntil on its existence therefore never reads a partial list.
    body += "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\nmv \"$out.tmp\" \"$out\"\n";
    script.write(body);
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList TestAppLauncher::recorded(const QString& name) const
{
    QFile file(m_dir.path() + "/" + name + ".out");
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<not started>")};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Every argument ends in a line break, so split leaves one empty string at the end. With no
    // arguments the file is empty, split gives [""], and removing it yields an empty list.
    lines.removeLast(); // after the final line break
    return lines;
}

int TestAppLauncher::runLauncher(const QStringList& arguments, QByteArray* errors)
{
    QProcess launcher;
    launcher.start(m_launcher, arguments);
    // The 90-second wait is longer than the 59–80 s window that startsAnywayAfterTheWaitLimit
    // expects the launcher to take.
    if (!launcher.waitForFinished(90000))
        return -1;
    if (errors)
        *errors = launcher.readAllStandardError();
    return launcher.exitStatus() == QProcess::NormalExit ? launcher.exitCode() : -1;
}

void TestAppLauncher::launcherArguments()
{
    // Process names and application arguments are each wrapped in double quotes, but the
    // application path is not. The second case shows that `--args` is left out entirely when there
    // are no arguments.
    QCOMPARE(AppLauncher::launcherArguments({"a b", "/usr/bin/c"}, "/opt/app", {"-u", "x y"}),
             (QStringList{"--proc", "\"a b\"", "\"/usr/bin/c\"", "--app", "/opt/app", "--args",
                          "\"-u\"", "\"x y\""}));
    QCOMPARE(AppLauncher::launcherArguments({"p"}, "/opt/app", {}),
             (QStringList{"--proc", "\"p\"", "--app", "/opt/app"}));
}

void TestAppLauncher::waitsForNamedProcess()
{
    QProcess sleeper;
    sleeper.start("sleep", {"2"});
    QVERIFY(sleeper.waitForStarted());
    QProcess ps;
    // `ps -o args=` gives the full command line, for example `sleep 2`, and that string is the
    // name the launcher must wait for.
    ps.start("ps", {"-o", "args=", "-p", QString::number(sleeper.processId())});
    QVERIFY(ps.waitForFinished());
    const QString name = QString::fromLocal8Bit(ps.readAllStandardOutput()).trimmed();
    QVERIFY(!name.isEmpty());

    const QString app = makeRecorder("waiter", sleeper.processId());
    QElapsedTimer clock;
    clock.start();
    // The first name matches no process, so only the sleeper can hold the launch back.
    QCOMPARE(runLauncher(AppLauncher::launcherArguments({"not-running-anywhere", name}, app,
                                                        {"-wu"})), 0);
    // The launcher may return before the script has finished writing, so the output file is polled
    // for.
    QVERIFY(TestSupport::waitUntil([&] { return QFile::exists(m_dir.path() + "/waiter.out"); },
                                   10000));
    QCOMPARE(recorded("waiter"), QStringList{"-wu"});
    // When the application started, the process was gone (or only a zombie left to reap).
    QFile state(m_dir.path() + "/waiter.out.state");
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QByteArray stat = state.readAll().trimmed();
    QVERIFY2(stat.isEmpty() || stat.startsWith('Z'), stat.constData());
    // The sleeper runs for about 2 s, so at least 1 s must pass; a launcher that started the
    // application at once would fail this.
    QVERIFY(clock.elapsed() >= 1000);
    // Reaps the sleeper so it does not outlive the test.
    sleeper.waitForFinished();
}

void TestAppLauncher::startsAnywayAfterTheWaitLimit()
{
    // A process that outlives the limit must not keep the application from starting.
    QProcess sleeper;
    // 150 seconds is far longer than the launcher waits, so only its wait limit can release the
    // application.
    sleeper.start("sleep", {"150"});
    QVERIFY(sleeper.waitForStarted());
    QProcess ps;
    ps.start("ps", {"-o", "args=", "-p", QString::number(sleeper.processId())});
    QVERIFY(ps.waitForFinished());
    const QString name = QString::fromLocal8Bit(ps.readAllStandardOutput()).trimmed();

    const QString app = makeRecorder("latecomer", sleeper.processId());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runLauncher(AppLauncher::launcherArguments({name}, app, {})), 0);
    const qint64 waited = clock.elapsed();
    QVERIFY(TestSupport::waitUntil([&] { return QFile::exists(m_dir.path() + "/latecomer.out"); },
                                   10000));
    // The window pins the limit at roughly a minute. Starting too early or waiting the full 150 s
    // both fail.
    QVERIFY2(waited >= 59000 && waited < 80000, qPrintable(QString::number(waited)));
    QFile state(m_dir.path() + "/latecomer.out.state");
    QVERIFY(state.open(QIODevice::ReadOnly));
    // A non-empty state means ps still found the process when the application started.
    QVERIFY(!state.readAll().trimmed().isEmpty()); // still running when the app started
    sleeper.kill();
    sleeper.waitForFinished();
}

// A program is the same program whether it was started, or is named, through a link to it or
// to a folder on its way.
void TestAppLauncher::waitsForAProgramStartedThroughALink_data()
{
    QTest::addColumn<bool>("startedThroughLink");
    QTest::newRow("started through a linked folder, named by its real path") << true;
    QTest::newRow("started by its real path, named through a linked folder") << false;
}

void TestAppLauncher::waitsForAProgramStartedThroughALink()
{
    QFETCH(bool, startedThroughLink);
    const QString realFolder = m_dir.path() + "/real programs";
    const QString linkedFolder = m_dir.path() + "/linked";
    QVERIFY(QDir().mkpath(realFolder));
    // QFile::copy does not overwrite, and the second data row reuses this path, so the old copy is
    // removed first.
    QFile::remove(realFolder + "/sleeper");
    QVERIFY(QFile::copy("/bin/sleep", realFolder + "/sleeper"));
    QVERIFY(QFile::setPermissions(realFolder + "/sleeper", QFile::ReadOwner | QFile::ExeOwner));
    // QFile::link fails if the link already exists from the previous row.
    QFile::remove(linkedFolder);
    QVERIFY(QFile::link(realFolder, linkedFolder));
    const QString started = (startedThroughLink ? linkedFolder : realFolder) + "/sleeper";
    // The name includes the argument because the launcher matches against ps's full command line,
    // as in waitsForNamedProcess.
    const QString named = (startedThroughLink ? realFolder : linkedFolder) + "/sleeper 2";

    QProcess sleeper;
    sleeper.start(started, {"2"});
    QVERIFY(sleeper.waitForStarted());
    const QString app = makeRecorder("linkwaiter", sleeper.processId());
    // Both rows use the same script name. Without this removal, the waitUntil below would pass at
    // once on the earlier row's output.
    QFile::remove(m_dir.path() + "/linkwaiter.out");
    QCOMPARE(runLauncher(AppLauncher::launcherArguments({named}, app, {})), 0);
    QVERIFY(TestSupport::waitUntil([&] { return QFile::exists(m_dir.path() + "/linkwaiter.out"); }, 10000));
    QFile state(m_dir.path() + "/linkwaiter.out.state");
    QVERIFY(state.open(QIODevice::ReadOnly));
    const QByteArray stat = state.readAll().trimmed();
    QVERIFY2(stat.isEmpty() || stat.startsWith('Z'), stat.constData());
    sleeper.waitForFinished();
}

void TestAppLauncher::passesArgumentsUnchanged()
{
    const QString app = makeRecorder("echoer");
    // Option-like words, pre-quoted text, shell metacharacters and non-ASCII text must all reach
    // the application byte for byte, none of them read as launcher options.
    const QStringList args{"-u", "two words", "--app", "\"already quoted\"", "semi;colon $HOME",
                           QString::fromUtf8("\u00e9t\u00e9"), "--args"};
    // An empty process list means there is nothing to wait for.
    QCOMPARE(runLauncher(AppLauncher::launcherArguments({}, app, args)), 0);
    QVERIFY(TestSupport::waitUntil([&] { return QFile::exists(m_dir.path() + "/echoer.out"); },
                                   10000));
    QCOMPARE(recorded("echoer"), args);
}

void TestAppLauncher::startWithoutArgumentsPassesNone()
{
    // start() runs the launcher next to the running program; this test is built beside it.
    QCOMPARE(QCoreApplication::applicationDirPath() + "/applauncher", m_launcher);
    const QString app = makeRecorder("bare");
    // A name that matches no running process must not hold the application back.
    QVERIFY(AppLauncher::start({"nothing-by-this-name"}, app, {}));
    QVERIFY(TestSupport::waitUntil([&] { return QFile::exists(m_dir.path() + "/bare.out"); },
                                   10000));
    // An empty `.out` file becomes an empty list through recorded(). This is different from "<not
    // started>", so the check proves the application ran and received zero arguments.
    QCOMPARE(recorded("bare"), QStringList());
}

void TestAppLauncher::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Each row is either missing a required part or has a stray, unknown or repeated one.
    QTest::newRow("none") << QStringList();
    QTest::newRow("no app") << QStringList{"--proc", "\"x\""};
    QTest::newRow("app without path") << QStringList{"--proc", "\"x\"", "--app"};
    QTest::newRow("unknown option") << QStringList{"--proc", "\"x\"", "--wait", "--app", "/bin/true"};
    QTest::newRow("stray word") << QStringList{"stray", "--app", "/bin/true"};
    QTest::newRow("two apps") << QStringList{"--app", "/bin/true", "--app", "/bin/false"};
}

void TestAppLauncher::badArguments()
{
    QFETCH(QStringList, arguments);
    QByteArray errors;
    // Exit code 2 sets a usage error apart from a normal launch (0) and from a crash or time-out
    // (-1).
    QCOMPARE(runLauncher(arguments, &errors), 2);
    QVERIFY2(errors.contains("Usage: applauncher --proc"), errors.constData());
}

QTEST_GUILESS_MAIN(TestAppLauncher)
#include "tst_applauncher.moc"
