// The desktop's default programs, read and set with the real xdg-mime in a home of the test's
// own (no desktop running: the freedesktop.org files themselves); taking Corvalis out of the
// user's choices leaves every other line of the list as it was.
#include "sys/defaultapplications.h"

#include "support/files.h"
#include "support/testenv.h"

#include <QDir>
#include <QTest>

using Sys::DefaultApplications;

namespace {

// The two types Corvalis claims, used by every test below: links with the magnet scheme and
// torrent files.
const QString magnet = QStringLiteral("x-scheme-handler/magnet");
const QString torrentFile = QStringLiteral("application/x-bittorrent");

} // namespace

class TestDefaultApplications : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void setsAndReads();
    void clearingKeepsEverythingElse();
    void knowsInstalledEntries();
    void withoutTheToolSaysSo();

private:
    // xdg-mime finds desktop entries in the applications folder of the data home and keeps the
    // user's defaults in mimeapps.list under the config home.
    QString applications() const { return m_home->dataHome() + "/applications"; }
    QString userList() const { return m_home->configHome() + "/mimeapps.list"; }
    void installEntry(const QString& name, const QString& types);

    // Made anew in init for each test, so every test starts with no user list and only the two
    // entries init installs.
    std::unique_ptr<TestSupport::TempHome> m_home;
};

void TestDefaultApplications::init()
{
    m_home = std::make_unique<TestSupport::TempHome>();
    // No desktop: xdg-mime reads and writes the freedesktop.org files of this home only, so no
    // program installed on this machine counts.
    m_home->isolateDesktop();
    // corvalis.desktop handles both types and other.desktop only magnet, so the tests can move
    // magnet to another program while torrent files stay with Corvalis.
    installEntry("corvalis.desktop", "x-scheme-handler/magnet;application/x-bittorrent;");
    installEntry("other.desktop", "x-scheme-handler/magnet;");
}

void TestDefaultApplications::cleanup()
{
    m_home.reset();
}

void TestDefaultApplications::installEntry(const QString& name, const QString& types)
{
    // A minimal entry whose MimeType names the types it may be default for; Exec is /bin/true, so
    // nothing real would ever be started.
    QVERIFY(TestSupport::writeFile(applications() + "/" + name,
                                   ("[Desktop Entry]\nType=Application\nName=" + name
                                    + "\nExec=/bin/true %U\nMimeType=" + types + "\n").toUtf8()));
}

void TestDefaultApplications::setsAndReads()
{
    DefaultApplications desktop;
    QVERIFY2(desktop.setDefault({magnet, torrentFile}, "corvalis.desktop"), qPrintable(desktop.errorString()));
    QString entry;
    QVERIFY2(desktop.query(magnet, &entry), qPrintable(desktop.errorString()));
    QCOMPARE(entry, QStringLiteral("corvalis.desktop"));
    QVERIFY(desktop.query(torrentFile, &entry));
    QCOMPARE(entry, QStringLiteral("corvalis.desktop"));

    // Setting one type's default leaves the other type's default untouched, as the query of
    // torrentFile below shows.
    QVERIFY(desktop.setDefault({magnet}, "other.desktop"));
    QVERIFY(desktop.query(magnet, &entry));
    QCOMPARE(entry, QStringLiteral("other.desktop"));
    QVERIFY(desktop.query(torrentFile, &entry));
    QCOMPARE(entry, QStringLiteral("corvalis.desktop"));
}

void TestDefaultApplications::clearingKeepsEverythingElse()
{
    // Corvalis appears under Added Associations and in image/png too; neither may change, since
    // only the Default Applications keys of the two cleared types are edited.
    // application/x-bittorrent names Corvalis alone, so its key is left empty.
    const QByteArray before = "# the user's own notes\n"
                              "[Added Associations]\n"
                              "x-scheme-handler/magnet=corvalis.desktop;other.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "text/plain=editor.desktop\n"
                              "x-scheme-handler/magnet=corvalis.desktop;other.desktop;\n"
                              "application/x-bittorrent=corvalis.desktop\n"
                              "image/png=corvalis.desktop;viewer.desktop;\n";
    QVERIFY(TestSupport::writeFile(userList(), before));
    DefaultApplications desktop;
    QVERIFY2(desktop.clearDefault({magnet, torrentFile}, "corvalis.desktop"), qPrintable(desktop.errorString()));
    // Only the defaults of those two types lose Corvalis; a key left empty goes.
    QCOMPARE(TestSupport::readFile(userList()),
             QByteArray("# the user's own notes\n"
                        "[Added Associations]\n"
                        "x-scheme-handler/magnet=corvalis.desktop;other.desktop;\n"
                        "\n"
                        "[Default Applications]\n"
                        "text/plain=editor.desktop\n"
                        "x-scheme-handler/magnet=other.desktop;\n"
                        "image/png=corvalis.desktop;viewer.desktop;\n"));
    QString entry;
    // What xdg-mime reads back agrees with the rewritten file.
    QVERIFY(desktop.query(magnet, &entry));
    QCOMPARE(entry, QStringLiteral("other.desktop"));

    // Nothing to take out: the file is not written at all.
    const QDateTime written = QFileInfo(userList()).lastModified();
    // The wait makes any rewrite of the file show as a later modification time.
    QTest::qWait(20);
    QVERIFY(desktop.clearDefault({magnet}, "corvalis.desktop"));
    QCOMPARE(QFileInfo(userList()).lastModified(), written);
}

void TestDefaultApplications::knowsInstalledEntries()
{
    QVERIFY(DefaultApplications::isInstalled("corvalis.desktop"));
    QVERIFY(!DefaultApplications::isInstalled("gone.desktop"));
}

void TestDefaultApplications::withoutTheToolSaysSo()
{
    const QByteArray path = qgetenv("PATH");
    // The home itself holds no xdg-mime, so with PATH set to it alone the tool cannot be found.
    qputenv("PATH", QFile::encodeName(m_home->path()));
    DefaultApplications desktop;
    // Preset, to show that a failed query leaves the output untouched.
    QString entry = "unchanged";
    QVERIFY(!desktop.query(magnet, &entry));
    // PATH is restored before any check, because a failing QCOMPARE returns from the test and
    // would otherwise leave the tool unfindable for later tests.
    qputenv("PATH", path);
    QCOMPARE(entry, QStringLiteral("unchanged"));
    // xdg-mime comes in the xdg-utils package, so the error tells the user what to install.
    QVERIFY2(desktop.errorString().contains("xdg-utils"), qPrintable(desktop.errorString()));
}

// No GUI application: the tests run only xdg-mime and read files.
QTEST_GUILESS_MAIN(TestDefaultApplications)
#include "tst_defaultapplications.moc"
