/*
 * Tests the temporary-storage helpers of Core::Global directly: the fixed names, the private
 * per-run folder that prepareTempStorage creates and removeTempStorage deletes, and that links
 * planted in that folder or in the shared fixed folder are not followed. init gives each test
 * function a fresh TMPDIR with an owner-only runtime folder inside it. cleanup removes whatever
 * storage the test prepared and unsets XDG_RUNTIME_DIR, so no test sees another's folders. The
 * path getters return empty strings until a preparation succeeds.
 */
#include "core/global.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestUpdaterGlobal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void names();
    void eachRunGetsAFreshPrivateFolder_data();
    void eachRunGetsAFreshPrivateFolder();
    void folderGoesWithTheRunLinksInsideNotFollowed();
    void linksPlantedInTheSharedFolderAreLeftAlone();

private:
    // Held by pointer so init can delete the previous folder before making the next one.
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestUpdaterGlobal::init()
{
    m_tmp.reset();
    qunsetenv("TMPDIR"); // the next folder must not be made inside the previous one
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    qputenv("TMPDIR", m_tmp->path().toLocal8Bit());
    QVERIFY(QDir().mkpath(m_tmp->path() + "/run"));
    // The runtime folder is made owner-only, like the per-user runtime folder a session normally
    // provides.
    QVERIFY(QFile::setPermissions(m_tmp->path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_tmp->path() + "/run"));
}

void TestUpdaterGlobal::cleanup()
{
    Core::Global::removeTempStorage();
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestUpdaterGlobal::names()
{
    QCOMPARE(Core::Global::statusFileName(), QString("status_linux.conf"));
    QCOMPARE(Core::Global::qvRootDir(), QString("qv"));
    // No folder before the run made its own.
    QCOMPARE(Core::Global::appTempDirPath(), QString());
    QCOMPARE(Core::Global::statusFilePath(), QString());
    QVERIFY(Core::Global::prepareTempStorage());
    const QString base = Core::Global::appTempDirPath();
    QCOMPARE(Core::Global::appTempRepoPath(), base + "/__repo__");
    QCOMPARE(Core::Global::statusFilePath(), base + "/status_linux.conf");
}

// A folder no one else can have made or entered, under the user's runtime folder when there is
// one; each preparation a new one, the one before gone.
void TestUpdaterGlobal::eachRunGetsAFreshPrivateFolder_data()
{
    QTest::addColumn<bool>("runtimeFolder");
    QTest::newRow("under XDG_RUNTIME_DIR") << true;
    QTest::newRow("without one, in the temporary folder") << false;
}

void TestUpdaterGlobal::eachRunGetsAFreshPrivateFolder()
{
    QFETCH(bool, runtimeFolder);
    // Without XDG_RUNTIME_DIR the folder must land directly in TMPDIR, the test's temporary
    // folder.
    if (!runtimeFolder)
        qunsetenv("XDG_RUNTIME_DIR");
    const QString parent = runtimeFolder ? m_tmp->path() + "/run" : m_tmp->path();

    QVERIFY(Core::Global::prepareTempStorage());
    const QString first = Core::Global::appTempDirPath();
    QVERIFY2(first.startsWith(parent + "/corvalis-update-"), qPrintable(first));
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Both the run folder and its __repo__ must be real directories, not links, owned by the
    // effective user and owner-only once the current-user bits are masked out.
    for (const QString& folder : {first, Core::Global::appTempRepoPath()}) {
        const QFileInfo info(folder);
        QVERIFY(info.isDir() && !info.isSymLink());
        QCOMPARE(info.ownerId(), uint(::geteuid()));
        QCOMPARE(QFile::permissions(folder) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), ownerOnly);
    }
    QCOMPARE(QDir(first).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"__repo__"});

    // A second preparation must pick a new path and delete the first folder.
    QVERIFY(Core::Global::prepareTempStorage());
    QVERIFY(Core::Global::appTempDirPath() != first);
    QVERIFY(!QFileInfo::exists(first));
}

void TestUpdaterGlobal::folderGoesWithTheRunLinksInsideNotFollowed()
{
    QTemporaryDir victim;
    QVERIFY(TestSupport::writeFile(victim.filePath("precious.txt"), "keep"));
    QVERIFY(Core::Global::prepareTempStorage());
    const QString folder = Core::Global::appTempDirPath();
    QVERIFY(TestSupport::writeFile(Core::Global::statusFilePath(), "[info]\n"));
    // A link inside the repo points at the victim folder. After removal the victim's file must
    // keep "keep", so the link was removed rather than descended into.
    QVERIFY(QFile::link(victim.path(), Core::Global::appTempRepoPath() + "/elsewhere"));

    Core::Global::removeTempStorage();
    QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(Core::Global::appTempDirPath(), QString());
    QCOMPARE(TestSupport::readFile(victim.filePath("precious.txt")), QByteArray("keep"));
}

// Another local user may create the folder name that every earlier version used and plant
// links in it: what they point at keeps its content and its mode.
void TestUpdaterGlobal::linksPlantedInTheSharedFolderAreLeftAlone()
{
    QTemporaryDir victim;
    QVERIFY(TestSupport::writeFile(victim.filePath("precious.txt"), "keep"));
    const auto victimMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QVERIFY(QFile::setPermissions(victim.filePath("precious.txt"), victimMode));
    QVERIFY(TestSupport::writeFile(victim.filePath("documents/letter.txt"), "dear"));

    // QDir::tempPath follows the TMPDIR set in init, so this is the fixed folder name under the
    // test's temporary folder.
    const QString shared = QDir::tempPath() + "/Corvalis";
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(QFile::link(victim.filePath("precious.txt"), shared + "/" + Core::Global::statusFileName()));
    QVERIFY(QFile::link(victim.filePath("documents"), shared + "/__repo__"));

    // The result is checked only after the victim checks, so damage to the linked files is
    // reported whether or not preparation succeeded.
    const bool prepared = Core::Global::prepareTempStorage();
    QCOMPARE(TestSupport::readFile(victim.filePath("precious.txt")), QByteArray("keep"));
    QCOMPARE(QFile::permissions(victim.filePath("precious.txt")) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             victimMode & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
    QCOMPARE(TestSupport::readFile(victim.filePath("documents/letter.txt")), QByteArray("dear"));
    QVERIFY(prepared);
    // The run's folder is a fresh one of the updater's own, not the planted one.
    QVERIFY(!Core::Global::appTempDirPath().startsWith(shared));
    QVERIFY(!QFileInfo(Core::Global::statusFilePath()).isSymLink());
    QVERIFY(!QFileInfo(Core::Global::appTempRepoPath()).isSymLink());
}

QTEST_GUILESS_MAIN(TestUpdaterGlobal)
#include "tst_updaterglobal.moc"
