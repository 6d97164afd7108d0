/*
 * Tests Core::StatusConfigParser against INI text written to disk. Each test builds content from
 * the info, files and exec fragments, which together make a complete valid file, and writes it to
 * a new file in the shared temporary folder through write(). It then calls read(path) and compares
 * the return value, errorString() and the parsed values. The read, hostileContent and
 * escapedSectionNames tests take their rows from matching _data tables. The other tests check the
 * rule map's keys and action order, that values survive a failed read, and a file produced by
 * QSettings itself.
 */
#include "core/statusconfigparser.h"

#include "support/files.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using Core::StatusConfigParser;

namespace {

// The version every successful row of read() expects back from actualVersion().
const QByteArray info = "[info]\nactual_ver=2.0.1\n";
// The blanks around file2's value are intentional: rows built on this fragment expect
// "lib/libhollowway.so", so the parser must trim values.
const QByteArray files = "[files]\nfile1=qvclient\nfile2= lib/libhollowway.so \n";
// Every successful row of read() expects appExecFile() to return this app value.
const QByteArray exec = "[exec]\napp=qvclient\n";

} // namespace

class TestStatusConfigParser : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void ruleSectionWithTwoActions();
    void rulesThatWouldCollideStayApart();
    void missingFileKeepsPreviousValues();
    void hostileContent_data();
    void hostileContent();
    void escapedSectionNames_data();
    void escapedSectionNames();
    void ruleWrittenByTheSettingsClass();

private:
    // Returns an empty string when the file cannot be opened or is written short; only read()
    // checks for this before parsing.
    QString write(const QByteArray& content);
    // One folder serves every test function, so a file stays on disk until the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // Numbers the files, so no test can read a file left by an earlier one.
    int m_count = 0;
};

QString TestStatusConfigParser::write(const QByteArray& content)
{
    // With m_count at 0, the first call gives "<folder>/status1.conf", the next "status2.conf".
    const QString path = m_dir.path() + QStringLiteral("/status%1.conf").arg(++m_count);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

void TestStatusConfigParser::read_data()
{
    QTest::addColumn<QByteArray>("content");
    // An empty error means read() must succeed; files and postProc are what the parser must hold
    // afterwards, even after a failure.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("postProc");

    // The order follows the keys file1 and file2.
    const QStringList both{"qvclient", "lib/libhollowway.so"};
    QTest::newRow("complete") << info + files + exec << QString() << both << QString();
    QTest::newRow("with post_proc") << info + files + "[post_proc]\nrun=fix.sh\n" + exec
                                    << QString() << both << QString("fix.sh");
    // A failure at exec still expects both files, while a failure at the version expects none: the
    // expected values show the order in which sections are checked.
    QTest::newRow("info and files only") << info + files
                                         << QString("Invalid app file at exec section") << both
                                         << QString();
    QTest::newRow("empty app") << info + files + "[exec]\napp=\n"
                               << QString("Invalid app file at exec section") << both << QString();
    QTest::newRow("no actual version") << files + exec
                                       << QString("Unable to read \"Actual version\" field")
                                       << QStringList() << QString();
    QTest::newRow("empty actual version") << "[info]\nactual_ver=\n" + files + exec
                                          << QString("Unable to read \"Actual version\" field")
                                          << QStringList() << QString();
    QTest::newRow("no files section") << info + exec
                                      << QString("Files section does not contain files")
                                      << QStringList() << QString();
    // A quoted blank counts as an empty file, and the message names the offending key.
    QTest::newRow("blank file value") << info + "[files]\nfile1=\" \"\n" + exec
                                      << QString("Invalid file at file1") << QStringList()
                                      << QString();
    QTest::newRow("key without number") << info + "[files]\nsource=a\n" + exec
                                        << QString("Invalid file key \"source\"") << QStringList()
                                        << QString();
    // A key that holds "file" followed by digits is accepted even with a prefix.
    QTest::newRow("file key inside a name") << info + "[files]\nmyfile12=a\n" + exec << QString()
                                            << QStringList{"a"} << QString();
    // A comma must not split the value into a list; the whole path is kept.
    QTest::newRow("path with a comma") << info + "[files]\nfile1=a,b.dylib\n" + exec << QString()
                                       << QStringList{"a,b.dylib"} << QString();
    // A rule section needs three-part versions on both sides of the arrow.
    QTest::newRow("short rule section") << info + files + "[1.0->1.1]\nact1_add=a\n" + exec
                                        << QString("Invalid rule section format: \"1.0->1.1\"")
                                        << both << QString();
    QTest::newRow("empty rule section") << info + files + "[1.0.0->1.0.1]\n" + exec
                                        << QString("Update rule section \"1.0.0->1.0.1\" does not contain files")
                                        << both << QString();
    QTest::newRow("bad action key") << info + files + "[1.0.0->1.0.1]\nact1_mv=a\n" + exec
                                    << QString("Invalid update action \"act1_mv\"") << both
                                    << QString();
    QTest::newRow("empty action file") << info + files + "[1.0.0->1.0.1]\nact1_rm=\n" + exec
                                       << QString("Empty file field at action \"act1_rm\"")
                                       << both << QString();
    QTest::newRow("empty post_proc") << info + files + "[post_proc]\nrun=\n" + exec
                                     << QString("Invalid post proc exec file field") << both
                                     << QString();
    QTest::newRow("post_proc without keys") << info + files + "[post_proc]\n" + exec
                                            << QString("Invalid post proc exec file field") << both
                                            << QString();
    QTest::newRow("post_proc without run") << info + files + "[post_proc]\nother=x\n" + exec
                                           << QString("Invalid post proc exec file field")
                                           << both << QString();
    // Section names are case-sensitive: this section is ignored, so its empty run causes no error.
    QTest::newRow("Post_proc is another section") << info + files + "[Post_proc]\nrun=\n" + exec
                                                  << QString() << both << QString();
    QTest::newRow("section news ignored") << info + files + "[news]\nx=1\n" + exec << QString()
                                          << both << QString();
}

void TestStatusConfigParser::read()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QFETCH(QStringList, files);
    QFETCH(QString, postProc);

    StatusConfigParser parser;
    const QString path = write(content);
    QVERIFY(!path.isEmpty());
    // read() must return true exactly when no error is expected.
    QCOMPARE(parser.read(path), error.isEmpty());
    QCOMPARE(parser.errorString(), error);
    // Compared on failure as well, so a partial parse is checked too.
    QCOMPARE(parser.files(), files);
    QCOMPARE(parser.postProcExecFile(), postProc);
    // The version and app are only defined after a successful read.
    if (error.isEmpty()) {
        QCOMPARE(parser.actualVersion(), QString("2.0.1"));
        QCOMPARE(parser.appExecFile(), QString("qvclient"));
    }
}

void TestStatusConfigParser::ruleSectionWithTwoActions()
{
    StatusConfigParser parser;
    QVERIFY(parser.read(write(info + files + "[1.0.0->1.0.1]\nact1_add=a.dylib\nact2_rm=b.dylib\n"
                              + "[1.0.1->2.0.1]\nact1_add= c \n" + exec)));
    const StatusConfigParser::UpdateRuleMap rules = parser.updateRuleMap();
    QCOMPARE(rules.size(), 2);
    const StatusConfigParser::UpdateRuleKey first{"1.0.0", "1.0.1"};
    // The map is ordered, and this is the lower of the two keys.
    QCOMPARE(rules.firstKey(), first);
    QCOMPARE(first.groupName(), QString("1.0.0->1.0.1"));
    const QList<StatusConfigParser::UpdateAction> actions = rules.value(first);
    QCOMPARE(actions.size(), 2);
    // The mode field is an int, so the enum value is cast for the comparison.
    QCOMPARE(actions.at(0).mode, int(StatusConfigParser::UpdateAction::Add));
    QCOMPARE(actions.at(0).file, QString("a.dylib"));
    QCOMPARE(actions.at(1).mode, int(StatusConfigParser::UpdateAction::Remove));
    QCOMPARE(actions.at(1).file, QString("b.dylib"));
}

void TestStatusConfigParser::rulesThatWouldCollideStayApart()
{
    // Both sections spell "1.0.011.0.0" when their versions are written together.
    StatusConfigParser parser;
    // Passes only if the map compares from and to separately rather than their concatenation.
    QVERIFY(parser.read(write(info + files + "[1.0.0->11.0.0]\nact1_add=x\n"
                              + "[1.0.01->1.0.0]\nact1_rm=y\n" + exec)));
    const StatusConfigParser::UpdateRuleMap rules = parser.updateRuleMap();
    QCOMPARE(rules.size(), 2);
    QCOMPARE(rules.value({"1.0.0", "11.0.0"}).value(0).file, QString("x"));
    QCOMPARE(rules.value({"1.0.01", "1.0.0"}).value(0).file, QString("y"));
}

void TestStatusConfigParser::missingFileKeepsPreviousValues()
{
    StatusConfigParser parser;
    QVERIFY(parser.read(write(info + files + exec)));
    const QString missing = m_dir.path() + "/none.conf";
    // The file is never created, so read() fails before parsing anything.
    QVERIFY(!parser.read(missing));
    QCOMPARE(parser.errorString(), QString("File \"%1\" does not exist").arg(missing));
    // Values from the previous successful read must still be there.
    QCOMPARE(parser.actualVersion(), QString("2.0.1"));
    QCOMPARE(parser.files().size(), 2);
}

void TestStatusConfigParser::hostileContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray binary;
    // 4096 bytes in a fixed pattern, so the row gives the same input on every run.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 131) % 256);
    QTest::newRow("binary") << binary;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unterminated section") << QByteArray("[info\nactual_ver=1.0.0\n");
    // A serialized QVariant where a file path belongs must be rejected.
    QTest::newRow("variant value") << info + "[files]\nfile1=@Variant(\\0\\0\\0\\x7f)\n" + exec;
    // A 200000-byte key followed by an unterminated [exec header.
    QTest::newRow("huge key") << info + "[files]\n" + QByteArray(200000, 'f') + "1=x\n[exec\n";
}

void TestStatusConfigParser::hostileContent()
{
    QFETCH(QByteArray, content);
    StatusConfigParser parser;
    // Every row must fail, and with a message.
    QVERIFY(!parser.read(write(content)));
    QVERIFY(!parser.errorString().isEmpty());
}

// The settings format writes a rule section's "->" as "-%3E"; its reader takes "%XX",
// "%UXXXX" and "\\" (a group separator) apart and leaves malformed escapes as they are.
void TestStatusConfigParser::escapedSectionNames_data()
{
    // The raw rule section, inserted between the files and exec fragments.
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    const QByteArray action = "act1_add=a.so\n";
    QTest::newRow("escaped arrow") << "[1.0.0-%3E1.0.1]\n" + action << QString() << "1.0.0" << "1.0.1";
    QTest::newRow("escape in lower case") << "[1.0.0-%3e1.0.1]\n" + action << QString() << "1.0.0" << "1.0.1";
    QTest::newRow("unicode escape") << "[1.0.0-%U003E1.0.1]\n" + action << QString() << "1.0.0" << "1.0.1";
    // Escapes are decoded anywhere in the name: %31 becomes the first "1".
    QTest::newRow("escaped first digit") << "[%31.0.0->1.0.1]\n" + action << QString() << "1.0.0" << "1.0.1";
    QTest::newRow("escaped arrow, no actions")
        << QByteArray("[1.0.0-%3E1.0.1]\n") << "Update rule section \"1.0.0->1.0.1\" does not contain files"
        << QString() << QString();
    // An incomplete escape stays as written, so the name no longer splits at "->".
    QTest::newRow("truncated escape") << "[1.0.0-%3]\n" + action
                                      << "Invalid rule section format: \"1.0.0-%3\"" << QString() << QString();
    QTest::newRow("bare percent, no actions") << QByteArray("[1.0.0-%]\n")
                                              << "Invalid rule section format: \"1.0.0-%\"" << QString() << QString();
    QTest::newRow("not hex") << "[1.0.0-%ZZ1.0.1]\n" + action
                             << "Invalid rule section format: \"1.0.0-%ZZ1.0.1\"" << QString() << QString();
    QTest::newRow("lower-case unicode escape")
        << "[1.0.0-%u003E1.0.1]\n" + action << "Invalid rule section format: \"1.0.0-%u003E1.0.1\""
        << QString() << QString();
    QTest::newRow("short unicode escape, no actions")
        << QByteArray("[1.0.0-%U00]\n") << "Invalid rule section format: \"1.0.0-%U00\"" << QString() << QString();
    // %00 decodes to NUL. The expected message holds that NUL, so its 13 characters are given
    // explicitly, since a C string would end at the NUL.
    QTest::newRow("escaped NUL") << "[1.0.0-%00>1.0.1]\n" + action
                                 << "Invalid rule section format: \"" + QString::fromLatin1("1.0.0-\0>1.0.1", 13) + "\""
                                 << QString() << QString();
    // %2F decodes to "/", a group separator, so only "1.0.0" is left as the section name.
    QTest::newRow("escaped group separator") << "[1.0.0%2F->1.0.1]\n" + action
                                             << "Invalid rule section format: \"1.0.0\"" << QString() << QString();
    // A backslash also separates groups, which again leaves "1.0.0".
    QTest::newRow("backslash, no actions") << QByteArray("[1.0.0\\x->1.0.1]\n")
                                           << "Invalid rule section format: \"1.0.0\"" << QString() << QString();
}

void TestStatusConfigParser::escapedSectionNames()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, error);
    QFETCH(QString, from);
    QFETCH(QString, to);

    StatusConfigParser parser;
    // Same contract as read(): success exactly when no error is expected.
    QCOMPARE(parser.read(write(info + files + section + exec)), error.isEmpty());
    QCOMPARE(parser.errorString(), error);
    if (error.isEmpty()) {
        const QList<StatusConfigParser::UpdateRuleKey> rules = parser.updateRuleMap().keys();
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.first().from, from);
        QCOMPARE(rules.first().to, to);
        // The single action of each successful row is act1_add=a.so.
        QCOMPARE(parser.updateRuleMap().first().value(0).file, QString("a.so"));
    }
}

// A status file made with the settings class itself.
void TestStatusConfigParser::ruleWrittenByTheSettingsClass()
{
    // The base file must exist first, so that QSettings adds the rule section to it.
    const QString path = write(info + files + exec);
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("2.0.0->2.0.1/act1_add", "new.so");
        settings.setValue("2.0.0->2.0.1/act2_rm", "old.so");
    }
    // Confirms that QSettings really writes "->" as "-%3E", which the parser must decode.
    QVERIFY(TestSupport::readFile(path).contains("[2.0.0-%3E2.0.1]"));
    StatusConfigParser parser;
    QVERIFY2(parser.read(path), qPrintable(parser.errorString()));
    const QList<StatusConfigParser::UpdateAction> actions = parser.updateRuleMap().value({"2.0.0", "2.0.1"});
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0).file, QString("new.so"));
    // Actions keep the order of their act numbers: act2_rm comes second.
    QCOMPARE(actions.at(1).mode, int(StatusConfigParser::UpdateAction::Remove));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestStatusConfigParser)
#include "tst_statusconfigparser.moc"
