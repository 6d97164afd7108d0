// The connection model against the system's ping on loopback addresses, an address of a
// network namespace of the test's own where nothing answers, the system's resolver for
// "localhost", and lookups the test answers itself when it must decide their order or outcome.
// Settings live in a throw-away home.
#include "mvpcore/connectionmodel.h"

#include "core/applicationsettings.h"
#include "core/usersettings.h"
#include "sys/lagmeter.h"

#include "support/files.h"
#include "support/netnamespace.h"
#include "support/tempappsettings.h"
#include "support/vethlink.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

#include <unistd.h>

using Core::ApplicationSettings;
using Core::ServerTableModel;
using Core::UserSettings;
using MvpCore::ConnectionModel;

// Registers the record type with the meta-type system, so that the data table's column of servers
// can store it and QFETCH can read it back.
Q_DECLARE_METATYPE(UserSettings::Server)

namespace {

// The upper bound, in milliseconds, for real pings on loopback to fill in every lag. A row still
// at -1 after this long fails the wait.
const int pingWaitMs = 10000;

// Builds a record with only a C-locale name, the address parsed as a QUrl, and port 22. All other
// fields keep their defaults, so a test sets whatever else it checks.
UserSettings::Server server(const QString& name, const QString& address)
{
    UserSettings::Server record;
    // The C-locale entry serves as the neutral name: serverInfo shows it chosen when the asked
    // language has no entry of its own.
    record.names.insert(QLocale::C, name);
    record.address = QUrl(address);
    record.port = 22;
    return record;
}

// The lookups of one model, answered when and how the test says.
struct ScriptedLookups
{
    // One host the model asked to resolve, and the id handed back to the model for it. setServerIp
    // later matches an answer to the lookup by this id.
    struct Lookup
    {
        QString host;
        int id = 0;
    };
    QList<Lookup> asked;
    // Pre-incremented on each lookup, so the first lookup gets 7001 and the second 7002. This
    // keeps the ids apart from the row indices that meters use as their ids.
    int nextId = 7000;

    // A linear search that returns the id of the first lookup of this host, or -1 if the model
    // never asked for it.
    int idOf(const QString& host) const
    {
        for (const Lookup& lookup : asked) {
            if (lookup.host == host)
                return lookup.id;
        }
        return -1;
    }
};

// An answer carrying the given lookup id and a single address, in the shape setServerIp takes from
// the resolver.
QHostInfo found(int id, const QString& address)
{
    QHostInfo info(id);
    info.setAddresses({QHostAddress(address)});
    return info;
}

// A failed answer. Its error string is what the model appends after "; " in its warning, as
// failedLookupLeavesTheRowInaccessible expects.
QHostInfo notFound(int id)
{
    QHostInfo info(id);
    info.setError(QHostInfo::HostNotFound);
    info.setErrorString(QStringLiteral("Host not found"));
    return info;
}

// The text shown in the lag column. The tests expect "inaccessible" while lag is negative and
// "<lag>ms" once it is measured, e.g. "20ms" for a lag of 20.
QString lagText(const ConnectionModel& model, int row)
{
    ServerTableModel* table = model.serverTableModel();
    return table->data(table->index(row, ServerTableModel::LagColumn)).toString();
}

} // namespace

// Each test function gets its own settings home from init(). Models are built through probes(), so
// every lag meter they create lands in m_meters.
class TestConnectionModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serverInfo_data();
    void serverInfo();
    void serverSelectionFromInt_data();
    void serverSelectionFromInt();
    void initReadsTheSettingsAndMeasuresEveryServer();
    void literalAtOnceNamesAfterTheirLookupInAnyOrder();
    void failedLookupLeavesTheRowInaccessible();
    void refreshGivesEveryRowOneNewMeter();
    void secondInitStartsOver();
    void serverThatStaysKeepsItsLatency();
    void serverStatusOnlyWithoutTunnelForTheStoredRow_data();
    void serverStatusOnlyWithoutTunnelForTheStoredRow();
    void silentServerTurnsInaccessibleThoughRefreshesComeFaster();
    void loginItemStartsTheRunningExecutable();
    void loginItemThatCannotBeAddedIsReported();

private:
    void storeServers(const QList<UserSettings::Server>& servers);
    void storeGeneral(bool useTunnel, bool launchAtStartup, bool showTrayNotifications);
    void storeConnection(int selection, int row);
    // A model with the system's meters and resolver, unless the test brings its own.
    ConnectionModel::Probes probes(ScriptedLookups* lookups = nullptr);
    QStringList autostartEntries() const;

    std::unique_ptr<TestSupport::TempAppSettings> m_settings;
    // QPointer turns null once a meter is deleted, which lets the tests count meters still alive
    // after deferred deletes. init() clears the list.
    QList<QPointer<Sys::LagMeter>> m_meters; // every meter a model made, in order
};

void TestConnectionModel::init()
{
    // A fresh temporary home for each test function, so files stored by one test never reach the
    // next.
    m_settings = std::make_unique<TestSupport::TempAppSettings>();
    QVERIFY(m_settings->isValid());
    m_meters.clear();
    // The defaults are tunnel on, no login item and tray notifications on. A test that needs other
    // values calls storeGeneral again before building its model.
    storeGeneral(true, false, true);
}

void TestConnectionModel::cleanup()
{
    // The UserSettings instance may still be open on a file inside this home, so it is released
    // before the home is removed.
    UserSettings::freeInstance();
    m_settings.reset();
}

void TestConnectionModel::storeServers(const QList<UserSettings::Server>& servers)
{
    // The user settings file lives directly in the temporary home.
    const QString path = m_settings->home().path() + "/user.conf";
    {
        // The writer is scoped, so it has finished and is gone before the instance below reads the
        // same file.
        UserSettings writer;
        writer.open(path);
        writer.setServerList(servers);
        // The service and account are written alongside the servers. The account's login and
        // password then show up in every table row (see table->at(2).login).
        writer.setService({QUrl("ftp://127.0.0.1"), QUrl("https://127.0.0.1:8443")});
        writer.setAccount({"ssh-user", "ssh-pässword", "account", "digest", QString()});
        QVERIFY(writer.write());
    }
    // The program reads the file back; so do the tests.
    UserSettings::freeInstance();
    QVERIFY(UserSettings::instance()->open(path));
    QVERIFY2(UserSettings::instance()->read(), qPrintable(UserSettings::instance()->errorString()));
}

void TestConnectionModel::storeGeneral(bool useTunnel, bool launchAtStartup,
                                       bool showTrayNotifications)
{
    ApplicationSettings* settings = ApplicationSettings::instance();
    // The stored parameters are read first and only three fields are changed, so every other
    // general setting keeps its value.
    ApplicationSettings::GeneralParams general = settings->generalParams();
    general.useTunnel = useTunnel;
    general.launchAtStartup = launchAtStartup;
    general.showTrayNotifications = showTrayNotifications;
    settings->setGeneralParams(general);
    // The values are written to disk as well as set on the instance; a failed write fails the
    // test.
    QVERIFY(settings->write());
}

void TestConnectionModel::storeConnection(int selection, int row)
{
    // Both values are stored as plain ints. The selection is read back through
    // serverSelectionFromInt, so 3 means AskAtStartup and 1 means Manual.
    ApplicationSettings::instance()->setConnectionParams({selection, row});
    QVERIFY(ApplicationSettings::instance()->write());
}

ConnectionModel::Probes TestConnectionModel::probes(ScriptedLookups* lookups)
{
    // The system probes are the starting point. Only meter creation is always replaced, so each
    // meter is recorded in creation order, while the resolver stays the system's unless lookups
    // are scripted.
    ConnectionModel::Probes probes = ConnectionModel::Probes::system();
    probes.createLagMeter = [this] {
        auto* meter = new Sys::LagMeter;
        m_meters << meter;
        return meter;
    };
    if (lookups) {
        // A scripted lookup records the host and returns a new id, and no answer ever arrives on
        // its own. The test answers by calling setServerIp with found() or notFound() for that id.
        // The model pointer is unused.
        probes.lookupHost = [lookups](const QString& host, ConnectionModel*) {
            lookups->asked << ScriptedLookups::Lookup{host, ++lookups->nextId};
            return lookups->nextId;
        };
    }
    return probes;
}

QStringList TestConnectionModel::autostartEntries() const
{
    // Only files count, so a plain file named "autostart" (as in the last test) leaves no folder
    // to list.
    return QDir(m_settings->home().configHome() + "/autostart").entryList(QDir::Files);
}

void TestConnectionModel::serverInfo_data()
{
    QTest::addColumn<UserSettings::Server>("server");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("name");

    // Records both a neutral name and a German one, for the fallback rows below.
    UserSettings::Server both = server("Amsterdam", "127.0.0.2");
    both.names.insert(QLocale::German, "Amsterdam (Niederlande)");
    UserSettings::Server unnamed = server(QString(), "127.0.0.2");
    // server() inserted an empty C-locale name; clearing removes even that, so the record has no
    // names at all.
    unnamed.names.clear();

    QTest::newRow("name in the language") << both << int(QLocale::German) << "Amsterdam (Niederlande)";
    QTest::newRow("neutral name otherwise") << both << int(QLocale::Russian) << "Amsterdam";
    QTest::newRow("no name at all") << unnamed << int(QLocale::German) << "";
}

void TestConnectionModel::serverInfo()
{
    QFETCH(UserSettings::Server, server);
    QFETCH(int, language);
    QFETCH(QString, name);
    // These fields go beyond server()'s defaults, so each one can be checked as carried into the
    // ServerInfo.
    server.port = 2222;
    server.proxyPort = 1081;
    server.maxSessions = 3;
    server.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJ1rZOqs6qOSG3U6uXL4UZmI4mXUGwzq6F6j9oRvQ9Yd");
    server.exitAddress = QStringLiteral("198.19.11.2");
    const UserSettings::Account account{"ssh-user", "ssh-pässword", "account", "digest", "key"};

    const ServerTableModel::ServerInfo info =
        ConnectionModel::serverInfo(server, account, QLocale::Language(language));
    QCOMPARE(info.name, name);
    // -1 means not yet measured, which the table shows as "inaccessible".
    QCOMPARE(info.lag, -1);
    QCOMPARE(info.host, QString("127.0.0.2"));
    QCOMPARE(info.port, 2222);
    QCOMPARE(info.proxyPort, 1081);
    QCOMPARE(info.maxSessions, 3);
    QCOMPARE(info.login, QString("ssh-user"));
    QCOMPARE(info.password, QString("ssh-pässword"));
    // What the tunnel's host-key policy and the exposure check need.
    QCOMPARE(info.hostKey, server.hostKey);
    QCOMPARE(info.exitAddress, server.exitAddress);
    // ServerInfo leaves the address empty. A row gets its address only from a literal or a
    // finished lookup.
    QVERIFY(info.address.isNull()); // resolved later
}

void TestConnectionModel::serverSelectionFromInt_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("selection");
    // Only 1 (Manual) and 3 (AskAtStartup) select a non-default mode. 0, 2 and out-of-range values
    // such as -1 and 4 all fall back to Automatic.
    QTest::newRow("0") << 0 << int(ConnectionModel::Automatic);
    QTest::newRow("1") << 1 << int(ConnectionModel::Manual);
    QTest::newRow("2") << 2 << int(ConnectionModel::Automatic);
    QTest::newRow("3") << 3 << int(ConnectionModel::AskAtStartup);
    QTest::newRow("-1") << -1 << int(ConnectionModel::Automatic);
    QTest::newRow("4") << 4 << int(ConnectionModel::Automatic);
}

void TestConnectionModel::serverSelectionFromInt()
{
    QFETCH(int, stored);
    QFETCH(int, selection);
    QCOMPARE(int(ConnectionModel::serverSelectionFromInt(stored)), selection);
}

void TestConnectionModel::initReadsTheSettingsAndMeasuresEveryServer()
{
    // Stores AskAtStartup with row 1, and turns tray notifications off, so the getters below can
    // be told apart from the defaults.
    storeConnection(3, 1);
    storeGeneral(true, false, false);
    storeServers({server("First", "127.0.0.2"), server("By name", "localhost"),
                  server("Third", "127.0.0.3")});

    // Without scripted lookups, "localhost" goes to the system resolver and every row gets a real
    // meter.
    ConnectionModel model(probes());
    model.init();
    QCOMPARE(model.serverSelection(), ConnectionModel::AskAtStartup);
    QCOMPARE(model.currentServerRow(), 1);
    QVERIFY(!model.launchAtStartup());
    QVERIFY(!model.showTrayNotifications());

    ServerTableModel* table = model.serverTableModel();
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->at(0).name, QString("First"));
    QCOMPARE(table->at(1).host, QString("localhost"));
    QCOMPARE(table->at(2).login, QString("ssh-user"));
    // The row reads "inaccessible" before its first measurement ends.
    QCOMPARE(lagText(model, 0), QString("inaccessible")); // until measured

    // "localhost" is answered from the hosts file: no query leaves the machine.
    QVERIFY(TestSupport::waitUntil(
        [&] { return table->at(0).lag >= 0 && table->at(1).lag >= 0 && table->at(2).lag >= 0; },
        pingWaitMs));
    QVERIFY(table->at(1).address.isLoopback());
    QCOMPARE(table->at(2).address, QHostAddress("127.0.0.3"));
    // Shows the format: a lag of, say, 3 reads "3ms".
    QCOMPARE(lagText(model, 2), QString("%1ms").arg(table->at(2).lag));
}

void TestConnectionModel::literalAtOnceNamesAfterTheirLookupInAnyOrder()
{
    storeServers({server("Named first", "first.test"), server("Literal", "127.0.0.2"),
                  server("Named second", "second.test")});
    ScriptedLookups lookups;
    ConnectionModel model(probes(&lookups));
    model.init();

    // The literal is measured at once; the names wait for their lookups.
    QCOMPARE(m_meters.size(), 1);
    QCOMPARE(m_meters.at(0)->id(), 1);
    QCOMPARE(m_meters.at(0)->address(), QString("127.0.0.2"));
    // One lookup is asked for each named row; the literal needs none.
    QCOMPARE(lookups.asked.size(), 2);
    // The count stays pending until every row has a measurement or has failed to resolve.
    QVERIFY(model.hasPendingMeasurements());

    // The second lookup ends first.
    model.setServerIp(found(lookups.idOf("second.test"), "127.0.0.4"));
    model.setServerIp(found(lookups.idOf("first.test"), "127.0.0.3"));
    ServerTableModel* table = model.serverTableModel();
    QCOMPARE(table->at(0).address, QHostAddress("127.0.0.3"));
    QCOMPARE(table->at(2).address, QHostAddress("127.0.0.4"));
    // Meter ids follow the rows: 2 for second.test, then 0 for first.test, in the order the
    // answers came.
    QCOMPARE(m_meters.size(), 3);
    QCOMPARE(m_meters.at(1)->id(), 2);
    QCOMPARE(m_meters.at(1)->address(), QString("127.0.0.4"));
    QCOMPARE(m_meters.at(2)->id(), 0);
    QCOMPARE(m_meters.at(2)->address(), QString("127.0.0.3"));
    QVERIFY(TestSupport::waitUntil(
        [&] { return table->at(0).lag >= 0 && table->at(1).lag >= 0 && table->at(2).lag >= 0; },
        pingWaitMs));
    QVERIFY(!model.hasPendingMeasurements());

    // A result that comes twice, or for no lookup of this model, changes nothing.
    model.setServerIp(found(lookups.idOf("first.test"), "127.0.0.9"));
    // No lookup of this model ever had id 12345, since the scripted ids start at 7001.
    model.setServerIp(found(12345, "127.0.0.9"));
    QCOMPARE(table->at(0).address, QHostAddress("127.0.0.3"));
    QCOMPARE(m_meters.size(), 3);
}

void TestConnectionModel::failedLookupLeavesTheRowInaccessible()
{
    storeServers({server("Unknown", "unknown.test"), server("Empty answer", "empty.test")});
    ScriptedLookups lookups;
    ConnectionModel model(probes(&lookups));
    model.init();
    // The warning text is "Unable to resolve the server <host>; <error string>".
    QTest::ignoreMessage(QtWarningMsg, "Unable to resolve the server unknown.test; Host not found");
    model.setServerIp(notFound(lookups.idOf("unknown.test")));
    // Still pending, because empty.test has no answer yet.
    QVERIFY(model.hasPendingMeasurements());
    QTest::ignoreMessage(QtWarningMsg, "Unable to resolve the server empty.test; no address found");
    // An answer with no error and no addresses is treated as a failure as well, with "no address
    // found" in place of the error string.
    model.setServerIp(QHostInfo(lookups.idOf("empty.test")));

    QVERIFY(model.serverTableModel()->at(0).address.isNull());
    QCOMPARE(lagText(model, 0), QString("inaccessible"));
    QCOMPARE(lagText(model, 1), QString("inaccessible"));
    // No meter is created for a row without an address.
    QVERIFY(m_meters.isEmpty()); // nothing to ping
    // Rows that failed to resolve no longer count as pending.
    QVERIFY(!model.hasPendingMeasurements()); // both cannot be reached

    // A refresh still has no address to measure.
    model.refreshServers();
    // If refresh creates no meters at all, this loop checks nothing and the test still passes.
    for (const QPointer<Sys::LagMeter>& meter : m_meters)
        QVERIFY(meter->address().isEmpty());
    QCOMPARE(lagText(model, 0), QString("inaccessible"));
}

void TestConnectionModel::refreshGivesEveryRowOneNewMeter()
{
    storeServers({server("One", "127.0.0.2"), server("Two", "127.0.0.3")});
    ConnectionModel model(probes());
    model.init();
    ServerTableModel* table = model.serverTableModel();
    QVERIFY(TestSupport::waitUntil([&] { return table->at(0).lag >= 0 && table->at(1).lag >= 0; },
                                   pingWaitMs));
    // Exactly one meter per row after init().
    QCOMPARE(m_meters.size(), 2);

    // The rows show a latency the next measurement must overwrite.
    model.processLag(0, 4321);
    model.processLag(1, 4321);
    model.refreshServers();
    // A refresh adds one new meter per row, in row order, so their ids are 0 and 1.
    QCOMPARE(m_meters.size(), 4);
    QCOMPARE(m_meters.at(2)->id(), 0);
    QCOMPARE(m_meters.at(3)->id(), 1);
    // The old meters are deleted through deleteLater. Delivering the pending DeferredDelete events
    // runs those deletions now, so their QPointers read null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_meters.at(0).isNull());
    QVERIFY(m_meters.at(1).isNull());
    QVERIFY(TestSupport::waitUntil(
        [&] { return table->at(0).lag != 4321 && table->at(1).lag != 4321; }, pingWaitMs));
    QVERIFY(table->at(0).lag >= 0);
    QVERIFY(table->at(1).lag >= 0);

    // Row 2 does not exist with two rows: a warning is logged and no meter is created.
    QTest::ignoreMessage(QtWarningMsg, "ConnectionModel: no server at row 2");
    model.refreshServer(2);
    QCOMPARE(m_meters.size(), 4);
}

void TestConnectionModel::secondInitStartsOver()
{
    storeServers({server("Named", "named.test"), server("One", "127.0.0.2"),
                  server("Two", "127.0.0.3")});
    ScriptedLookups lookups;
    ConnectionModel model(probes(&lookups));
    model.init();
    // This lookup id is kept so its late answer can be delivered after the second init().
    const int oldLookup = lookups.idOf("named.test");

    storeServers({server("Only", "127.0.0.5")});
    // The second init() replaces every row with the newly stored list.
    model.init();
    ServerTableModel* table = model.serverTableModel();
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->at(0).name, QString("Only"));
    // The earlier lookup's answer belongs to no row any more.
    model.setServerIp(found(oldLookup, "127.0.0.9"));
    QCOMPARE(table->at(0).address, QHostAddress("127.0.0.5"));
    QVERIFY(TestSupport::waitUntil([&] { return table->at(0).lag >= 0; }, pingWaitMs));
    // After the deferred deletes, only the meter of the single current row is still alive; every
    // meter from the first init() is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int alive = 0;
    for (const QPointer<Sys::LagMeter>& meter : m_meters)
        alive += meter.isNull() ? 0 : 1;
    QCOMPARE(alive, 1);
}

// Signing in reads the list again: a server still in it shows its last latency at once (the
// choice of the fastest server need not wait for a new ping), a new one is measured first.
void TestConnectionModel::serverThatStaysKeepsItsLatency()
{
    storeServers({server("Stays", "127.0.0.2"), server("Goes", "127.0.0.3")});
    ConnectionModel model(probes());
    model.init();
    // Lags are set by hand, standing in for earlier measurements.
    model.processLag(0, 42);
    model.processLag(1, 43);

    storeServers({server("New", "127.0.0.4"), server("Stays", "127.0.0.2")});
    model.init();
    ServerTableModel* table = model.serverTableModel();
    // "New" sits at row 0 and starts unmeasured at -1. "Stays" moved to row 1 and keeps its 42.
    QCOMPARE(table->at(0).lag, -1);
    QCOMPARE(table->at(1).lag, 42);
    // Both rows are measured again, so the count stays pending until that finishes.
    QVERIFY(model.hasPendingMeasurements());
    // The fresh measurement replaces it.
    QVERIFY(TestSupport::waitUntil([&] { return table->at(1).lag != 42 && table->at(0).lag >= 0; }, pingWaitMs));
}

void TestConnectionModel::serverStatusOnlyWithoutTunnelForTheStoredRow_data()
{
    QTest::addColumn<bool>("useTunnel");
    QTest::addColumn<int>("storedRow");
    QTest::addColumn<QList<bool>>("reports");

    // The reports column lists the bool of each serverStatus emission. Only without the tunnel,
    // and with the stored row inside the table, is there one report, true once the row answers.
    QTest::newRow("no tunnel") << false << 1 << QList<bool>{true};
    QTest::newRow("tunnel") << true << 1 << QList<bool>{};
    QTest::newRow("no tunnel, stored row not in the table") << false << 5 << QList<bool>{};
}

void TestConnectionModel::serverStatusOnlyWithoutTunnelForTheStoredRow()
{
    QFETCH(bool, useTunnel);
    QFETCH(int, storedRow);
    QFETCH(QList<bool>, reports);
    storeGeneral(useTunnel, false, true);
    // Selection 1 is Manual; storedRow is the row whose status would be reported.
    storeConnection(1, storedRow);
    storeServers({server("One", "127.0.0.2"), server("Two", "127.0.0.3")});

    ConnectionModel model(probes());
    // The spy exists before init(), so an emission during init() is counted too.
    QSignalSpy status(&model, &ConnectionModel::serverStatus);
    model.init();
    ServerTableModel* table = model.serverTableModel();
    QVERIFY(TestSupport::waitUntil([&] { return table->at(0).lag >= 0 && table->at(1).lag >= 0; },
                                   pingWaitMs));
    QList<bool> reported;
    for (const QList<QVariant>& report : status)
        reported << report.first().toBool();
    QCOMPARE(reported, reports);
}

void TestConnectionModel::silentServerTurnsInaccessibleThoughRefreshesComeFaster()
{
    // Creating the namespace and the veth link needs root, so the test is skipped for other users.
    if (geteuid() != 0)
        QSKIP("a network namespace needs root");
    TestSupport::NetworkNamespace network;
    TestSupport::VethLink link;
    QVERIFY2(network.create(), qPrintable(network.errorString()));
    QVERIFY2(link.create(network), qPrintable(link.errorString()));
    // The probes go into the test's own namespace link, where nothing answers.
    QVERIFY(link.routesThrough(link.unusedAddress()));
    storeGeneral(false, false, true);
    // No tunnel, Manual, row 0: the status of this one row is reported.
    storeConnection(1, 0);
    storeServers({server("Gone", link.unusedAddress())});

    ConnectionModel model(probes());
    QSignalSpy status(&model, &ConnectionModel::serverStatus);
    model.init();
    // What an earlier measurement found while the server still answered.
    model.processLag(0, 20);
    QCOMPARE(lagText(model, 0), QString("20ms"));
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.takeFirst().first().toBool(), true);

    // The window refreshes more often than ping takes to give up on a silent server.
    QTimer refresh;
    connect(&refresh, &QTimer::timeout, &model, &ConnectionModel::refreshServers);
    connect(&model, &ConnectionModel::serverStatus, &refresh, &QTimer::stop);
    refresh.start(500);
    QVERIFY(model.hasPendingMeasurements());
    // takeFirst emptied the spy, so this waits up to 30 s for the single false report.
    QVERIFY(TestSupport::waitForCount(status, 1, 30000));
    QVERIFY(!model.hasPendingMeasurements());
    QCOMPARE(status.first().first().toBool(), false);
    QCOMPARE(lagText(model, 0), QString("inaccessible"));
    // The first meter this model made pinged the address where nothing answers.
    QCOMPARE(m_meters.first()->address(), link.unusedAddress());
}

void TestConnectionModel::loginItemStartsTheRunningExecutable()
{
    // The login item is enabled before init(), so init() creates the autostart entry.
    storeGeneral(true, true, true);
    storeServers({server("One", "127.0.0.2")});
    ConnectionModel model(probes());
    QSignalSpy errors(&model, &ConnectionModel::errorOccurred);
    model.init();
    QVERIFY(model.launchAtStartup());
    QCOMPARE(autostartEntries().size(), 1);

    // The entry starts this very program, not its folder, in the tray.
    const QString program = QCoreApplication::applicationFilePath();
    const QByteArray entry = TestSupport::readFile(m_settings->home().configHome() + "/autostart/"
                                                   + autostartEntries().first());
    // The Exec line quotes the absolute path of the running executable and passes --hidden, and no
    // other arguments.
    QVERIFY2(entry.contains("\nExec=\"" + program.toUtf8() + "\" --hidden\n"), entry.constData());
    QVERIFY(QFileInfo(program).isFile() && QFileInfo(program).isExecutable());
    QVERIFY(QFileInfo(program).isAbsolute());

    model.setLaunchAtStartup(true);
    // Enabling twice, and disabling twice, leaves one entry and then none, without errors.
    QCOMPARE(autostartEntries().size(), 1); // never a second entry
    model.setLaunchAtStartup(false);
    QVERIFY(!model.launchAtStartup());
    QVERIFY(autostartEntries().isEmpty());
    model.setLaunchAtStartup(false);
    QVERIFY(autostartEntries().isEmpty());
    QCOMPARE(errors.count(), 0);
}

void TestConnectionModel::loginItemThatCannotBeAddedIsReported()
{
    // A file where the autostart folder belongs: no entry can be written, not even by root.
    QVERIFY(QDir().mkpath(m_settings->home().configHome()));
    TestSupport::writeFile(m_settings->home().configHome() + "/autostart", "not a folder");
    ConnectionModel model(probes());
    QSignalSpy errors(&model, &ConnectionModel::errorOccurred);
    // Only the message's prefix is matched; the text after it may vary.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Unable to add Corvalis to the programs started at login"));
    model.setLaunchAtStartup(true);
    // The stored choice stays true even though the entry could not be written.
    QVERIFY(model.launchAtStartup()); // the choice stays; the next start tries again
    QCOMPARE(errors.count(), 1);
    // errorOccurred carries the same text as the warning's prefix.
    QCOMPARE(errors.first().first().toString(),
             QString("Unable to add Corvalis to the programs started at login"));
}

QTEST_GUILESS_MAIN(TestConnectionModel)
#include "tst_connectionmodel.moc"
