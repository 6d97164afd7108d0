/*
 * Exercises the settings class against INI files written into a fresh temporary folder, under a
 * temporary home so that the default save path lands there too. The helpers build a complete file
 * of non-default values as named sections, render it to INI text, and swap or drop one key. Each
 * test can then tell which values read() kept and which fell back to the defaults that
 * holdsDefaults encodes. init makes a new home, folder and unread settings object before every
 * test, and cleanup destroys them in reverse order. The tests cover missing, empty, foreign and
 * partly bad files, the ".damaged" copy kept beside a rebuilt file, odd values that are accepted,
 * save path checks, torrent entries, write round trips and write failures.
 */
#include "core/applicationsettings.h"

#include "support/files.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using Core::ApplicationSettings;

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// One INI group: its name and its "key=value" lines in file order. render writes the lines exactly
// as given, so a test can put a malformed line here on purpose.
struct Section
{
    // Written between brackets as the group header; customWith finds a section by comparing this
    // name exactly.
    QByteArray name;
    // Raw lines, not parsed pairs; an empty list renders as a header followed by a blank line.
    QList<QByteArray> lines;
};

// A complete file holding non-default values, so a rebuild is told apart from a read.
QList<Section> customSections()
{
    // Tests index this list by position: sections[0] must stay general_settings and sections[3]
    // torrents_settings, so reordering these entries breaks optionalGeneralKeys, savePath,
    // torrentEntries and oneBadValueKeepsTheRest.
    return {
        {"general_settings",
         {"last_update=2024-03-01T12:00:00Z", "update_mode=2", "launch_at_startup=false", "silent_start=true",
          "show_tray_notifications=false", "show_connection_errors=true", "use_builtin_client=true",
          "use_tunnel=false"}},
        {"connection_settings", {"server_selection=1", "server_row=4"}},
        {"client_settings", {"selected_client=2", "wizard_completed=true"}},
        {"torrents_settings", {}},
        {"statistics_settings", {"statistics_enabled=false"}},
        {"misc_settings", {"first_run=false", "close_dialog_always_ask=false", "client_restart_dialog_always_ask=false"}},
    };
}

// Emits each section as "[name]", its lines, then a blank line. For example, {"a", {"k=1"}} gives
// "[a]\nk=1\n\n". An empty list gives an empty array, which damagedFileRebuilt treats as a
// different case from a missing file.
QByteArray render(const QList<Section>& sections)
{
    QByteArray out;
    for (const Section& section : sections) {
        out += "[" + section.name + "]\n";
        for (const QByteArray& line : section.lines)
            out += line + "\n";
        out += "\n";
    }
    return out;
}

// The custom file with one key of one section replaced (or dropped when replacement is empty).
QByteArray customWith(const QByteArray& section, const QByteArray& key, const QByteArray& replacement)
{
    // Works on a fresh copy every time, so one call never sees an earlier call's change.
    QList<Section> sections = customSections();
    for (Section& s : sections) {
        // Every other section passes through untouched. A section name that matches nothing leaves
        // the output identical to render(customSections()).
        if (s.name != section)
            continue;
        QList<QByteArray> lines;
        for (const QByteArray& line : s.lines) {
            // Matching on "key=" rather than on the bare key keeps a line whose key only begins
            // with the same letters from being dropped as well.
            if (line.startsWith(key + "="))
                continue;
            lines << line;
        }
        // The replacement is appended at the end of its section rather than at the old line's
        // place. An empty replacement leaves the key missing altogether.
        if (!replacement.isEmpty())
            lines << replacement;
        s.lines = lines;
    }
    return render(sections);
}

// The single statement of what "default" means for every record. Note the defaults that are true
// (tray notifications, tunnel, statistics, first run and both dialog questions), and that
// lastUpdate is the epoch rather than an invalid time. Changing a default in the settings class
// must be mirrored here.
bool holdsDefaults(const ApplicationSettings& settings)
{
    const auto g = settings.generalParams();
    const auto c = settings.connectionParams();
    const auto cl = settings.clientParams();
    const auto t = settings.torrentsParams();
    const auto s = settings.statisticsParams();
    const auto m = settings.miscParams();
    const auto d = settings.desktopParams();
    // The desktop record is checked even though customSections never writes desktop_settings, so a
    // rebuilt file must also reset it.
    return !d.defaultTorrentHandler && d.previousMagnetHandler.isEmpty()
        && d.previousTorrentFileHandler.isEmpty() && g.lastUpdate.toMSecsSinceEpoch() == 0
        && g.updateMode == 0 && !g.launchAtStartup && !g.silentStart
        && g.showTrayNotifications && !g.showConnectionErrors && !g.useBuiltinClient && g.useTunnel
        && c.serverSelection == 0 && c.serverRow == 0 && cl.selectedClient == 0 && !cl.wizardCompleted
        && t.savePath == ApplicationSettings::defaultSavePath() && t.torrentSavePaths.isEmpty()
        && s.statisticsEnabled && m.firstRun && m.closeDialogAlwaysAsk && m.clientRestartDialogAlwaysAsk;
}

// Every key that a complete file holds, in the order they are read.
const QStringList requiredKeys = {"last_update", "update_mode", "launch_at_startup", "silent_start",
                                  "show_tray_notifications", "show_connection_errors", "server_selection",
                                  "server_row", "selected_client", "wizard_completed", "statistics_enabled",
                                  "first_run", "close_dialog_always_ask", "client_restart_dialog_always_ask"};

} // namespace

// Each slot runs between init and cleanup, so every test starts from an empty folder and a
// settings object that has not read anything yet.
class TestApplicationSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void singleton();
    void missingFileGetsDefaults();
    void readValid();
    void damagedFileRebuilt_data();
    void damagedFileRebuilt();
    void oneBadValueKeepsTheRest_data();
    void oneBadValueKeepsTheRest();
    void olderDamagedCopyReplaced();
    void damagedCopyImpossible();
    void acceptedValues_data();
    void acceptedValues();
    void optionalGeneralKeys();
    void savePath_data();
    void savePath();
    void torrentEntries();
    void roundTrip();
    void writeFailure();
    void notRead();
    void deliveredTemplate();

private:
    // Every test uses app.conf inside m_dir, so path() + ".damaged" sits in the same fresh folder
    // and cannot leak from one test into the next.
    QString path() const { return m_dir->filePath("app.conf"); }
    // ApplicationSettings::defaultSavePath() is expected to lie under this folder, as
    // missingFileGetsDefaults checks.
    std::unique_ptr<TestSupport::TempHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ApplicationSettings> m_settings;
};

void TestApplicationSettings::init()
{
    m_home = std::make_unique<TestSupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Constructed but deliberately not read, because notRead depends on a settings object that
    // never opened a file.
    m_settings = std::make_unique<ApplicationSettings>();
}

void TestApplicationSettings::cleanup()
{
    // Released in the reverse order of init, so the settings object is gone before the folder
    // holding its file, and the folder before the home.
    m_settings.reset();
    m_dir.reset();
    m_home.reset();
}

void TestApplicationSettings::singleton()
{
    // instance() must hand back the same pointer on each call until freeInstance() discards it.
    ApplicationSettings* first = ApplicationSettings::instance();
    QCOMPARE(ApplicationSettings::instance(), first);
    QVERIFY(holdsDefaults(*first));
    // The three values are firstRun, closeDialogAlwaysAsk and clientRestartDialogAlwaysAsk, the
    // same order roundTrip relies on. Nothing is read or written here, so the change lives in
    // memory only.
    first->setMiscParams({false, false, false});
    ApplicationSettings::freeInstance();
    // A new instance must not inherit the freed one's unsaved misc values.
    QVERIFY(holdsDefaults(*ApplicationSettings::instance()));
    // Freed again so that no instance outlives this test.
    ApplicationSettings::freeInstance();
}

void TestApplicationSettings::missingFileGetsDefaults()
{
    // Shows that the temporary home really redirects the default save path.
    QVERIFY(ApplicationSettings::defaultSavePath().startsWith(m_home->path()));
    // Reading a file that does not exist still succeeds: it creates the file with defaults and
    // makes no ".damaged" copy, since nothing was lost.
    QVERIFY(m_settings->read(path()));
    QVERIFY(!m_settings->errorOccurred());
    QVERIFY(holdsDefaults(*m_settings));
    QVERIFY(QFile::exists(path()));
    QVERIFY(!QFile::exists(path() + ".damaged"));

    QSettings file(path(), QSettings::IniFormat);
    // Seven groups, desktop_settings among them, even though a complete hand-written file in these
    // tests never has that group.
    QCOMPARE(file.childGroups(),
             (QStringList{"client_settings", "connection_settings", "desktop_settings", "general_settings",
                          "misc_settings", "statistics_settings", "torrents_settings"}));
    // Start at login is off until the user turns it on.
    QCOMPARE(file.value("general_settings/launch_at_startup").toString(), QString("false"));
    // A missing file reports no reset keys, whereas an empty file reports every required key (see
    // damagedFileRebuilt).
    QVERIFY(m_settings->resetKeys().isEmpty());
    QCOMPARE(file.value("client_settings/selected_client").toInt(), 0);
    QCOMPARE(file.value("torrents_settings/save_path").toString(), ApplicationSettings::defaultSavePath());
}

void TestApplicationSettings::readValid()
{
    // Every value in this file differs from its default, so any value the reader drops or rebuilds
    // shows up in the comparisons below.
    const QByteArray content = render(customSections());
    QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->read(path()));
    QVERIFY(!m_settings->errorOccurred());
    const auto g = m_settings->generalParams();
    // The trailing Z in the stored text makes this a UTC time; comparing against a local time
    // would fail.
    QCOMPARE(g.lastUpdate, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    QCOMPARE(g.updateMode, 2);
    QVERIFY(!g.launchAtStartup && g.silentStart && !g.showTrayNotifications && g.showConnectionErrors);
    QVERIFY(g.useBuiltinClient && !g.useTunnel);
    QCOMPARE(m_settings->connectionParams().serverSelection, 1);
    QCOMPARE(m_settings->connectionParams().serverRow, 4);
    QCOMPARE(m_settings->clientParams().selectedClient, 2);
    QVERIFY(m_settings->clientParams().wizardCompleted);
    QVERIFY(!m_settings->statisticsParams().statisticsEnabled);
    const auto m = m_settings->miscParams();
    QVERIFY(!m.firstRun && !m.closeDialogAlwaysAsk && !m.clientRestartDialogAlwaysAsk);
    // A byte-for-byte comparison, so even a rewrite with the same values fails this test.
    QCOMPARE(readFile(path()), content); // a file that reads is not rewritten
}

// A file that holds nothing readable: every value takes its default and is named, and what
// the file held is kept beside it when it held anything.
void TestApplicationSettings::damagedFileRebuilt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keptAside");

    // There is nothing to keep aside, so no ".damaged" copy is expected, but every key is still
    // reported as reset.
    QTest::newRow("empty file") << QByteArray("") << false;
    // The explicit length of 18 is needed because the literal contains NUL bytes, and the
    // one-argument constructor would stop at the first of them.
    QTest::newRow("binary bytes") << QByteArray("\x00\x01\xff\xfe[general_settings\x00\n\x80=\x81\x00", 18) << true;
    QTest::newRow("text of another program") << QByteArray("#!/bin/sh\necho hello\n") << true;
}

void TestApplicationSettings::damagedFileRebuilt()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, keptAside);
    QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->read(path()));
    QVERIFY(!m_settings->errorOccurred());
    QVERIFY(holdsDefaults(*m_settings));
    // The list must be equal in content and order. The optional keys (use_builtin_client,
    // use_tunnel, desktop and torrent entries) are not among the reported keys.
    QCOMPARE(m_settings->resetKeys(), requiredKeys);

    // keptAside is false only for the empty file, which had nothing to preserve.
    QCOMPARE(QFile::exists(path() + ".damaged"), keptAside);
    if (keptAside)
        QCOMPARE(readFile(path() + ".damaged"), content);
    // A second object reads the rebuilt file from disk, which proves that the rebuild was written
    // and not only applied in memory.
    ApplicationSettings reader;
    QVERIFY(reader.read(path()));
    QVERIFY(holdsDefaults(reader));
    QVERIFY(reader.resetKeys().isEmpty()); // the file is complete now
}

// A missing or unreadable value takes its default; every other value of the file stays, and
// the file, rewritten complete, keeps its mode.
void TestApplicationSettings::oneBadValueKeepsTheRest_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("replacement");

    QTest::newRow("statistics_enabled missing") << QByteArray("statistics_settings") << QByteArray("statistics_enabled")
                                                << QByteArray();
    QTest::newRow("launch_at_startup missing") << QByteArray("general_settings") << QByteArray("launch_at_startup")
                                               << QByteArray();
    QTest::newRow("show_connection_errors missing") << QByteArray("general_settings")
                                                    << QByteArray("show_connection_errors") << QByteArray();
    QTest::newRow("update_mode not a number") << QByteArray("general_settings") << QByteArray("update_mode")
                                              << QByteArray("update_mode=auto");
    // A client type this version does not know.
    QTest::newRow("selected_client=6") << QByteArray("client_settings") << QByteArray("selected_client")
                                       << QByteArray("selected_client=6");
    QTest::newRow("wizard_completed missing") << QByteArray("client_settings") << QByteArray("wizard_completed")
                                              << QByteArray();
    // QSettings reads an unquoted value that contains a comma as a list, which cannot be used as
    // an integer.
    QTest::newRow("server_row list") << QByteArray("connection_settings") << QByteArray("server_row")
                                     << QByteArray("server_row=1, 2");
    QTest::newRow("first_run not a truth value") << QByteArray("misc_settings") << QByteArray("first_run")
                                                 << QByteArray("first_run=perhaps");
    QTest::newRow("last_update missing") << QByteArray("general_settings") << QByteArray("last_update")
                                         << QByteArray();
    // Larger than an int can hold, so it must be rejected rather than truncated.
    QTest::newRow("update_mode beyond int") << QByteArray("general_settings") << QByteArray("update_mode")
                                            << QByteArray("update_mode=99999999999");
    QTest::newRow("server_row missing") << QByteArray("connection_settings") << QByteArray("server_row")
                                        << QByteArray();
    QTest::newRow("server_selection list") << QByteArray("connection_settings") << QByteArray("server_selection")
                                           << QByteArray("server_selection=1, 2");
    // Negative client numbers are refused, as is 6; acceptedValues shows that 0, 3 and 5 are kept.
    QTest::newRow("selected_client=-1") << QByteArray("client_settings") << QByteArray("selected_client")
                                        << QByteArray("selected_client=-1");
    // 4294967297 is 2^32 + 1, which a conversion to 32 bits would turn into 1, a valid client. The
    // reader must refuse the value instead of taking the wrapped one.
    QTest::newRow("selected_client wrapping to 1") << QByteArray("client_settings") << QByteArray("selected_client")
                                                   << QByteArray("selected_client=4294967297");
    QTest::newRow("close_dialog_always_ask missing") << QByteArray("misc_settings")
                                                     << QByteArray("close_dialog_always_ask") << QByteArray();
}

void TestApplicationSettings::oneBadValueKeepsTheRest()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, replacement);
    QList<Section> sections = customSections();
    // Gives torrents_settings an existing save path (m_dir, so it is kept rather than replaced)
    // and one torrent entry, letting the test check that these also survive the rewrite.
    sections[3].lines = {"save_path=" + m_dir->path().toUtf8(), "Myz20File.torrent=/data/one"};
    // The complete file under a name of its own: the settings class keeps what it parsed of a
    // file, and would not notice a rewrite of the same size within the same millisecond.
    const QString completePath = m_dir->filePath("complete.conf");
    QVERIFY(writeFile(completePath, render(sections)));
    ApplicationSettings full;
    QVERIFY(full.read(completePath));
    // customWith starts again from customSections, whose torrents group is empty, so the same two
    // lines are spliced in by text right after that group's header.
    const QByteArray content = customWith(section, key, replacement).replace(
        "[torrents_settings]\n", "[torrents_settings]\nsave_path=" + m_dir->path().toUtf8() + "\nMyz20File.torrent=/data/one\n");
    QVERIFY(writeFile(path(), content));
    // Owner-only permissions are set before the read; the check near the end proves that rewriting
    // the file did not widen them.
    QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner));

    QVERIFY(m_settings->read(path()));
    // Each record as it was, but for the one value, which has its default.
    ApplicationSettings::GeneralParams general = full.generalParams();
    ApplicationSettings::ConnectionParams connection = full.connectionParams();
    ApplicationSettings::ClientParams client = full.clientParams();
    ApplicationSettings::StatisticsParams statistics = full.statisticsParams();
    ApplicationSettings::MiscParams misc = full.miscParams();
    if (key == "statistics_enabled")
        statistics.statisticsEnabled = true;
    if (key == "launch_at_startup")
        general.launchAtStartup = false;
    if (key == "show_connection_errors")
        general.showConnectionErrors = false;
    if (key == "update_mode")
        general.updateMode = 0;
    if (key == "selected_client")
        client.selectedClient = 0;
    if (key == "wizard_completed")
        client.wizardCompleted = false;
    if (key == "server_row")
        connection.serverRow = 0;
    if (key == "server_selection")
        connection.serverSelection = 0;
    if (key == "first_run")
        misc.firstRun = true;
    if (key == "close_dialog_always_ask")
        misc.closeDialogAlwaysAsk = true;
    if (key == "last_update")
        general.lastUpdate = QDateTime::fromMSecsSinceEpoch(0);
    // Exactly one key is reported, and it is named as it appears in the file.
    QCOMPARE(m_settings->resetKeys(), QStringList{QString::fromLatin1(key)});
    // What was there but unreadable is kept beside the file; a missing line loses nothing.
    QCOMPARE(QFile::exists(path() + ".damaged"), !replacement.isEmpty());
    if (!replacement.isEmpty())
        QCOMPARE(readFile(path() + ".damaged"), content);
    const ApplicationSettings::GeneralParams read = m_settings->generalParams();
    QCOMPARE(read.lastUpdate, general.lastUpdate);
    QCOMPARE(read.updateMode, general.updateMode);
    QCOMPARE(read.launchAtStartup, general.launchAtStartup);
    QCOMPARE(read.silentStart, general.silentStart);
    QCOMPARE(read.showTrayNotifications, general.showTrayNotifications);
    QCOMPARE(read.showConnectionErrors, general.showConnectionErrors);
    QCOMPARE(read.useBuiltinClient, general.useBuiltinClient);
    QCOMPARE(read.useTunnel, general.useTunnel);
    QCOMPARE(m_settings->connectionParams().serverSelection, connection.serverSelection);
    QCOMPARE(m_settings->connectionParams().serverRow, connection.serverRow);
    QCOMPARE(m_settings->clientParams().selectedClient, client.selectedClient);
    QCOMPARE(m_settings->clientParams().wizardCompleted, client.wizardCompleted);
    // The save path is still m_dir, not the default, which proves that the torrents group survived
    // the rewrite.
    QCOMPARE(m_settings->torrentsParams().savePath, m_dir->path());
    QCOMPARE(m_settings->torrentsParams().torrentSavePaths, full.torrentsParams().torrentSavePaths);
    QCOMPARE(m_settings->statisticsParams().statisticsEnabled, statistics.statisticsEnabled);
    QCOMPARE(m_settings->miscParams().firstRun, misc.firstRun);
    QCOMPARE(m_settings->miscParams().closeDialogAlwaysAsk, misc.closeDialogAlwaysAsk);
    QCOMPARE(m_settings->miscParams().clientRestartDialogAlwaysAsk, misc.clientRestartDialogAlwaysAsk);

    // Rewritten complete, still the user's alone.
    QCOMPARE(QFile::permissions(path()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    // A fresh reader that finds nothing to reset shows the rewritten file is complete.
    ApplicationSettings reader;
    QVERIFY(reader.read(path()));
    QVERIFY(reader.resetKeys().isEmpty());
    QCOMPARE(reader.generalParams().silentStart, general.silentStart);
    QCOMPARE(reader.clientParams().wizardCompleted, client.wizardCompleted);
}

void TestApplicationSettings::olderDamagedCopyReplaced()
{
    // A stale copy from an earlier damage, which the new damaged content must overwrite rather
    // than sit beside.
    QVERIFY(writeFile(path() + ".damaged", "older damaged copy"));
    const QByteArray content = customWith("misc_settings", "first_run", "first_run=perhaps");
    QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->read(path()));
    // The copy now holds exactly the file as it was before the rebuild.
    QCOMPARE(readFile(path() + ".damaged"), content);
}

void TestApplicationSettings::damagedCopyImpossible()
{
    // A folder in the way of the copy: the damaged file must then stay as it is, and memory
    // holds every value that could be read.
    QVERIFY(QDir().mkpath(path() + ".damaged/inside"));
    // silent_start is true in the custom file, so the default false is visible once "maybe" is
    // refused.
    const QByteArray content = customWith("general_settings", "silent_start", "silent_start=maybe");
    QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->read(path()));
    // read() still returns true, and the failure to make the copy shows up only through
    // errorOccurred().
    QVERIFY(m_settings->errorOccurred());
    QCOMPARE(m_settings->resetKeys(), QStringList{"silent_start"});
    QVERIFY(!m_settings->generalParams().silentStart);
    // Values that were readable keep their file values (update_mode 2, wizard completed) rather
    // than falling back to defaults.
    QCOMPARE(m_settings->generalParams().updateMode, 2);
    QVERIFY(m_settings->clientParams().wizardCompleted);
    // The damaged file is left byte for byte as it was, because without a copy rewriting it would
    // lose its content.
    QCOMPARE(readFile(path()), content);
}

void TestApplicationSettings::acceptedValues_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("selected_client=3") << QByteArray("client_settings") << QByteArray("selected_client=3");
    QTest::newRow("selected_client=5 (Deluge)") << QByteArray("client_settings") << QByteArray("selected_client=5");
    QTest::newRow("selected_client=0") << QByteArray("client_settings") << QByteArray("selected_client=0");
    // update_mode has no upper bound in these tests: 7 is kept, while only non-numbers and values
    // beyond int are refused.
    QTest::newRow("update_mode=7") << QByteArray("general_settings") << QByteArray("update_mode=7");
    // An unreadable time is accepted as is: nothing is reset, no copy is made, and the value reads
    // as the epoch.
    QTest::newRow("last_update not a date") << QByteArray("general_settings") << QByteArray("last_update=yesterday");
    QTest::newRow("last_update blob") << QByteArray("general_settings")
                                      << QByteArray("last_update=@DateTime(\\0\\x1\\xff)");
    // "1" counts as a valid truth value, unlike "perhaps" or "maybe".
    QTest::newRow("bool as 1") << QByteArray("statistics_settings") << QByteArray("statistics_enabled=1");
}

void TestApplicationSettings::acceptedValues()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, line);
    // The key is everything before the first '='; for "selected_client=3" that is
    // "selected_client".
    const QByteArray key = line.left(line.indexOf('='));
    const QByteArray content = customWith(section, key, line);
    QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->read(path()));
    // Accepted values cause no copy, no reset keys and no rewrite, as the next two checks confirm.
    QVERIFY(!QFile::exists(path() + ".damaged"));
    QVERIFY(m_settings->resetKeys().isEmpty());
    QCOMPARE(readFile(path()), content);
    if (key == "selected_client")
        QCOMPARE(m_settings->clientParams().selectedClient, line.mid(line.indexOf('=') + 1).toInt());
    if (key == "update_mode")
        QCOMPARE(m_settings->generalParams().updateMode, 7);
    if (key == "last_update") // an unreadable time is the epoch, not an invalid time
        QCOMPARE(m_settings->generalParams().lastUpdate.toMSecsSinceEpoch(), qint64(0));
    if (key == "statistics_enabled")
        QVERIFY(m_settings->statisticsParams().statisticsEnabled);
}

void TestApplicationSettings::optionalGeneralKeys()
{
    QList<Section> sections = customSections();
    // These two keys are optional: dropping them is not damage, so no copy is made and the
    // defaults (false and true) apply.
    sections[0].lines.removeAll("use_builtin_client=true");
    sections[0].lines.removeAll("use_tunnel=false");
    QVERIFY(writeFile(path(), render(sections)));
    QVERIFY(m_settings->read(path()));
    QVERIFY(!QFile::exists(path() + ".damaged"));
    QVERIFY(!m_settings->generalParams().useBuiltinClient);
    QVERIFY(m_settings->generalParams().useTunnel);
    QVERIFY(m_settings->generalParams().silentStart); // the file's other values are kept
    // A file of a version before the desktop's default programs: none chosen.
    QVERIFY(!m_settings->desktopParams().defaultTorrentHandler);
    QVERIFY(m_settings->desktopParams().previousMagnetHandler.isEmpty());
}

void TestApplicationSettings::savePath_data()
{
    QTest::addColumn<QString>("configured"); // %1: a scratch folder
    QTest::addColumn<bool>("kept");

    QTest::newRow("existing folder") << "%1/existing" << true;
    QTest::newRow("creatable folder") << "%1/new/deeper" << true;
    // The folder cannot be made because "plainfile" is a regular file, so the default path must be
    // used instead.
    QTest::newRow("under a plain file") << "%1/plainfile/sub" << false;
    QTest::newRow("empty") << "" << false;
    // A relative path is refused even though it could be created; the last check in savePath makes
    // sure nothing was created under the working folder.
    QTest::newRow("relative") << "relative/downloads" << false;
    // A path far beyond any length the file system accepts, so creating it fails and the default
    // is used.
    QTest::newRow("huge") << "/" + QString(70000, 'x') << false;
}

void TestApplicationSettings::savePath()
{
    QFETCH(QString, configured);
    QFETCH(bool, kept);
    QTemporaryDir scratch;
    QVERIFY(QDir().mkpath(scratch.filePath("existing")));
    QVERIFY(writeFile(scratch.filePath("plainfile"), "x"));
    // Only rows containing %1 are placed in the scratch folder; the empty and relative rows are
    // used exactly as written.
    const QString wanted = configured.contains("%1") ? configured.arg(scratch.path()) : configured;

    QList<Section> sections = customSections();
    sections[3].lines = {"save_path=" + wanted.toUtf8(), "Myz20File.torrent=/data/one"};
    QVERIFY(writeFile(path(), render(sections)));
    QVERIFY(m_settings->read(path()));
    // A refused path falls back to defaultSavePath().
    const QString expected = kept ? wanted : ApplicationSettings::defaultSavePath();
    QCOMPARE(m_settings->torrentsParams().savePath, expected);
    // Requires the chosen folder to exist after read(), so for "creatable folder" reading must
    // have created the whole chain.
    QVERIFY(QFileInfo(expected).isDir());
    // The torrent entry is kept whichever save path wins.
    QCOMPARE(m_settings->torrentsParams().torrentSavePaths.value("Myz20File.torrent"), QString("/data/one"));
    QVERIFY(!QFile::exists("relative")); // nothing created beside the working folder
}

void TestApplicationSettings::torrentEntries()
{
    QList<Section> sections = customSections();
    // "second.torrent=" carries an empty path, which reads back as the default save path.
    sections[3].lines = {"save_path=" + m_dir->path().toUtf8(), "first.torrent=/data/first", "second.torrent=",
                         "z41zC3zA9.torrent=/data/third"};
    QVERIFY(writeFile(path(), render(sections)));
    QVERIFY(m_settings->read(path()));
    ApplicationSettings::TorrentsParams torrents = m_settings->torrentsParams();
    // Three torrent entries: save_path itself is not counted among them.
    QCOMPARE(torrents.torrentSavePaths.size(), 3);
    QCOMPARE(torrents.torrentSavePaths.value("first.torrent"), QString("/data/first"));
    QCOMPARE(torrents.torrentSavePaths.value("second.torrent"), ApplicationSettings::defaultSavePath());

    torrents.torrentSavePaths.remove("first.torrent");
    torrents.torrentSavePaths.remove("second.torrent");
    // A torrent entry named save_path must not overwrite the group's own save_path when written.
    torrents.torrentSavePaths.insert("save_path", "/must/not/replace/the/default");
    m_settings->setTorrentsParams(torrents);
    QVERIFY(m_settings->write());

    QSettings file(path(), QSettings::IniFormat);
    file.beginGroup("torrents_settings");
    // Removed entries are deleted from the file and the injected name adds no second key. The
    // remaining key list is exactly save_path plus the one entry left.
    QCOMPARE(file.childKeys(), (QStringList{"save_path", "z41zC3zA9.torrent"}));
    QCOMPARE(file.value("save_path").toString(), m_dir->path());
}

void TestApplicationSettings::roundTrip()
{
    // Reads the missing file first; a write without a prior read fails, as notRead shows.
    QVERIFY(m_settings->read(path()));
    ApplicationSettings::GeneralParams general;
    // A local time with milliseconds, so the later comparison needs both the zone and the 250 ms
    // to survive writing.
    general.lastUpdate = QDateTime(QDate(2025, 6, 30), QTime(21, 0, 5, 250));
    general.updateMode = 1;
    general.launchAtStartup = false;
    general.useBuiltinClient = true;
    m_settings->setGeneralParams(general);
    m_settings->setConnectionParams({3, 7});
    m_settings->setClientParams({3, true});
    ApplicationSettings::TorrentsParams torrents;
    torrents.savePath = m_dir->path();
    // Non-ASCII letters and a comma in the value must come back as the same single string, not as
    // a list.
    torrents.torrentSavePaths.insert("Myz20File.torrent", QString::fromUtf8("/data/Загрузки, 2"));
    m_settings->setTorrentsParams(torrents);
    m_settings->setStatisticsParams({false});
    m_settings->setMiscParams({false, true, false});
    // The handler flag plus the magnet and torrent-file handlers recorded before it, in that
    // order.
    m_settings->setDesktopParams({true, "other-client.desktop", "org.example.Torrents.desktop"});
    QVERIFY(m_settings->write());
    QVERIFY(!m_settings->errorOccurred());

    ApplicationSettings reader;
    QVERIFY(reader.read(path()));
    QVERIFY(!QFile::exists(path() + ".damaged"));
    QCOMPARE(reader.generalParams().lastUpdate, general.lastUpdate);
    QCOMPARE(reader.generalParams().updateMode, 1);
    QVERIFY(!reader.generalParams().launchAtStartup);
    QVERIFY(reader.generalParams().useBuiltinClient);
    QCOMPARE(reader.connectionParams().serverSelection, 3);
    QCOMPARE(reader.connectionParams().serverRow, 7);
    QCOMPARE(reader.clientParams().selectedClient, 3);
    QVERIFY(reader.clientParams().wizardCompleted);
    QCOMPARE(reader.torrentsParams().savePath, m_dir->path());
    QCOMPARE(reader.torrentsParams().torrentSavePaths, torrents.torrentSavePaths);
    QVERIFY(!reader.statisticsParams().statisticsEnabled);
    QVERIFY(!reader.miscParams().firstRun && reader.miscParams().closeDialogAlwaysAsk);
    QVERIFY(reader.desktopParams().defaultTorrentHandler);
    QCOMPARE(reader.desktopParams().previousMagnetHandler, QStringLiteral("other-client.desktop"));
    QCOMPARE(reader.desktopParams().previousTorrentFileHandler, QStringLiteral("org.example.Torrents.desktop"));

    // Reading anew drops what was set in memory only.
    reader.setConnectionParams({0, 99});
    QVERIFY(reader.read(path()));
    QCOMPARE(reader.connectionParams().serverRow, 7);
}

void TestApplicationSettings::writeFailure()
{
    QVERIFY(writeFile(m_dir->filePath("plainfile"), "x"));
    const QString unreachable = m_dir->filePath("plainfile/app.conf");
    // The parent folder is a plain file, so the settings file can never be created there.
    QVERIFY(m_settings->read(unreachable)); // reading never fails ...
    QVERIFY(m_settings->errorOccurred());   // ... but says the file could not be made
    QVERIFY(!m_settings->write());
    // The exact message that callers display.
    QCOMPARE(m_settings->errorString(), QString("Unable to write application settings file"));

    // Once the way is clear, the next write succeeds and says so.
    QVERIFY(QFile::remove(m_dir->filePath("plainfile")));
    // The same path now names a folder, so the file inside it can be created.
    QVERIFY(QDir().mkpath(m_dir->filePath("plainfile")));
    m_settings->setConnectionParams({1, 2});
    // Writing still targets the path given to the failed read, and a success clears the earlier
    // error.
    QVERIFY(m_settings->write());
    QVERIFY(!m_settings->errorOccurred());
    ApplicationSettings reader;
    QVERIFY(reader.read(unreachable));
    QCOMPARE(reader.connectionParams().serverRow, 2);
}

void TestApplicationSettings::notRead()
{
    // Only write() is called, on the object init left unread.
    QVERIFY(!m_settings->write());
    QCOMPARE(m_settings->errorString(), QString("Application settings file is not open"));
}

void TestApplicationSettings::deliveredTemplate()
{
    // CORVALIS_TESTS_DIR comes from the build; this is the template file shipped with the program.
    const QString delivered = QStringLiteral(CORVALIS_TESTS_DIR "/../resources/config/app.conf");
    const QByteArray content = readFile(delivered);
    QVERIFY(!content.isEmpty());
    QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->read(path()));
    QVERIFY(!QFile::exists(path() + ".damaged"));
    QVERIFY(m_settings->resetKeys().isEmpty());
    // The shipped template must already be complete and valid, or reading it would change or copy
    // it.
    QCOMPARE(readFile(path()), content); // read as it is, not rebuilt
    // The defaults, start at login off included: the file and the program agree.
    QVERIFY(holdsDefaults(*m_settings));
}

QTEST_GUILESS_MAIN(TestApplicationSettings)
#include "tst_applicationsettings.moc"
