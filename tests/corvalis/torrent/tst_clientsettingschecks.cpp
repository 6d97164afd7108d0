// The checks of a running client's effective settings against the real programs of this
// platform (qbittorrent-nox and deluged, with deluge-console), started by their helpers on
// the privacy copy in a throw-away home: what the privacy copy says is what they report, and
// a setting changed behind the privacy copy's back is named. Their proxy is a dead port on the
// loopback and they listen there only: nothing leaves. Deluge's engine, which Deluge creates
// before it applies its settings, starts on the privacy settings, with the real libtorrent of
// Deluge's interpreter. Skipped, saying so, where a program is not installed.
#include "support/testenv.h"
#include "support/tunnelclientconfig.h"
#include "support/waits.h"
#include "torrent/client/clientconfig.h"
#include "torrent/client/clientcreator.h"
#include "torrent/client/clienthelper.h"
#include "torrent/client/clienttype.h"
#include "torrent/client/delugestartmodule.h"
#include "torrent/client/settingscheck.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using namespace Torrent::Client;

namespace {

constexpr int CheckWithinMs = 90000;

struct Client
{
    const char* program;
    const char* settingsFile; // inside the configuration folder
    QByteArray ownSettings;
};

Client client(int type)
{
    if (type == QBittorrentClient)
        return {"qbittorrent-nox", "qBittorrent/qBittorrent.conf", "[BitTorrent]\nSession\\Port=46881\n"};
    return {"deluged", "deluge/core.conf",
            "{\"file\": 1, \"format\": 1}{\"daemon_port\": 58846, \"listen_ports\": [46881, 46881], "
            "\"random_port\": false, \"proxy\": {\"type\": 0}}"};
}

} // namespace

class TestClientSettingsChecks : public QObject
{
    Q_OBJECT

private slots:
    void runningClient_data();
    void runningClient();
    void delugeEngineStartsPrivate();
};

void TestClientSettingsChecks::runningClient_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("changedFrom");   // a text of the privacy copy changed behind its back
    QTest::addColumn<QByteArray>("changedTo");
    QTest::addColumn<QString>("unsafeSetting");   // empty: verified
    QTest::newRow("qBittorrent as written") << int(QBittorrentClient) << QByteArray() << QByteArray() << QString();
    QTest::newRow("qBittorrent with DHT on") << int(QBittorrentClient) << QByteArray("Session\\DHTEnabled=false")
                                             << QByteArray("Session\\DHTEnabled=true") << QStringLiteral("dht");
    QTest::newRow("Deluge as written") << int(DelugeClient) << QByteArray() << QByteArray() << QString();
    QTest::newRow("Deluge bound to all interfaces") << int(DelugeClient) << QByteArray("\"outgoing_interface\": \"lo\"")
                                                    << QByteArray("\"outgoing_interface\": \"\"")
                                                    << QStringLiteral("outgoing_interface");
}

void TestClientSettingsChecks::runningClient()
{
    QFETCH(int, type);
    QFETCH(QByteArray, changedFrom);
    QFETCH(QByteArray, changedTo);
    QFETCH(QString, unsafeSetting);
    const Client described = client(type);
    for (const char* program : {described.program, type == DelugeClient ? "deluge-console" : described.program}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("CHECK SKIPPED: %1 is not installed (scripts/install-deps.sh installs it)")
                                 .arg(QString::fromLatin1(program))));
    }
    TestSupport::TempHome home;
    QVERIFY(home.isValid());
    const QString settings = home.configHome() + QLatin1Char('/') + QString::fromLatin1(described.settingsFile);
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(described.ownSettings) == described.ownSettings.size());
    file.close();

    const std::unique_ptr<ClientHelper> helper = ClientCreator::createClientHelper(type, home.path() + "/corvalis");
    QVERIFY2(helper->init(), qPrintable(helper->errorString()));
    QVERIFY2(helper->setConfig(UserConfig, PrivacyConfig), qPrintable(helper->errorString()));
    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    QVERIFY2(config->open(settings), qPrintable(config->errorString()));
    TestSupport::pointAtTunnel(*config, QStringLiteral("alice"), QStringLiteral("tunnel \"s3cret\", {1}"));
    QVERIFY2(config->write(true), qPrintable(config->errorString()));
    if (!changedFrom.isEmpty()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        QVERIFY(content.contains(changedFrom));
        content.replace(changedFrom, changedTo);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size());
        file.close();
    }

    QVERIFY2(helper->execClient(), qPrintable(helper->errorString()));
    const std::unique_ptr<SettingsCheck> check = config->createSettingsCheck();
    QVERIFY(check);
    SettingsCheck::Timing timing;
    timing.answerWithinMs = CheckWithinMs;
    check->setTiming(timing);
    QSignalSpy verified(check.get(), &SettingsCheck::verified);
    QSignalSpy unsafe(check.get(), &SettingsCheck::unsafe);
    QElapsedTimer took;
    took.start();
    check->start();
    QVERIFY(TestSupport::waitUntil([&] { return verified.count() + unsafe.count() > 0; }, CheckWithinMs + 5000));
    qInfo().noquote() << "the check answered after" << took.elapsed() << "ms";
    if (unsafeSetting.isEmpty()) {
        QVERIFY2(verified.count() == 1, qPrintable(unsafe.isEmpty() ? QString() : QStringLiteral("unsafe: \"%1\" %2")
                                                       .arg(unsafe.first().first().toString(), check->errorString())));
    } else {
        QCOMPARE(unsafe.count(), 1);
        QCOMPARE(unsafe.first().first().toString(), unsafeSetting);
    }
    helper->endOwnProcess();
}

// Deluge creates its engine before it applies core.conf: the engine's first settings, and a
// saved engine state of the user's that would switch discovery back on, meet the start module
// in the interpreter that runs deluged. Whatever else the state holds still loads, and the
// system's own start-up module still runs.
void TestClientSettingsChecks::delugeEngineStartsPrivate()
{
    const QString deluged = QStandardPaths::findExecutable(QStringLiteral("deluged"));
    if (deluged.isEmpty())
        QSKIP("CHECK SKIPPED: deluged is not installed (scripts/install-deps.sh installs it)");
    // Its interpreter, from its first line: "#!/usr/bin/python3".
    QFile script(deluged);
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QString interpreter = QString::fromLocal8Bit(script.readLine().mid(2).trimmed());
    QVERIFY(interpreter.startsWith(QLatin1Char('/')));

    TestSupport::TempHome home;
    QVERIFY(home.isValid());
    const QString ours = home.path() + QStringLiteral("/start");
    QString error;
    QVERIFY2(DelugeStartModule::install(ours, &error), qPrintable(error));
    const QString system = home.path() + QStringLiteral("/system");
    QVERIFY(QDir().mkpath(system));
    QFile systemModule(system + QStringLiteral("/sitecustomize.py"));
    QVERIFY(systemModule.open(QIODevice::WriteOnly));
    systemModule.write("import builtins\nbuiltins.SYSTEM_MODULE_RAN = True\n");
    systemModule.close();

    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONPATH"), ours + QLatin1Char(':') + system);
    python.setProcessEnvironment(environment);
    // As Deluge does it; then a saved state that asks for discovery and another proxy.
    python.start(interpreter, {QStringLiteral("-c"), QStringLiteral(R"PY(
import builtins, json, libtorrent as lt
session = lt.session({'user_agent': 'Deluge/2.0.3'}, flags=0)
session.load_state({b'settings': {b'enable_dht': 1, b'enable_upnp': 1, b'enable_natpmp': 1, b'enable_lsd': 1,
                                  b'proxy_hostname': b'198.51.100.7', b'listen_interfaces': b'0.0.0.0:6881',
                                  b'connections_limit': 77}})
settings = session.get_settings()
names = ['enable_dht', 'enable_lsd', 'enable_upnp', 'enable_natpmp', 'enable_incoming_utp',
         'enable_outgoing_utp', 'listen_interfaces', 'outgoing_interfaces', 'proxy_type', 'proxy_hostname',
         'proxy_port', 'proxy_hostnames', 'proxy_peer_connections', 'proxy_tracker_connections',
         'anonymous_mode', 'user_agent', 'connections_limit']
report = {name: settings[name] for name in names}
report['system module'] = getattr(builtins, 'SYSTEM_MODULE_RAN', False)
print(json.dumps(report))
)PY")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonObject report = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QVERIFY2(!report.isEmpty(), python.readAllStandardError().constData());
    for (const char* off : {"enable_dht", "enable_lsd", "enable_upnp", "enable_natpmp", "enable_incoming_utp",
                            "enable_outgoing_utp"})
        QVERIFY2(report.value(QLatin1String(off)) == QJsonValue(false), off);
    for (const char* on : {"proxy_hostnames", "proxy_peer_connections", "proxy_tracker_connections", "anonymous_mode"})
        QVERIFY2(report.value(QLatin1String(on)) == QJsonValue(true), on);
    QCOMPARE(report.value("listen_interfaces").toString(), QStringLiteral("127.0.0.1:0"));
    QCOMPARE(report.value("outgoing_interfaces").toString(), QStringLiteral("lo"));
    QCOMPARE(report.value("proxy_type").toInt(), 2); // SOCKS5
    QCOMPARE(report.value("proxy_hostname").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(report.value("proxy_port").toInt(), 26268);
    QCOMPARE(report.value("user_agent").toString(), QStringLiteral("Deluge/2.0.3"));
    QCOMPARE(report.value("connections_limit").toInt(), 77);
    QCOMPARE(report.value("system module").toBool(), true);
}

QTEST_GUILESS_MAIN(TestClientSettingsChecks)
#include "tst_clientsettingschecks.moc"
