// corvalis_userdriver: plays the user of a running qvclient on the display of $DISPLAY.
//
//   corvalis_userdriver main-job --account NAME --password PASSWORD --torrent FILE
//                                --reference CONTENT
//                                --save FOLDER --screenshots FOLDER --log APPLOG
//                                [--timeout SECONDS] [--exit]
//
// The main job, step by step as a user does it: sign in on the login form, link the built-in
// client in the wizard, wait for the tunnel, add the torrent through the open and folder
// dialogs, watch the download, check its data against the seeder's copy (CONTENT), and take a
// picture of every page. With --exit it ends the program through the tray menu. Each step is
// printed with its outcome; the exit code is 0 only when the download completed with the
// right data while the program showed the tunnel up.
//
//   corvalis_userdriver screenshot FOLDER NAME     a picture of the whole screen
//
// The same steps one by one, for the benchmarks, each printing its figures as lines
// "figure: NAME VALUE" (times in milliseconds; moments in milliseconds since the epoch):
//   corvalis_userdriver start PROGRAM OUTPUT [--timeout SECONDS]
//       starts PROGRAM detached (its output into the file OUTPUT) and times its main window
//       and its tray icon: pid, started-at, main-window-ms, tray-icon-ms (embedded and viewable in the
//       tray host), tray-icon-drawn-ms (showing a status colour)
//   corvalis_userdriver connect --account NAME --password PASSWORD --log APPLOG
//       signs in and links the built-in client: login-click, login-answered, link-click,
//       then the tunnel's signs: protected (window), tray-connected, and
//       connection-established-message (the tray message in the log)
//   corvalis_userdriver reconnect --account NAME --password PASSWORD --log APPLOG
//       the returning user: logs out, signs in again (no wizard); the same figures but
//       link-click
//   corvalis_userdriver add-torrent --torrent FILE --reference CONTENT --save FOLDER
//       [--timeout SECONDS]   download-ms, from the folder dialog's close to the last byte
//       on the disk, its data checked against CONTENT
//   corvalis_userdriver recover --torrent FILE --reference CONTENT --save FOLDER --log APPLOG
//       --pid PID [--timeout SECONDS]   adds the torrent (one the seeder serves slowly, so that it is
//       under way), waits for its first bytes, kills the tunnel's ssh (the child "ssh" of the
//       program PID) and times the way back: ssh-killed (the moment), reconnecting (the tray's
//       tooltip "Reconnecting to ..." in the log), protected (its "Protected through ..."
//       again), first-byte (the download's file holds more than when protected came back)
//   corvalis_userdriver exit   Exit from the tray menu, answered Yes: exit-click, the moment
//       of the user's last input (the Yes, or Exit when the program does not ask)
//   corvalis_userdriver heartbeat --pid PID --out FILE
//       pings the main window every 10 ms (see TestSupport::EventLoopHeartbeat) from the moment
//       it shows until the program ends or the driver is told to stop (SIGTERM), then writes
//       one line per ping to FILE: "beat SENT ROUND_TRIP_US" (SENT in milliseconds since the
//       epoch; -1 when no answer came)

#include "support/eventloopheartbeat.h"
#include "support/files.h"
#include "support/programdriver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QDateTime>
#include <QThread>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

using TestSupport::ProgramDriver;
using Place = ProgramDriver::Place;

namespace {

void say(const QString& line)
{
    std::printf("driver: %s\n", qPrintable(line));
    std::fflush(stdout);
}

bool step(const QString& what, bool ok, const ProgramDriver& driver)
{
    say(QStringLiteral("%1: %2").arg(what, ok ? QStringLiteral("ok")
                                              : QStringLiteral("FAILED (%1)").arg(driver.errorString())));
    return ok;
}

// Bytes the file really holds on the disk: the engine creates its files sparse.
qint64 storedBytes(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qMin<qint64>(qint64(info.st_blocks) * 512, info.st_size);
}

QString mebibytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

struct MainJob
{
    QString name;
    QString password;
    QString torrent;
    QString reference;
    QString saveFolder;
    QString screenshots;
    QString log;
    int timeoutSeconds = 600;
    bool exitAfter = false;
};

// Waits until the file holds every byte of the seeder's copy with the right data. Returns the
// seconds from `sinceAdded` to the moment the file was seen whole (the check of its data does
// not count), or -1 when the download did not complete.
double waitForDownload(const MainJob& job, ProgramDriver& driver, const QElapsedTimer& sinceAdded)
{
    const QString data = QDir(job.saveFolder).filePath(QFileInfo(job.reference).fileName());
    const qint64 total = QFileInfo(job.reference).size();
    const QElapsedTimer& clock = sinceAdded;
    qint64 lastShown = -1;
    qint64 lastShownAt = -10000;
    qint64 lastStatusAt = 0;
    qint64 lastCheckAt = -1000;
    while (clock.elapsed() < qint64(job.timeoutSeconds) * 1000) {
        const qint64 stored = storedBytes(data);
        const qint64 now = clock.elapsed();
        if (stored != lastShown && now - lastShownAt >= 2000) {
            say(QStringLiteral("download: %1% (%2 of %3)")
                    .arg(total ? stored * 100 / total : 0)
                    .arg(mebibytes(stored), mebibytes(total)));
            lastShown = stored;
            lastShownAt = now;
        }
        // A file the engine allocated ahead holds every byte before the last piece arrives:
        // then the check repeats until the data is right, at most once a second.
        if (stored >= total && now - lastCheckAt >= 1000) {
            lastCheckAt = now;
            const QByteArray expected = TestSupport::fileDigest(job.reference).toHex();
            if (TestSupport::fileDigest(data).toHex() == expected) {
                const double seconds = double(now) / 1000.0;
                say(QStringLiteral("download: complete, %1 in %2 s from adding the torrent, SHA-256 %3 matches the seeder's")
                        .arg(mebibytes(total))
                        .arg(seconds, 0, 'f', 1)
                        .arg(QString::fromLatin1(expected.left(16)) + QStringLiteral("…")));
                return seconds;
            }
        }
        // A look at the window costs a screen grab: once a second is enough.
        if (now - lastStatusAt >= 1000) {
            lastStatusAt = now;
            if (driver.headerStatus() == ProgramDriver::Status::Disconnected) {
                say(QStringLiteral("download: the tunnel went down"));
                return -1;
            }
        }
        QThread::msleep(50);
    }
    say(QStringLiteral("download: not complete after %1 s").arg(job.timeoutSeconds));
    return -1;
}

int runMainJob(const MainJob& job)
{
    ProgramDriver driver(job.log);
    const auto shot = [&](const QString& name) {
        const QString path = driver.saveScreenshot(job.screenshots, name);
        say(QStringLiteral("screenshot: %1").arg(path.isEmpty() ? QStringLiteral("FAILED") : path));
    };
    if (!step(QStringLiteral("main window on the screen"), driver.waitForMainWindow(60000), driver))
        return 1;
    QThread::msleep(500);
    shot(QStringLiteral("01-login"));
    driver.markLog();
    if (!step(QStringLiteral("sign in as %1").arg(job.name), driver.signIn(job.name, job.password), driver))
        return 1;
    QThread::msleep(500);
    shot(QStringLiteral("02-wizard"));
    if (!step(QStringLiteral("link the built-in client"), driver.linkBuiltinClient(), driver))
        return 1;
    if (!step(QStringLiteral("servers measured, tunnel up (window says Protected)"),
              driver.waitForStatus(ProgramDriver::Status::Connected, 60000), driver))
        return 1;
    step(QStringLiteral("tray icon shows connected"),
         driver.waitForTrayStatus(ProgramDriver::Status::Connected, ProgramDriver::screenTimeoutMs), driver);
    step(QStringLiteral("tray message \"Connection established\""),
         driver.waitForTrayMessage(QStringLiteral("Connection established"), QString(), 15000), driver);
    shot(QStringLiteral("03-connected"));
    QDir().mkpath(job.saveFolder);
    QElapsedTimer sinceAdded;
    sinceAdded.start();
    if (!step(QStringLiteral("add %1 through the open and folder dialogs").arg(job.torrent),
              driver.addTorrentFile(job.torrent, job.saveFolder), driver))
        return 1;
    QThread::msleep(1000);
    shot(QStringLiteral("04-client-downloading"));
    const bool downloaded = waitForDownload(job, driver, sinceAdded) >= 0;
    const bool stillProtected = driver.headerStatus() == ProgramDriver::Status::Connected;
    step(QStringLiteral("tunnel still up"), stillProtected, driver);
    // Select the torrent, so that its details fill the lower tables.
    driver.openPage(Place::ClientSelector);
    driver.click(Place::FirstTorrentRow);
    QThread::msleep(1500);
    shot(QStringLiteral("05-client"));
    const struct
    {
        Place selector;
        const char* name;
    } pages[] = {{Place::ConnectionSelector, "06-connection"},
                 {Place::AccountSelector, "07-account"},
                 {Place::HelpSelector, "08-help"}};
    for (const auto& page : pages) {
        driver.openPage(page.selector);
        QThread::msleep(page.selector == Place::AccountSelector ? 2500 : 700);
        shot(QString::fromLatin1(page.name));
    }
    driver.openPage(Place::ClientSelector);
    if (job.exitAfter)
        step(QStringLiteral("Exit from the tray menu, answered Yes"), driver.chooseExit(true), driver);
    return downloaded && stillProtected ? 0 : 1;
}

// A figure for a benchmark script: "figure: NAME VALUE" on a line of its own.
void figure(const char* name, qint64 value)
{
    std::printf("figure: %s %lld\n", name, static_cast<long long>(value));
    std::fflush(stdout);
}

// The figure of a moment that may not have come (-1).
void figureIfSeen(const char* name, qint64 moment)
{
    if (moment >= 0)
        figure(name, moment);
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Starts the program, detached so that it outlives the driver, and times its first screens:
// the main window and the tray icon embedded in the tray host, then drawn. The checks run
// back to back (each a few X requests); a figure is the end of the check that first saw the
// thing, so it may be late by one round of checks, never early.
int startProgram(const QString& program, const QString& output, int timeoutSeconds)
{
    ProgramDriver driver;
    QProcess process;
    process.setProgram(program);
    process.setStandardOutputFile(output);
    process.setStandardErrorFile(output, QIODevice::Append);
    QElapsedTimer clock;
    clock.start();
    qint64 pid = 0;
    const qint64 startedAt = now();
    if (!process.startDetached(&pid)) {
        say(QStringLiteral("cannot start %1").arg(program));
        return 1;
    }
    figure("pid", pid);
    figure("started-at", startedAt);
    qint64 icon = -1;
    qint64 drawn = -1;
    qint64 window = -1;
    int rounds = 0;
    while (clock.elapsed() < qint64(timeoutSeconds) * 1000 && (icon < 0 || drawn < 0 || window < 0)) {
        ++rounds;
        if (icon < 0 && driver.trayIconArea(pid).isValid())
            icon = clock.elapsed();
        if (icon >= 0 && drawn < 0 && driver.trayStatus() != ProgramDriver::Status::Unknown)
            drawn = clock.elapsed();
        if (window < 0 && driver.waitForMainWindow(0, 0))
            window = clock.elapsed();
        QThread::msleep(5);
    }
    say(QStringLiteral("start: %1 rounds of checks, %2 ms a round").arg(rounds).arg(clock.elapsed() / qMax(rounds, 1)));
    if (window >= 0)
        figure("main-window-ms", window);
    if (icon >= 0)
        figure("tray-icon-ms", icon);
    if (drawn >= 0)
        figure("tray-icon-drawn-ms", drawn);
    return icon >= 0 && drawn >= 0 && window >= 0 ? 0 : 1;
}

// Signs in, links the built-in client in the wizard and waits for the tunnel; the figures are
// the moments (milliseconds since the epoch) of the clicks and of each sign of the tunnel. A
// returning user (`again`) logs out first and signs in again: no wizard then.
int connectTunnel(const MainJob& job, bool again)
{
    ProgramDriver driver(job.log);
    if (!driver.waitForMainWindow(ProgramDriver::screenTimeoutMs))
        return step(QStringLiteral("main window on the screen"), false, driver) ? 0 : 1;
    if (again && !step(QStringLiteral("log out"), driver.logOut(), driver))
        return 1;
    driver.markLog();
    if (!step(QStringLiteral("sign in as %1").arg(job.name), driver.signIn(job.name, job.password), driver))
        return 1;
    figure("login-click", driver.lastClickTime());
    figure("login-answered", now());
    if (!again) {
        if (!step(QStringLiteral("link the built-in client"), driver.linkBuiltinClient(), driver))
            return 1;
        figure("link-click", driver.lastClickTime());
    }
    qint64 header = -1;
    qint64 tray = -1;
    qint64 message = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && (header < 0 || tray < 0 || message < 0)) {
        if (header < 0 && driver.headerStatus() == ProgramDriver::Status::Connected)
            header = now();
        if (tray < 0 && driver.trayStatus() == ProgramDriver::Status::Connected)
            tray = now();
        if (message < 0 && driver.waitForTrayMessage(QStringLiteral("Connection established"), QString(), 0))
            message = now();
        QThread::msleep(20);
    }
    figureIfSeen("protected", header);
    figureIfSeen("tray-connected", tray);
    figureIfSeen("connection-established-message", message);
    return step(QStringLiteral("tunnel up: window says Protected, tray icon connected, tray message"),
                header >= 0 && tray >= 0 && message >= 0, driver) ? 0 : 1;
}

// The job's torrent added through the open and folder dialogs of the program's window.
bool addJobTorrent(const MainJob& job, ProgramDriver& driver)
{
    if (!step(QStringLiteral("main window on the screen"), driver.waitForMainWindow(ProgramDriver::screenTimeoutMs), driver))
        return false;
    QDir().mkpath(job.saveFolder);
    return step(QStringLiteral("add %1 through the open and folder dialogs").arg(job.torrent),
                driver.addTorrentFile(job.torrent, job.saveFolder), driver);
}

// Adds the torrent through the open and folder dialogs; the download's seconds count from the
// moment the folder dialog is gone (the program has the torrent then).
int addTorrent(const MainJob& job)
{
    ProgramDriver driver(job.log);
    if (!addJobTorrent(job, driver))
        return 1;
    QElapsedTimer sinceAdded;
    sinceAdded.start();
    const double seconds = waitForDownload(job, driver, sinceAdded);
    if (seconds < 0)
        return 1;
    figure("download-ms", qint64(seconds * 1000));
    return 0;
}

// The program's child processes called `name`.
QList<qint64> childrenNamed(qint64 parent, const QByteArray& name)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !statFile.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray stat = statFile.readAll();
        const qsizetype open = stat.indexOf('(');
        const qsizetype close = stat.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent && stat.mid(open + 1, close - open - 1) == name)
            found << pid;
    }
    return found;
}

// The way back after the tunnel's ssh dies under a download, as the user sees it: the tray's
// tooltip (the program logs each), and the download's file growing again.
int recover(const MainJob& job, qint64 programPid)
{
    ProgramDriver driver(job.log);
    if (!addJobTorrent(job, driver))
        return 1;
    const QString data = QDir(job.saveFolder).filePath(QFileInfo(job.reference).fileName());
    QElapsedTimer clock;
    clock.start();
    while (storedBytes(data) < (1 << 20) && clock.elapsed() < qint64(job.timeoutSeconds) * 1000)
        QThread::msleep(50);
    if (!step(QStringLiteral("download under way (%1)").arg(mebibytes(storedBytes(data))),
              storedBytes(data) >= (1 << 20), driver))
        return 1;
    const QList<qint64> ssh = childrenNamed(programPid, "ssh");
    if (!step(QStringLiteral("the tunnel's ssh found"), ssh.size() == 1, driver))
        return 1;
    driver.markLog();
    const qint64 killed = now();
    ::kill(pid_t(ssh.first()), SIGKILL);
    figure("ssh-killed", killed);
    qint64 reconnecting = -1;
    qint64 back = -1;
    qint64 baseline = 0;
    qint64 firstByte = -1;
    clock.restart();
    while (clock.elapsed() < qint64(job.timeoutSeconds) * 1000 && firstByte < 0) {
        if (reconnecting < 0 && driver.waitForTrayToolTip(QStringLiteral("Reconnecting to .*"), 0, true))
            reconnecting = now();
        if (back < 0 && driver.waitForTrayToolTip(QStringLiteral("Protected through .*"), 0, true)) {
            back = now();
            baseline = storedBytes(data);
        }
        if (back >= 0 && storedBytes(data) > baseline)
            firstByte = now();
        QThread::msleep(10);
    }
    figureIfSeen("reconnecting", reconnecting);
    figureIfSeen("protected", back);
    figureIfSeen("first-byte", firstByte);
    return step(QStringLiteral("protected again and downloading"), back >= 0 && firstByte >= 0, driver) ? 0 : 1;
}

volatile std::sig_atomic_t stopRequested = 0;

// Pings the program's main window until the program ends or the driver is told to stop; the
// benchmark reads the worst answer of each of its phases from the file.
int heartbeat(qint64 pid, const QString& output)
{
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    const auto running = [pid] { return !stopRequested && ::kill(pid_t(pid), 0) == 0; };
    ProgramDriver driver;
    while (running() && !driver.waitForMainWindow(200))
        ;
    TestSupport::EventLoopHeartbeat beats;
    if (driver.mainWindow() && !beats.start(quint32(driver.mainWindow()))) {
        say(QStringLiteral("heartbeat: %1").arg(beats.errorString()));
        return 1;
    }
    while (running())
        QThread::msleep(50);
    beats.stop();
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    for (const TestSupport::EventLoopHeartbeat::Beat& beat : beats.beats())
        file.write(QStringLiteral("beat %1 %2\n").arg(beat.sentMs).arg(beat.roundTripUs).toLatin1());
    return file.flush() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("main-job, start, connect, reconnect, add-torrent, recover, exit, heartbeat or screenshot"));
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("name"), QStringLiteral("NAME"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("PASSWORD"));
    const QCommandLineOption torrent(QStringLiteral("torrent"), QStringLiteral(".torrent file"), QStringLiteral("FILE"));
    const QCommandLineOption reference(QStringLiteral("reference"), QStringLiteral("the seeder's content"), QStringLiteral("FILE"));
    const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("download folder"), QStringLiteral("FOLDER"));
    const QCommandLineOption screenshots(QStringLiteral("screenshots"), QStringLiteral("pictures folder"), QStringLiteral("FOLDER"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("the program's applog.txt"), QStringLiteral("FILE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("seconds for the download"), QStringLiteral("SECONDS"), QStringLiteral("600"));
    const QCommandLineOption exitAfter(QStringLiteral("exit"), QStringLiteral("end the program through the tray menu"));
    const QCommandLineOption pid(QStringLiteral("pid"), QStringLiteral("the program's process id"), QStringLiteral("PID"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("the heartbeat's file"), QStringLiteral("FILE"));
    parser.addOptions({account, password, torrent, reference, save, screenshots, log, timeout, exitAfter, pid, out});
    parser.addHelpOption();
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    if (command == QLatin1String("screenshot") && arguments.size() == 3) {
        const QString path = ProgramDriver().saveScreenshot(arguments.at(1), arguments.at(2));
        return path.isEmpty() ? 1 : 0;
    }
    if (command == QLatin1String("start") && arguments.size() == 3)
        return startProgram(arguments.at(1), arguments.at(2), parser.value(timeout).toInt());
    if (command == QLatin1String("exit")) {
        // The user's last input ends the program: Exit in the menu, or Yes in the question.
        ProgramDriver driver;
        quintptr question = 0;
        qint64 lastInput = now();
        bool ok = driver.chooseExitFromTrayMenu(&question);
        if (ok && question) {
            lastInput = now();
            ok = driver.answerWindow(question, QStringLiteral("Return"));
        }
        step(QStringLiteral("Exit from the tray menu, answered Yes"), ok, driver);
        figure("exit-click", lastInput);
        return ok ? 0 : 1;
    }
    if (command == QLatin1String("heartbeat"))
        return heartbeat(parser.value(pid).toLongLong(), parser.value(out));
    if (command != QLatin1String("main-job") && command != QLatin1String("connect")
        && command != QLatin1String("reconnect") && command != QLatin1String("add-torrent")
        && command != QLatin1String("recover")) {
        parser.showHelp(2);
    }
    MainJob job;
    job.name = parser.value(account);
    job.password = parser.value(password);
    job.torrent = parser.value(torrent);
    job.reference = parser.value(reference);
    job.saveFolder = parser.value(save);
    job.screenshots = parser.value(screenshots);
    job.log = parser.value(log);
    job.timeoutSeconds = parser.value(timeout).toInt();
    job.exitAfter = parser.isSet(exitAfter);
    if (command == QLatin1String("connect") || command == QLatin1String("reconnect")) {
        if (job.name.isEmpty() || job.log.isEmpty()) {
            std::fprintf(stderr, "connect needs --account, --password and --log\n");
            return 2;
        }
        return connectTunnel(job, command == QLatin1String("reconnect"));
    }
    if (command == QLatin1String("recover")) {
        if (job.torrent.isEmpty() || job.reference.isEmpty() || job.saveFolder.isEmpty() || job.log.isEmpty()
            || !parser.isSet(pid)) {
            std::fprintf(stderr, "recover needs --torrent, --reference, --save, --log and --pid\n");
            return 2;
        }
        return recover(job, parser.value(pid).toLongLong());
    }
    if (command == QLatin1String("add-torrent")) {
        if (job.torrent.isEmpty() || job.reference.isEmpty() || job.saveFolder.isEmpty()) {
            std::fprintf(stderr, "add-torrent needs --torrent, --reference and --save\n");
            return 2;
        }
        return addTorrent(job);
    }
    if (job.name.isEmpty() || job.torrent.isEmpty() || job.reference.isEmpty() || job.saveFolder.isEmpty()
        || job.screenshots.isEmpty()) {
        std::fprintf(stderr, "main-job needs --account, --password, --torrent, --reference, --save and --screenshots\n");
        return 2;
    }
    return runMainJob(job);
}
