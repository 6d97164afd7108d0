/*
 * Tests StartupProvider, which starts a program at login by writing a desktop entry into the
 * autostart folder under the config home, and finds and removes entries whose Exec key names that
 * program. init() gives every test function a fresh temporary home, and cleanup() drops it, so no
 * entry leaks from one test to the next. The cases cover how the program path is quoted, which
 * hand-written entries count as registrations, and that files of other programs are left alone.
 * One case also runs the system's desktop-file-validate tool on the written entry.
 */
#include "sys/startupprovider.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using Sys::StartupProvider;

class TestStartupProvider : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void registersOnceAndStartsHidden();
    void quotesAnyProgramPath_data();
    void quotesAnyProgramPath();
    void recognisesEntriesMadeElsewhere_data();
    void recognisesEntriesMadeElsewhere();
    void removesEveryMatchOnly();
    void keepsForeignEntryOfTheSameName();

private:
    // The autostart folder inside the temporary config home; a fresh home does not have it.
    QString autostart() const { return m_home->configHome() + "/autostart"; }
    void writeEntry(const QString& name, const QString& body);
    std::unique_ptr<TestSupport::TempHome> m_home;
    // The space in the path means the Exec key has to quote it.
    const QString m_app = "/opt/Corvalis apps/qvclient";
};

void TestStartupProvider::init()
{
    m_home = std::make_unique<TestSupport::TempHome>();
}

void TestStartupProvider::cleanup()
{
    m_home.reset();
}

void TestStartupProvider::writeEntry(const QString& name, const QString& body)
{
    // mkpath is needed because a fresh temporary home has no autostart folder yet.
    QDir().mkpath(autostart());
    QFile file(autostart() + "/" + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body.toUtf8());
}

void TestStartupProvider::registersOnceAndStartsHidden()
{
    StartupProvider provider("Corvalis", m_app);
    bool ok = false;
    QVERIFY(!provider.isAppRegistered(&ok));
    QVERIFY(ok); // a missing folder is an empty list, not a failure
    QVERIFY(provider.registerApp());
    QVERIFY(provider.isAppRegistered(&ok));
    QVERIFY(ok);

    const QStringList entries = QDir(autostart()).entryList(QDir::Files);
    // The entry file is named after the first constructor argument.
    QCOMPARE(entries, QStringList{"Corvalis.desktop"});
    QFile file(autostart() + "/Corvalis.desktop");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Started in the tray: the program reads its own option (no key of the entry reaches it).
    QVERIFY(text.contains("Exec=\"/opt/Corvalis apps/qvclient\" --hidden\n"));
    QVERIFY(!text.contains("HideOnLaunch"));
}

// The entry names the program as the format wants it quoted, whatever its folder is called:
// the desktop starts exactly that program, the entry passes the desktop's own check, and the
// program recognises it as its own.
void TestStartupProvider::quotesAnyProgramPath_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << "/usr/lib/corvalis/qvclient";
    QTest::newRow("quotes, $, ` and %") << R"(/opt/my "apps" $HOME `id` 100%/qvclient)";
    QTest::newRow("backslash") << R"(/opt/back\slash/qvclient)";
}

void TestStartupProvider::quotesAnyProgramPath()
{
    QFETCH(QString, program);
    StartupProvider provider("Corvalis", program);
    QVERIFY(provider.registerApp());
    QVERIFY(provider.isAppRegistered());
    // Adding one character to the path must not match, so the comparison covers the whole path.
    QVERIFY(StartupProvider("Corvalis", program + "x").isAppRegistered() == false);

    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    // Needs desktop-file-validate on the PATH. A nonzero exit code or any printed text both fail
    // the case, and that text is shown as the failure message.
    validate.start("desktop-file-validate", {autostart() + "/Corvalis.desktop"});
    QVERIFY(validate.waitForFinished(30000));
    const QByteArray verdict = validate.readAll();
    QVERIFY2(validate.exitCode() == 0 && verdict.trimmed().isEmpty(), verdict.constData());
}

void TestStartupProvider::recognisesEntriesMadeElsewhere_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("registered");

    QTest::newRow("quoted path") << "[Desktop Entry]\nExec=\"/opt/Corvalis apps/qvclient\"\n" << true;
    QTest::newRow("quoted path with arguments")
        << "[Desktop Entry]\nType=Application\nExec=\"/opt/Corvalis apps/qvclient\" --debug\n" << true;
    // A backslash-escaped space is read as a plain space, so this still names the program.
    QTest::newRow("escaped characters")
        << "[Desktop Entry]\nExec=\"/opt/Corvalis\\ apps/qvclient\"\n" << true;
    // Paths are compared with letter case.
    QTest::newRow("letter case differs")
        << "[Desktop Entry]\nExec=\"/opt/corvalis apps/qvclient\"\n" << false;
    // Only the [Desktop Entry] group is read.
    QTest::newRow("other group only") << "[Other]\nExec=\"/opt/Corvalis apps/qvclient\"\n" << false;
    QTest::newRow("unterminated quote") << "[Desktop Entry]\nExec=\"/opt/Corvalis apps/qvclient\n" << false;
    // The key must be exactly Exec.
    QTest::newRow("key with a suffix") << "[Desktop Entry]\nExecX=\"/opt/Corvalis apps/qvclient\"\n" << false;
    static const char junk[] = "\x01\xff[Desktop Entry\n\x00Exec=\"/opt/Corvalis apps/qvclient\"";
    // Subtracting one drops the array's terminating NUL but keeps the NUL inside the text.
    QTest::newRow("binary junk") << QString::fromLatin1(junk, sizeof junk - 1) << false;
}

void TestStartupProvider::recognisesEntriesMadeElsewhere()
{
    QFETCH(QString, body);
    QFETCH(bool, registered);
    writeEntry("made-by-user.desktop", body);
    QCOMPARE(StartupProvider("Corvalis", m_app).isAppRegistered(), registered);
}

void TestStartupProvider::removesEveryMatchOnly()
{
    writeEntry("one.desktop", "[Desktop Entry]\nExec=\"/opt/Corvalis apps/qvclient\"\n");
    writeEntry("two.desktop", "[Desktop Entry]\nExec=\"/opt/Corvalis apps/qvclient\" -x\n");
    writeEntry("other.desktop", "[Desktop Entry]\nExec=/usr/bin/other\n");
    StartupProvider provider("Corvalis", m_app);
    QVERIFY(provider.removeApp());
    QVERIFY(!provider.isAppRegistered());
    // Matching follows the Exec key, not the file name, so both entries for the program go and the
    // other stays.
    QCOMPARE(QDir(autostart()).entryList(QDir::Files), QStringList{"other.desktop"});
}

void TestStartupProvider::keepsForeignEntryOfTheSameName()
{
    // Another program's entry already uses the file name registerApp would choose.
    writeEntry("Corvalis.desktop", "[Desktop Entry]\nExec=/usr/bin/someone-else\n");
    StartupProvider provider("Corvalis", m_app);
    QVERIFY(provider.registerApp());
    QVERIFY(provider.isAppRegistered());
    // Registration writes its own entry under another name rather than overwriting the foreign
    // one.
    QCOMPARE(QDir(autostart()).entryList(QDir::Files).size(), 2);
    QFile foreign(autostart() + "/Corvalis.desktop");
    QVERIFY(foreign.open(QIODevice::ReadOnly));
    QVERIFY(foreign.readAll().contains("someone-else"));
}

QTEST_GUILESS_MAIN(TestStartupProvider)
#include "tst_startupprovider.moc"
