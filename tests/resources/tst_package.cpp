// The Debian package as a user gets it: made by cpack from the normal build, it holds the four
// programs, the menu entry, the icon and the settings templates, and declares what it needs;
// installed with dpkg (root only: it says so when skipped), its qvclient answers on the PATH,
// its menu entry passes the desktop's check and the system's trigger registers its types, a
// user's first start (the program on a private display with a tray host) copies the templates
// into the user's own folder, the General Settings
// page makes it the default program for magnet links in that user's desktop, and removing the
// package takes it all away again.
#include "support/files.h"
#include "support/guitest.h"
#include "support/programdriver.h"
#include "support/runcommand.h"
#include "support/testenv.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using TestSupport::CommandResult;
using TestSupport::runCommand;

namespace {

const QString installedProgram = QStringLiteral("/usr/lib/corvalis/qvclient");
const QString entry = QStringLiteral("/usr/share/applications/corvalis.desktop");

bool packageInstalled()
{
    const CommandResult status = runCommand(QStringLiteral("dpkg-query"),
                                            {QStringLiteral("-W"), QStringLiteral("-f=${Status}"),
                                             QStringLiteral("corvalis")},
                                            30000);
    return status.output.contains("install ok installed");
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void holdsTheProgramsAndDeclaresItsNeeds();
    void installs();
    void firstStartCopiesTheTemplates();
    void becomesTheDefaultForMagnetLinks();
    void removes();

private:
    QProcess* startInstalled(const TestSupport::TempHome& home);
    void endProgram();
    QString field(const QString& name) const;

    QTemporaryDir m_dir;
    QString m_package;
    std::unique_ptr<QProcess> m_program;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The package of this build folder, as CI makes it.
    const CommandResult made = runCommand(QStringLiteral("cpack"),
                                          {QStringLiteral("--config"),
                                           QStringLiteral(CORVALIS_BUILD_DIR "/CPackConfig.cmake"),
                                           QStringLiteral("-G"), QStringLiteral("DEB"),
                                           QStringLiteral("-B"), m_dir.path()},
                                          300000);
    QVERIFY2(made.ok, made.output + made.errors);
    const QStringList packages = QDir(m_dir.path()).entryList({QStringLiteral("corvalis_*.deb")});
    QCOMPARE(packages, QStringList{QStringLiteral("corvalis_3.1.0_amd64.deb")});
    m_package = m_dir.filePath(packages.first());
}

void TestPackage::cleanupTestCase()
{
    endProgram();
    // A failed step leaves nothing installed behind.
    if (::geteuid() == 0 && packageInstalled())
        runCommand(QStringLiteral("dpkg"), {QStringLiteral("--purge"), QStringLiteral("corvalis")}, 120000);
}

QString TestPackage::field(const QString& name) const
{
    return QString::fromUtf8(runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}, 30000)
                                 .output)
        .trimmed();
}

void TestPackage::holdsTheProgramsAndDeclaresItsNeeds()
{
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("corvalis"));
    QCOMPARE(field(QStringLiteral("Version")), QStringLiteral("3.1.0"));
    QCOMPARE(field(QStringLiteral("Architecture")), QStringLiteral("amd64"));
    // The libraries, as the system's own tool reads them from the programs; the programs it runs.
    const QString depends = field(QStringLiteral("Depends"));
    for (const char* needed : {"libtorrent-rasterbar2.0", "libqt6widgets6", "libqt6dbus6", "libssl3",
                               "libcurl4", "openssh-client", "iputils-ping", "procps", "xdg-utils"})
        QVERIFY2(depends.contains(QLatin1String(needed)), qPrintable(depends));
    QVERIFY2(!depends.contains(QLatin1String("hollowway")), "its own library is inside");

    const QByteArray contents =
        runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_package}, 30000).output;
    for (const char* path : {"./usr/lib/corvalis/qvclient", "./usr/lib/corvalis/update-qv",
                             "./usr/lib/corvalis/applauncher", "./usr/lib/corvalis/libhollowway.so.1",
                             "./usr/bin/qvclient -> ../lib/corvalis/qvclient",
                             "./usr/share/applications/corvalis.desktop",
                             "./usr/share/icons/hicolor/scalable/apps/corvalis.svg",
                             "./usr/share/icons/hicolor/48x48/apps/corvalis.png",
                             "./usr/share/corvalis/user.conf", "./usr/share/corvalis/app.conf",
                             "./usr/share/corvalis/clients.conf"})
        QVERIFY2(contents.contains(path), path);
    // No settings next to the programs: those would be read in place, where no user may write.
    QVERIFY(!contents.contains("./usr/lib/corvalis/user.conf"));
}

void TestPackage::installs()
{
    if (::geteuid() != 0)
        QSKIP("installing a package needs root");
    if (packageInstalled())
        QVERIFY(runCommand(QStringLiteral("dpkg"), {QStringLiteral("--purge"), QStringLiteral("corvalis")}, 120000).ok);
    const CommandResult installed = runCommand(QStringLiteral("dpkg"), {QStringLiteral("-i"), m_package}, 300000);
    QVERIFY2(installed.ok, installed.output + installed.errors);
    QVERIFY(packageInstalled());

    // On the PATH, without a display.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    bare.remove(QStringLiteral("DISPLAY"));
    bare.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const CommandResult version = runCommand(QStringLiteral("qvclient"), {QStringLiteral("--version")}, 30000, bare);
    QVERIFY2(version.ok, version.errors);
    QCOMPARE(version.output, QByteArray("Corvalis 3.1.0\n"));

    const CommandResult validated = runCommand(QStringLiteral("desktop-file-validate"), {entry}, 30000);
    QVERIFY2(validated.ok && validated.output.trimmed().isEmpty(), validated.output + validated.errors);
    // The system's trigger has told the desktop which types the entry opens.
    const QByteArray cache = TestSupport::readFile(QStringLiteral("/usr/share/applications/mimeinfo.cache"));
    QVERIFY(cache.contains("x-scheme-handler/magnet="));
    for (const QByteArray& line : cache.split('\n')) {
        if (line.startsWith("x-scheme-handler/magnet=") || line.startsWith("application/x-bittorrent="))
            QVERIFY2(line.contains("corvalis.desktop;"), line.constData());
    }
}

QProcess* TestPackage::startInstalled(const TestSupport::TempHome& home)
{
    endProgram();
    Q_UNUSED(home); // its variables are this process's environment now
    m_program = std::make_unique<QProcess>();
    // On this test's display, with its tray host.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // No desktop session: the freedesktop.org files themselves, below the test's home and the
    // package's /usr/share.
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QLatin1String(variable));
    m_program->setProcessEnvironment(environment);
    m_program->setProcessChannelMode(QProcess::MergedChannels);
    m_program->start(QStringLiteral("/usr/bin/qvclient"), {});
    return m_program->waitForStarted(15000) ? m_program.get() : nullptr;
}

void TestPackage::endProgram()
{
    if (!m_program)
        return;
    m_program->terminate();
    if (!m_program->waitForFinished(15000))
        m_program->kill();
    m_program->waitForFinished(5000);
    m_program.reset();
}

void TestPackage::firstStartCopiesTheTemplates()
{
    if (!packageInstalled())
        QSKIP("the package is not installed");
    TestSupport::TempHome home;
    QVERIFY(startInstalled(home));
    TestSupport::ProgramDriver driver(home.stateHome() + QStringLiteral("/Corvalis/applog.txt"));
    QVERIFY2(driver.waitForMainWindow(30000), qPrintable(m_program->readAll()));
    const QString config = home.dataHome() + QStringLiteral("/Corvalis");
    // For the user alone: user.conf will hold the tunnel's password.
    const auto mode = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
    };
    for (const char* name : {"user.conf", "app.conf", "clients.conf"})
        QCOMPARE(mode(config + QLatin1Char('/') + QLatin1String(name)), 0600);
    QCOMPARE(mode(config), 0700);
    QCOMPARE(TestSupport::readFile(config + QStringLiteral("/user.conf")),
             TestSupport::readFile(QStringLiteral("/usr/share/corvalis/user.conf")));
    endProgram();
}

void TestPackage::becomesTheDefaultForMagnetLinks()
{
    if (!packageInstalled())
        QSKIP("the package is not installed");
    TestSupport::TempHome home;
    // The user's own torrent program so far, and an account (so the pages show).
    QVERIFY(TestSupport::writeFile(home.dataHome() + QStringLiteral("/applications/other-client.desktop"),
                                   "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %U\n"
                                   "MimeType=x-scheme-handler/magnet;\n"));
    QVERIFY(TestSupport::writeFile(home.configHome() + QStringLiteral("/mimeapps.list"),
                                   "[Default Applications]\nx-scheme-handler/magnet=other-client.desktop;\n"));
    const QString config = home.dataHome() + QStringLiteral("/Corvalis");
    QVERIFY(QDir().mkpath(config));
    for (const char* name : {"app.conf", "clients.conf"})
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/corvalis/") + QLatin1String(name),
                            config + QLatin1Char('/') + QLatin1String(name)));
    QVERIFY(TestSupport::writeFile(config + QStringLiteral("/user.conf"),
                                   TestSupport::readFile(QStringLiteral("/usr/share/corvalis/user.conf"))
                                       + "\n[account]\nlogin=ssh-user\npassword=ssh-secret\nqv_login=someone\n"
                                         "qv_password=0123456789abcdef0123456789abcdef\n"));
    const auto defaultForMagnets = [] {
        return QString::fromUtf8(runCommand(QStringLiteral("xdg-mime"),
                                            {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/magnet")},
                                            30000)
                                     .output)
            .trimmed();
    };
    QCOMPARE(defaultForMagnets(), QStringLiteral("other-client.desktop"));

    QVERIFY(startInstalled(home));
    TestSupport::ProgramDriver driver(home.stateHome() + QStringLiteral("/Corvalis/applog.txt"));
    QVERIFY2(driver.waitForMainWindow(30000), qPrintable(m_program->readAll()));
    // The General Settings page (Ctrl+comma in the window), its box ticked as a user does.
    QVERIFY(driver.clickInMainWindow(QPoint(60, 30))); // the name on the header: the window's focus
    QVERIFY(driver.key(QStringLiteral("ctrl+comma")));
    QTest::qWait(500);
    const QPoint box(448 + 8, 64 + 122 + 12);
    QVERIFY(driver.clickInMainWindow(box));
    QVERIFY2(TestSupport::waitUntil([&] { return defaultForMagnets() == QLatin1String("corvalis.desktop"); }, 30000),
             qPrintable(defaultForMagnets()));
    driver.saveScreenshot(QStringLiteral(CORVALIS_SCREENSHOT_DIR), QStringLiteral("package-generalsettings"));
    // Untied again: the user's own program is back.
    QVERIFY(driver.clickInMainWindow(box));
    QVERIFY2(TestSupport::waitUntil([&] { return defaultForMagnets() == QLatin1String("other-client.desktop"); }, 30000),
             qPrintable(defaultForMagnets()));
    endProgram();
}

void TestPackage::removes()
{
    if (!packageInstalled())
        QSKIP("the package is not installed");
    const CommandResult removed = runCommand(QStringLiteral("dpkg"), {QStringLiteral("--purge"), QStringLiteral("corvalis")}, 120000);
    QVERIFY2(removed.ok, removed.output + removed.errors);
    QVERIFY(!packageInstalled());
    for (const QString& path : {installedProgram, entry, QStringLiteral("/usr/bin/qvclient"),
                                QStringLiteral("/usr/share/corvalis/user.conf")})
        QVERIFY2(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), qPrintable(path));
    QVERIFY(!TestSupport::readFile(QStringLiteral("/usr/share/applications/mimeinfo.cache")).contains("corvalis.desktop"));
}

CORVALIS_XVFB_TRAY_TEST_MAIN(TestPackage)
#include "tst_package.moc"
