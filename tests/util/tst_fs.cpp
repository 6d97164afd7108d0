/*
 * Checks that Fs::rmrf removes a directory tree completely. It must handle read-only files and
 * hidden entries, and it must fail with a warning when the path is missing. When it meets an entry
 * it cannot delete, it must return false and leave that entry in place. Symbolic links, including
 * one standing in for the root itself, must be unlinked without touching their targets. Each case
 * builds its own tree inside a QTemporaryDir, and touch gives every file the content "x" so its
 * content can be compared afterwards.
 */
#include "util/fs.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using Util::Fs;

class TestFs : public QObject
{
    Q_OBJECT

private slots:
    void removesNestedTreeWithReadOnlyAndHiddenEntries();
    void missingDirectoryFailsWithWarning();
    void undeletableEntryStopsAndKeepsTheRest();
    void linksAreRemovedNeverFollowed();
    void linkInPlaceOfTheFolderIsRemovedAlone();

private:
    static void touch(const QString& path);
    static QFile::Permissions modeOf(const QString& path) { return QFileInfo(path).permissions(); }
};

void TestFs::touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

void TestFs::removesNestedTreeWithReadOnlyAndHiddenEntries()
{
    QTemporaryDir tmp;
    const QString root = tmp.filePath("tree");
    QVERIFY(QDir().mkpath(root + "/a/b/.hidden"));
    touch(root + "/top.txt");
    touch(root + "/a/b/deep.txt");
    touch(root + "/a/b/.hidden/.dotfile");
    // Deleting a file depends on write access to its folder, not to the file itself, so rmrf must
    // still remove this owner-read-only file.
    QVERIFY(QFile::setPermissions(root + "/top.txt", QFile::ReadOwner));

    QVERIFY(Fs::rmrf(root));
    QVERIFY(!QFileInfo::exists(root));
}

void TestFs::missingDirectoryFailsWithWarning()
{
    QTemporaryDir tmp;
    const QString missing = tmp.filePath("nothing-here");
    // QTest fails the case if this warning never arrives. The optional quote lets the path be
    // printed quoted or bare.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Unable to remove directory\"?.*nothing-here"));
    QVERIFY(!Fs::rmrf(missing));
}

void TestFs::undeletableEntryStopsAndKeepsTheRest()
{
    // Root bypasses permission checks, so the locked folder below would not hold for it.
    if (geteuid() == 0)
        QSKIP("root may remove entries of a read-only folder");
    QTemporaryDir tmp;
    const QString root = tmp.filePath("locked");
    QVERIFY(QDir().mkpath(root + "/sub"));
    touch(root + "/sub/kept.txt");
    // Without write access to sub, kept.txt cannot be unlinked, so rmrf has to report failure.
    QVERIFY(QFile::setPermissions(root + "/sub", QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(!Fs::rmrf(root));
    QVERIFY(QFileInfo::exists(root + "/sub/kept.txt"));
    // Write access is restored so QTemporaryDir can delete the tree on cleanup.
    QFile::setPermissions(root + "/sub", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Another user's links planted in a folder we remove: the links go, what they point at
// stays as it was, content and mode.
void TestFs::linksAreRemovedNeverFollowed()
{
    QTemporaryDir victim;
    touch(victim.filePath("precious.txt"));
    QVERIFY(QFile::setPermissions(victim.filePath("precious.txt"), QFile::ReadOwner | QFile::WriteOwner
                                                                       | QFile::ReadGroup | QFile::ReadOther));
    QVERIFY(QDir().mkpath(victim.filePath("documents/deeper")));
    touch(victim.filePath("documents/deeper/letter.txt"));
    // Modes are recorded before rmrf runs so that any change made through a followed link shows
    // up.
    const QFile::Permissions fileMode = modeOf(victim.filePath("precious.txt"));
    const QFile::Permissions folderMode = modeOf(victim.filePath("documents"));

    QTemporaryDir tmp;
    const QString root = tmp.filePath("tree");
    QVERIFY(QDir().mkpath(root + "/sub"));
    QVERIFY(QFile::link(victim.filePath("precious.txt"), root + "/file-link"));
    QVERIFY(QFile::link(victim.filePath("documents"), root + "/folder-link"));
    QVERIFY(QFile::link(victim.filePath("documents"), root + "/sub/.hidden-folder-link"));
    // This link's target does not exist, and the link must still be removed.
    QVERIFY(QFile::link(victim.filePath("gone"), root + "/dangling"));

    // The result is kept so the checks on the link targets run before the success check.
    const bool removed = Fs::rmrf(root);
    QCOMPARE(TestSupport::readFile(victim.filePath("precious.txt")), QByteArray("x"));
    QCOMPARE(modeOf(victim.filePath("precious.txt")), fileMode);
    QCOMPARE(TestSupport::readFile(victim.filePath("documents/deeper/letter.txt")), QByteArray("x"));
    QCOMPARE(modeOf(victim.filePath("documents")), folderMode);
    QVERIFY(removed);
    // exists() follows links, so isSymLink() also catches a leftover dangling link.
    QVERIFY(!QFileInfo::exists(root) && !QFileInfo(root).isSymLink());
}

void TestFs::linkInPlaceOfTheFolderIsRemovedAlone()
{
    QTemporaryDir victim;
    touch(victim.filePath("precious.txt"));
    QTemporaryDir tmp;
    const QString link = tmp.filePath("planted");
    QVERIFY(QFile::link(victim.path(), link));

    QVERIFY(Fs::rmrf(link));
    // exists() would follow the link into victim, so the link is checked directly.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(victim.path()).isDir());
    QCOMPARE(TestSupport::readFile(victim.filePath("precious.txt")), QByteArray("x"));
}

QTEST_GUILESS_MAIN(TestFs)
#include "tst_fs.moc"
