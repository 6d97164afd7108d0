/*
 * Checks the settings store that keeps each torrent client's config type and first-run flag in an
 * INI file with one section per client. The section helper builds file text, and the state helper
 * turns a settings object into a list of ints that each case compares. init and cleanup give every
 * case its own temporary folder and settings object, so each case starts with a settings object
 * that has read nothing. The cases cover which contents read, where reading stops on a bad
 * section, the file created when it is missing, partial and failed writes, and how the error flags
 * print.
 */
#include "core/torrentsettings.h"

#include "support/files.h"

#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using Core::TorrentSettings;
using namespace Torrent::Client;

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// A null key value leaves its line out, which is how rows build sections missing a key; each
// section ends with a blank line.
QByteArray section(const QByteArray& name, const QByteArray& configType, const QByteArray& firstRun)
{
    QByteArray out = "[" + name + "]\n";
    if (!configType.isNull())
        out += "config_type=" + configType + "\n";
    if (!firstRun.isNull())
        out += "first_run=" + firstRun + "\n";
    return out + "\n";
}

// config type and first run of the given clients, by default the three that the file has
// always listed
QList<int> state(const TorrentSettings& settings,
                 const QList<ClientType>& types = {UTorrentClient, BitTorrentClient, VuzeClient})
{
    // Two ints per client, its config type and then its first-run flag as 0 or 1, so the three
    // default clients give six ints.
    QList<int> out;
    for (const ClientType type : types)
        out << settings.clientParams(type).configType << int(settings.clientParams(type).firstRun);
    return out;
}

QString debugForm(TorrentSettings::ConfigErrors errors)
{
    // QDebug writes into the string; nospace keeps the flags in exactly the form they print.
    QString text;
    QDebug(&text).nospace() << errors;
    return text;
}

} // namespace

class TestTorrentSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void singleton();
    void read_data();
    void read();
    void laterClients_data();
    void laterClients();
    void missingFileCreated();
    void missingFileUncreatable();
    void writeRoundTrip();
    void writeStopsAtUndefinedClient();
    void writeFailure();
    void errorsString_data();
    void errorsString();
    void deliveredTemplate();

private:
    // Every case uses this one file name inside its own temporary folder.
    QString path() const { return m_dir->filePath("clients.conf"); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TorrentSettings> m_settings;
};

void TestTorrentSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = std::make_unique<TorrentSettings>();
}

void TestTorrentSettings::cleanup()
{
    // The settings object goes before the folder its file lives in.
    m_settings.reset();
    m_dir.reset();
}

void TestTorrentSettings::singleton()
{
    // instance() gives the same object until freeInstance; a fresh one reads all zeros, the
    // undefined config type and no first run.
    TorrentSettings* first = TorrentSettings::instance();
    QCOMPARE(TorrentSettings::instance(), first);
    QCOMPARE(state(*first), (QList<int>{0, 0, 0, 0, 0, 0}));
    QCOMPARE(first->clientParams(UndefinedClient).configType, UndefinedConfig);
    QVERIFY(!first->clientParams(UndefinedClient).firstRun);
    QCOMPARE(first->occurredErrors(), TorrentSettings::ConfigErrors());
    first->setClientParams(VuzeClient, {PrivacyConfig, true});
    // Freeing discards the change made to VuzeClient, so the next instance is back at zeros; the
    // last call leaves no instance behind for later cases.
    TorrentSettings::freeInstance();
    QCOMPARE(state(*TorrentSettings::instance()), (QList<int>{0, 0, 0, 0, 0, 0}));
    TorrentSettings::freeInstance();
}

void TestTorrentSettings::read_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("expected");

    // "user" reads as 1, "privacy" as 2, "true" as 1 and "false" as 0, so the first row gives 1,1
    // then 2,0 then 2,1.
    const QByteArray ut = section("utorrent", "user", "true");
    const QByteArray bt = section("bittorrent", "privacy", "false");
    QTest::newRow("all read") << ut + bt + section("vuze", "privacy", "true") << true << QList<int>{1, 1, 2, 0, 2, 1};
    // Clients are read in their own order, not the file's: the vuze section written first still
    // fills the last two places.
    QTest::newRow("sections in any order") << section("vuze", "user", "false") + bt + ut << true
                                           << QList<int>{1, 1, 2, 0, 1, 0};
    // Reading stops at the first client that fails: earlier ones keep what they read, and the
    // failing one and all after it stay at 0, so in the next two rows a valid section after the
    // bad one is not taken.
    QTest::newRow("vuze config_type=default") << ut + bt + section("vuze", "default", "true") << false
                                              << QList<int>{1, 1, 2, 0, 0, 0};
    QTest::newRow("bittorrent without first_run") << ut + section("bittorrent", "user", QByteArray())
                                                         + section("vuze", "user", "true")
                                                  << false << QList<int>{1, 1, 0, 0, 0, 0};
    QTest::newRow("utorrent without config_type") << section("utorrent", QByteArray(), "true") + bt << false
                                                  << QList<int>{0, 0, 0, 0, 0, 0};
    // Section names and values are matched case-sensitively; a comma-separated value, which
    // QSettings reads as a list, is rejected too.
    QTest::newRow("value case matters") << section("utorrent", "User", "true") << false
                                        << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("section case matters") << section("uTorrent", "user", "true") << false
                                          << QList<int>{0, 0, 0, 0, 0, 0};
    QTest::newRow("list value") << section("utorrent", "user, privacy", "true") << false
                                << QList<int>{0, 0, 0, 0, 0, 0};
    // A missing section fails the read just like a malformed one.
    QTest::newRow("vuze missing") << ut + bt << false << QList<int>{1, 1, 2, 0, 0, 0};
    QTest::newRow("empty file") << QByteArray("") << false << QList<int>{0, 0, 0, 0, 0, 0};
    // The explicit length of 32 keeps the bytes after the first NUL, which a plain literal would
    // cut off.
    QTest::newRow("binary bytes") << QByteArray("\x00\xff[utorrent]\x00\nconfig_type=\x80user\x00", 32) << false
                                  << QList<int>{0, 0, 0, 0, 0, 0};
    // A value 2 << 20 = 2097152 bytes long is rejected like any other unknown value.
    QTest::newRow("huge value") << section("utorrent", QByteArray(2 << 20, 'u'), "true") << false
                                << QList<int>{0, 0, 0, 0, 0, 0};
    // Lines outside any section or without a key are skipped; vuze's first_run "no" reads as true.
    QTest::newRow("garbage lines between sections")
        << "nonsense\n" + ut + "===\n;comment\n" + bt + "[\n" + section("vuze", "user", "no") << true
        << QList<int>{1, 1, 2, 0, 1, 1}; // any text but "false" and "0" is true, as the settings class has it
}

void TestTorrentSettings::read()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QList<int>, expected);
    QVERIFY(writeFile(path(), content));
    QCOMPARE(m_settings->read(path()), ok);
    QCOMPARE(state(*m_settings), expected);
    // A failed read sets ReadError alone, a successful one no flag.
    QCOMPARE(m_settings->occurredErrors(), ok ? TorrentSettings::ConfigErrors() : TorrentSettings::ReadError);
    QCOMPARE(readFile(path()), content); // reading writes nothing

    // Reading another file starts afresh: no values or errors carried over.
    const QString other = m_dir->filePath("other.conf");
    // This second file is fully valid and sets privacy throughout, so any value or flag left over
    // from the first read would show.
    QVERIFY(writeFile(other, section("utorrent", "privacy", "true") + section("bittorrent", "privacy", "true")
                                 + section("vuze", "privacy", "true")));
    QVERIFY(m_settings->read(other));
    QCOMPARE(state(*m_settings), (QList<int>{2, 1, 2, 1, 2, 1}));
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::ConfigErrors());
}

void TestTorrentSettings::laterClients_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("expected"); // qBittorrent and Deluge

    // The three sections that predate qBittorrent and Deluge.
    const QByteArray first = section("utorrent", "user", "true") + section("bittorrent", "user", "true")
        + section("vuze", "user", "true");
    // Written before qBittorrent and Deluge were known: their own settings are in place.
    QTest::newRow("file of an older version") << first << true << QList<int>{1, 1, 1, 1};
    // A qbittorrent section present takes effect (privacy, false gives 2, 0) while the absent
    // deluge keeps user and first run, 1 and 1.
    QTest::newRow("qbittorrent privacy") << first + section("qbittorrent", "privacy", "false") << true
                                         << QList<int>{2, 0, 1, 1};
    // A bad later section still fails the read: qbittorrent keeps its 1,1 and deluge drops to 0,0.
    QTest::newRow("deluge config_type=default") << first + section("deluge", "default", "true") << false
                                                << QList<int>{1, 1, 0, 0};
    // A failing qbittorrent also leaves deluge, read after it, at 0,0.
    QTest::newRow("qbittorrent without first_run") << first + section("qbittorrent", "user", QByteArray()) << false
                                                   << QList<int>{0, 0, 0, 0};
}

void TestTorrentSettings::laterClients()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QList<int>, expected);
    QVERIFY(writeFile(path(), content));
    QCOMPARE(m_settings->read(path()), ok);
    QCOMPARE(state(*m_settings, {QBittorrentClient, DelugeClient}), expected);
    QCOMPARE(readFile(path()), content);
}

void TestTorrentSettings::missingFileCreated()
{
    // Reading a file that does not exist creates it and succeeds, with user and first run for all
    // five clients: ClientTypeArray gives ten ints.
    QVERIFY(m_settings->read(path()));
    QCOMPARE(state(*m_settings, ClientTypeArray), (QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::ConfigErrors());
    QSettings file(path(), QSettings::IniFormat);
    // QSettings lists the groups alphabetically; each must hold config_type=user and
    // first_run=true.
    QCOMPARE(file.childGroups(), (QStringList{"bittorrent", "deluge", "qbittorrent", "utorrent", "vuze"}));
    for (const QString& name : file.childGroups()) {
        QCOMPARE(file.value(name + "/config_type").toString(), QString("user"));
        QCOMPARE(file.value(name + "/first_run").toString(), QString("true"));
    }
}

void TestTorrentSettings::missingFileUncreatable()
{
    // The path runs through a plain file, so the settings file cannot be created; this shows as
    // WriteError, not ReadError.
    QVERIFY(writeFile(m_dir->filePath("plainfile"), "x"));
    QVERIFY(!m_settings->read(m_dir->filePath("plainfile/clients.conf")));
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::WriteError);
}

void TestTorrentSettings::writeRoundTrip()
{
    QVERIFY(m_settings->read(path()));
    // Starting from the defaults of a created file, only utorrent and vuze change, so bittorrent
    // reads back as 1,1.
    m_settings->setClientParams(UTorrentClient, {PrivacyConfig, false});
    m_settings->setClientParams(VuzeClient, {PrivacyConfig, true});
    QVERIFY(m_settings->write());
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::ConfigErrors());

    TorrentSettings reader;
    QVERIFY(reader.read(path()));
    QCOMPARE(state(reader), (QList<int>{2, 0, 1, 1, 2, 1}));
}

void TestTorrentSettings::writeStopsAtUndefinedClient()
{
    QVERIFY(m_settings->read(path()));
    const QByteArray before = readFile(path());
    m_settings->setClientParams(UTorrentClient, {PrivacyConfig, false});
    // UndefinedConfig cannot be written, so write stops at bittorrent and returns false.
    m_settings->setClientParams(BitTorrentClient, {UndefinedConfig, false});
    m_settings->setClientParams(VuzeClient, {PrivacyConfig, false});
    QVERIFY(!m_settings->write());
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::WriteError);
    QCOMPARE(readFile(path()), before); // not flushed

    // The sections before the failing client are set, the later ones not.
    m_settings.reset();
    TorrentSettings reader;
    QVERIFY(reader.read(path()));
    // The reader runs only once the writer is destroyed and finds utorrent's 2,0, set before the
    // stop, while bittorrent and vuze remain 1,1.
    QCOMPARE(state(reader), (QList<int>{2, 0, 1, 1, 1, 1}));
}

void TestTorrentSettings::writeFailure()
{
    QVERIFY(!m_settings->write()); // nothing read yet
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::WriteError);

    // A new object drops the earlier WriteError before the file is read.
    m_settings = std::make_unique<TorrentSettings>();
    QVERIFY(writeFile(path(), section("utorrent", "user", "true") + section("bittorrent", "user", "true")
                                  + section("vuze", "user", "true")));
    QVERIFY(m_settings->read(path()));
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::ConfigErrors());
    // The folder disappears under the file: the flush fails and says so.
    const QString moved = m_dir->path() + "-moved";
    // The folder is renamed aside and a plain file put at its path, so the settings file's folder
    // is no longer a folder.
    QVERIFY(QFile::rename(m_dir->path(), moved));
    QVERIFY(writeFile(m_dir->path(), "now a plain file"));
    m_settings->setClientParams(VuzeClient, {PrivacyConfig, false});
    const bool written = m_settings->write();
    // The folder is restored before any check, so a failing check cannot leave it moved for the
    // next case.
    QFile::remove(m_dir->path());
    QFile::rename(moved, m_dir->path());
    QVERIFY(!written);
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::WriteError);

    // Once the way is clear, the next write succeeds and says so.
    QVERIFY(m_settings->write());
    QCOMPARE(m_settings->occurredErrors(), TorrentSettings::ConfigErrors());
    TorrentSettings reader;
    QVERIFY(reader.read(path()));
    // vuze carries the privacy, false set before the failed write, read back as 2, 0.
    QCOMPARE(state(reader), (QList<int>{1, 1, 1, 1, 2, 0}));
}

void TestTorrentSettings::errorsString_data()
{
    QTest::addColumn<bool>("failRead");
    QTest::addColumn<bool>("failWrite");
    QTest::addColumn<QString>("expected");

    // A read failure prints as 0x2, a write failure as 0x4, and both together as 0x2|0x4.
    QTest::newRow("none") << false << false << "QFlags()";
    QTest::newRow("read") << true << false << "QFlags(0x2)";
    QTest::newRow("write") << false << true << "QFlags(0x4)";
    QTest::newRow("both") << true << true << "QFlags(0x2|0x4)";
}

void TestTorrentSettings::errorsString()
{
    QFETCH(bool, failRead);
    QFETCH(bool, failWrite);
    QFETCH(QString, expected);
    // "broken" is no valid config type, so the read fails at utorrent; the other content has all
    // three sections valid.
    QVERIFY(writeFile(path(), failRead ? section("utorrent", "broken", "true")
                                       : section("utorrent", "user", "true") + section("bittorrent", "user", "true")
                                             + section("vuze", "user", "true")));
    QCOMPARE(m_settings->read(path()), !failRead);
    if (failWrite) {
        // Setting utorrent to UndefinedConfig makes the following write fail, adding WriteError to
        // any ReadError.
        m_settings->setClientParams(UTorrentClient, {UndefinedConfig, false});
        QVERIFY(!m_settings->write());
    }
    QCOMPARE(m_settings->errorsString(), expected);
    // The form the start-up log line has always shown, which is also what this Qt prints.
    QCOMPARE(debugForm(m_settings->occurredErrors()), expected);
}

void TestTorrentSettings::deliveredTemplate()
{
    // CORVALIS_TESTS_DIR is joined with the literal; the shipped template must read as user and
    // first run for the three original clients.
    const QString delivered = QStringLiteral(CORVALIS_TESTS_DIR "/../resources/config/clients.conf");
    const QByteArray content = readFile(delivered);
    QVERIFY(!content.isEmpty());
    QVERIFY(writeFile(path(), content));
    QVERIFY(m_settings->read(path()));
    QCOMPARE(state(*m_settings), (QList<int>{1, 1, 1, 1, 1, 1}));
}

QTEST_GUILESS_MAIN(TestTorrentSettings)
#include "tst_torrentsettings.moc"
