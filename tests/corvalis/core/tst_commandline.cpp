// What a start of qvclient makes of its arguments: the torrents it hands on (absolute, since a
// later start's working folder is not the running one's), its own options, the updater's, and
// a clear refusal of what it does not know.
#include "core/commandline.h"

#include <QTest>

using Core::CommandLine;

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void torrents_data();
    void torrents();
    void options_data();
    void options();
    void refusals_data();
    void refusals();
    void helpAndVersionTexts();
};

void TestCommandLine::torrents_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("torrents");
    const QString magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a%20b";
    QTest::newRow("none") << QStringList{} << QStringList{};
    // Relative names are resolved against the folder passed to parse, not the process's own
    // working folder.
    QTest::newRow("relative path") << QStringList{"a.torrent"} << QStringList{"/work/dir/a.torrent"};
    // "." and ".." are collapsed: "/work/dir" joined with "../x/./b.torrent" gives
    // "/work/x/b.torrent".
    QTest::newRow("path going up") << QStringList{"../x/./b.torrent"} << QStringList{"/work/x/b.torrent"};
    QTest::newRow("absolute path") << QStringList{"/tmp/c.torrent"} << QStringList{"/tmp/c.torrent"};
    // Percent escapes are decoded and the URL becomes a plain local path.
    QTest::newRow("file URL, escaped") << QStringList{"file:///tmp/with%20space%23.torrent"}
                                       << QStringList{"/tmp/with space#.torrent"};
    QTest::newRow("file URL of localhost") << QStringList{"file://localhost/tmp/d.torrent"}
                                           << QStringList{"/tmp/d.torrent"};
    // A file URL naming another host is passed on unchanged rather than turned into a local path.
    QTest::newRow("file URL of another host kept") << QStringList{"file://elsewhere/tmp/e.torrent"}
                                                   << QStringList{"file://elsewhere/tmp/e.torrent"};
    QTest::newRow("web address kept") << QStringList{"https://example.org/f.torrent"}
                                      << QStringList{"https://example.org/f.torrent"};
    QTest::newRow("magnet link as given") << QStringList{magnet} << QStringList{magnet};
    // The magnet scheme is recognised in any letter case and is passed on unchanged.
    QTest::newRow("magnet in capitals") << QStringList{"MAGNET:?xt=x"} << QStringList{"MAGNET:?xt=x"};
    // A colon inside a name does not make it a URL, so the name is resolved as a relative path.
    QTest::newRow("colon in a file name") << QStringList{"Season 1: Pilot.torrent"}
                                          << QStringList{"/work/dir/Season 1: Pilot.torrent"};
    QTest::newRow("line break and quotes in a name")
        << QStringList{"a\nb \"c\".torrent"} << QStringList{"/work/dir/a\nb \"c\".torrent"};
    // Options may sit between torrents; the torrents keep their order and the option is not among
    // them.
    QTest::newRow("several, in order, options between")
        << QStringList{"one.torrent", "--debug", magnet, "/two.torrent"}
        << QStringList{"/work/dir/one.torrent", magnet, "/two.torrent"};
    // After "--", arguments that start with a dash are file names, resolved like any other
    // relative path.
    QTest::newRow("a dash name after --") << QStringList{"--", "--hidden", "-x.torrent"}
                                          << QStringList{"/work/dir/--hidden", "/work/dir/-x.torrent"};
}

void TestCommandLine::torrents()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, torrents);
    CommandLine commandLine;
    // parse takes the program name followed by the arguments, plus the working folder. On failure
    // the parser's message is printed.
    QVERIFY2(commandLine.parse(QStringList{"qvclient"} + arguments, "/work/dir"),
             qPrintable(commandLine.errorString()));
    QCOMPARE(commandLine.torrents(), torrents);
}

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::newRow("nothing") << QStringList{} << false << false << false << false;
    QTest::newRow("debug") << QStringList{"--debug"} << true << false << false << false;
    // Each flag sets only its own accessor; the other three stay false.
    QTest::newRow("hidden, as the login item starts it") << QStringList{"--hidden"} << false << true << false << false;
    QTest::newRow("help") << QStringList{"--help"} << false << false << true << false;
    QTest::newRow("short help") << QStringList{"-h"} << false << false << true << false;
    QTest::newRow("version") << QStringList{"--version"} << false << false << false << true;
    // The updater's own: recorded by the program from its raw arguments, never torrents.
    QTest::newRow("after an update") << QStringList{"-u", "3.1.0"} << false << false << false << false;
    QTest::newRow("after a check") << QStringList{"-wu"} << false << false << false << false;
}

void TestCommandLine::options()
{
    QFETCH(QStringList, arguments);
    CommandLine commandLine;
    // The working folder is irrelevant here because none of the rows names a torrent.
    QVERIFY(commandLine.parse(QStringList{"qvclient"} + arguments, "/"));
    QTEST(commandLine.debug(), "debug");
    QTEST(commandLine.hidden(), "hidden");
    QTEST(commandLine.helpRequested(), "help");
    QTEST(commandLine.versionRequested(), "version");
    QVERIFY(commandLine.torrents().isEmpty());
}

void TestCommandLine::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown long option") << QStringList{"--tray"} << "unknown option '--tray'";
    // The torrent named before the bad option is dropped too, as the last check in refusals shows.
    QTest::newRow("unknown short option") << QStringList{"a.torrent", "-x"} << "unknown option '-x'";
    // A value glued on with '=' is not split off, so the whole argument is unknown.
    QTest::newRow("option with a value glued on") << QStringList{"--hidden=yes"} << "unknown option '--hidden=yes'";
    // Without a following value, -u is refused rather than ignored.
    QTest::newRow("update without version") << QStringList{"-u"} << "option '-u' needs the installed version";
}

void TestCommandLine::refusals()
{
    QFETCH(QStringList, arguments);
    CommandLine commandLine;
    QVERIFY(!commandLine.parse(QStringList{"qvclient"} + arguments, "/"));
    QTEST(commandLine.errorString(), "error");
    // After a refusal no torrents are handed on, even those that were parsed before the bad
    // argument.
    QVERIFY(commandLine.torrents().isEmpty());
}

void TestCommandLine::helpAndVersionTexts()
{
    const QString help = CommandLine::helpText("qvclient");
    // The usage line must come first and names the program as passed in.
    QVERIFY(help.startsWith("Usage: qvclient [OPTION]... [FILE.torrent | MAGNET-LINK]...\n"));
    for (const char* option : {"--hidden", "--debug", "--help", "--version"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    // The version text ends in a newline, so it can be printed as it is.
    QCOMPARE(CommandLine::versionText(), QStringLiteral("Corvalis 3.1.0\n"));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
