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

#include "support/programdriver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>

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

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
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

bool waitForDownload(const MainJob& job, ProgramDriver& driver, const QElapsedTimer& sinceAdded)
{
    const QString data = QDir(job.saveFolder).filePath(QFileInfo(job.reference).fileName());
    const qint64 total = QFileInfo(job.reference).size();
    const QByteArray expected = fileDigest(job.reference);
    const QElapsedTimer& clock = sinceAdded;
    qint64 lastShown = -1;
    qint64 lastShownAt = -10000;
    while (clock.elapsed() < qint64(job.timeoutSeconds) * 1000) {
        const qint64 stored = storedBytes(data);
        if (stored != lastShown && clock.elapsed() - lastShownAt >= 2000) {
            say(QStringLiteral("download: %1% (%2 of %3)")
                    .arg(total ? stored * 100 / total : 0)
                    .arg(mebibytes(stored), mebibytes(total)));
            lastShown = stored;
            lastShownAt = clock.elapsed();
        }
        if (stored >= total && fileDigest(data) == expected) {
            say(QStringLiteral("download: complete, %1 in %2 s from adding the torrent, SHA-256 %3 matches the seeder's")
                    .arg(mebibytes(total))
                    .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
                    .arg(QString::fromLatin1(expected.left(16)) + QStringLiteral("…")));
            return true;
        }
        if (driver.headerStatus() == ProgramDriver::Status::Disconnected) {
            say(QStringLiteral("download: the tunnel went down"));
            return false;
        }
        QThread::msleep(500);
    }
    say(QStringLiteral("download: not complete after %1 s").arg(job.timeoutSeconds));
    return false;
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
    const bool downloaded = waitForDownload(job, driver, sinceAdded);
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("main-job or screenshot"));
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("name"), QStringLiteral("NAME"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("password"), QStringLiteral("PASSWORD"));
    const QCommandLineOption torrent(QStringLiteral("torrent"), QStringLiteral(".torrent file"), QStringLiteral("FILE"));
    const QCommandLineOption reference(QStringLiteral("reference"), QStringLiteral("the seeder's content"), QStringLiteral("FILE"));
    const QCommandLineOption save(QStringLiteral("save"), QStringLiteral("download folder"), QStringLiteral("FOLDER"));
    const QCommandLineOption screenshots(QStringLiteral("screenshots"), QStringLiteral("pictures folder"), QStringLiteral("FOLDER"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("the program's applog.txt"), QStringLiteral("FILE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("seconds for the download"), QStringLiteral("SECONDS"), QStringLiteral("600"));
    const QCommandLineOption exitAfter(QStringLiteral("exit"), QStringLiteral("end the program through the tray menu"));
    parser.addOptions({account, password, torrent, reference, save, screenshots, log, timeout, exitAfter});
    parser.addHelpOption();
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    if (command == QLatin1String("screenshot") && arguments.size() == 3) {
        const QString path = ProgramDriver().saveScreenshot(arguments.at(1), arguments.at(2));
        return path.isEmpty() ? 1 : 0;
    }
    if (command != QLatin1String("main-job")) {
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
    if (job.name.isEmpty() || job.torrent.isEmpty() || job.reference.isEmpty() || job.saveFolder.isEmpty()
        || job.screenshots.isEmpty()) {
        std::fprintf(stderr, "main-job needs --account, --password, --torrent, --reference, --save and --screenshots\n");
        return 2;
    }
    return runMainJob(job);
}
