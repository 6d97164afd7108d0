#include "mvpcore/connectionmodel.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "sys/lagmeter.h"
#include "sys/startupprovider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QHash>
#include <QHostInfo>

namespace MvpCore {

using Core::ServerTableModel;

ConnectionModel::Probes ConnectionModel::Probes::system()
{
    Probes probes;
    probes.createLagMeter = [] { return new Sys::LagMeter; };
    probes.lookupHost = [](const QString& host, ConnectionModel* model) {
        return QHostInfo::lookupHost(host, model, &ConnectionModel::setServerIp);
    };
    // Absolute, with symbolic links resolved: what the desktop must start at login.
    probes.executablePath = QCoreApplication::applicationFilePath();
    return probes;
}

ConnectionModel::ConnectionModel(QObject* parent)
    : ConnectionModel(Probes::system(), parent)
{
}

ConnectionModel::ConnectionModel(Probes probes, QObject* parent)
    : QObject(parent)
    , m_probes(std::move(probes))
    , m_serverTable(new ServerTableModel(this))
{
}

// Lookups still running end without a receiver; the meters, children of this object, stop
// their ping when they go.
ConnectionModel::~ConnectionModel() = default;

void ConnectionModel::init()
{
    const Core::ApplicationSettings* appSettings = Core::ApplicationSettings::instance();
    const Core::ApplicationSettings::ConnectionParams connection = appSettings->connectionParams();
    m_serverSelection = serverSelectionFromInt(connection.serverSelection);
    m_currentServerRow = connection.serverRow;

    const Core::UserSettings* userSettings = Core::UserSettings::instance();
    const QLocale::Language language = QLocale::system().language();
    // A server that stays in the list keeps its latency until a fresh one arrives: signing in
    // reads the list again, and the choice of the fastest server need not wait for pings
    // that were answered a moment ago.
    QHash<QString, int> knownLags;
    for (int row = 0; row < m_serverTable->rowCount(); ++row) {
        const ServerTableModel::ServerInfo& known = m_serverTable->at(row);
        if (known.lag >= 0)
            knownLags.insert(known.host, known.lag);
    }
    QList<ServerTableModel::ServerInfo> servers;
    for (const Core::UserSettings::Server& server : userSettings->serverList()) {
        servers << serverInfo(server, userSettings->account(), language);
        servers.last().lag = knownLags.value(servers.last().host, -1);
    }

    dropMeasurements();
    m_serverTable->clear();
    m_serverTable->addServers(servers);
    resolveServerHosts();

    const Core::ApplicationSettings::GeneralParams general = appSettings->generalParams();
    setLaunchAtStartup(general.launchAtStartup);
    m_showTrayNotifications = general.showTrayNotifications;
}

ServerTableModel::ServerInfo ConnectionModel::serverInfo(const Core::UserSettings::Server& server,
                                                         const Core::UserSettings::Account& account,
                                                         QLocale::Language language)
{
    const QString name = server.names.contains(language) ? server.names.value(language)
                                                          : server.names.value(QLocale::C);
    ServerTableModel::ServerInfo info(name, -1, server.address.toString(), server.port, server.proxyPort,
                                      server.maxSessions, account.login, account.password);
    info.hostKey = server.hostKey;
    info.exitAddress = server.exitAddress;
    return info;
}

ConnectionModel::ServerSelection ConnectionModel::serverSelectionFromInt(int value)
{
    switch (value) {
    case Manual:
        return Manual;
    case AskAtStartup:
        return AskAtStartup;
    default:
        return Automatic;
    }
}

void ConnectionModel::resolveServerHosts()
{
    for (int row = 0; row < m_serverTable->rowCount(); ++row) {
        const QString host = m_serverTable->at(row).host;
        const QHostAddress literal(host);
        if (!literal.isNull()) {
            setRowAddress(row, literal);
            continue;
        }
        // A host the resolver would refuse anyway: no lookup, the row stays inaccessible.
        if (host.isEmpty())
            continue;
        m_pendingLookups.insert(m_probes.lookupHost(host, this), row);
    }
}

void ConnectionModel::setServerIp(const QHostInfo& info)
{
    const auto pending = m_pendingLookups.constFind(info.lookupId());
    if (pending == m_pendingLookups.constEnd())
        return;
    const int row = pending.value();
    m_pendingLookups.erase(pending);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        const QString reason = info.error() == QHostInfo::NoError ? QStringLiteral("no address found")
                                                                  : info.errorString();
        qWarning().noquote() << QStringLiteral("Unable to resolve the server %1; %2")
                                    .arg(m_serverTable->at(row).host, reason);
        announceIfSettled();
        return;
    }
    setRowAddress(row, info.addresses().first());
}

void ConnectionModel::setRowAddress(int row, const QHostAddress& address)
{
    ServerTableModel::ServerInfo server = m_serverTable->at(row);
    server.address = address;
    m_serverTable->setServer(server, row);
    refreshServer(row);
}

void ConnectionModel::refreshServer(int row)
{
    if (row < 0 || row >= m_serverTable->rowCount()) {
        qWarning() << "ConnectionModel: no server at row" << row;
        return;
    }
    // A server that does not answer keeps ping busy for up to a quarter of a minute, longer
    // than the refreshes come while the window is open; restarting it each time would keep
    // the last latency in the table for good. So the measurement in flight is left to report.
    if (m_measuring.contains(row))
        return;
    dropMeter(row);
    Sys::LagMeter* meter = m_probes.createLagMeter();
    meter->setParent(this);
    meter->setId(row);
    m_meters.insert(row, meter);
    connect(meter, &Sys::LagMeter::lagReceived, this, [this, meter](int msec) {
        m_measuring.remove(meter->id());
        processLag(meter->id(), msec);
        announceIfSettled();
    });
    const QHostAddress address = m_serverTable->at(row).address;
    if (address.isNull())
        return;
    m_measuring.insert(row);
    meter->ping(address.toString());
}

void ConnectionModel::refreshServers()
{
    for (int row = 0; row < m_serverTable->rowCount(); ++row)
        refreshServer(row);
}

void ConnectionModel::addFirewallException() {}

void ConnectionModel::processLag(int row, int msec)
{
    if (row < 0 || row >= m_serverTable->rowCount())
        return;
    ServerTableModel::ServerInfo server = m_serverTable->at(row);
    server.lag = msec;
    m_serverTable->setServer(server, row);

    const Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    if (!settings->generalParams().useTunnel && row == settings->connectionParams().serverRow)
        emit serverStatus(msec >= 0);
}

void ConnectionModel::announceIfSettled()
{
    if (!hasPendingMeasurements())
        emit measurementsSettled();
}

void ConnectionModel::dropMeasurements()
{
    m_pendingLookups.clear();
    const QList<int> rows = m_meters.keys();
    for (int row : rows)
        dropMeter(row);
    m_measuring.clear();
}

void ConnectionModel::dropMeter(int row)
{
    m_measuring.remove(row);
    Sys::LagMeter* meter = m_meters.take(row);
    if (!meter)
        return;
    meter->disconnect(this);
    // Later: the meter may be the one whose report led here.
    meter->deleteLater();
}

void ConnectionModel::setLaunchAtStartup(bool launch)
{
    m_launchAtStartup = launch;
    if (bringLoginItemInLine(launch))
        return;
    const QString appName = Core::Global().appName();
    const QString text = launch ? tr("Unable to add %1 to the programs started at login")
                                : tr("Unable to remove %1 from the programs started at login");
    qWarning().noquote() << text.arg(appName) << "; program:" << m_probes.executablePath;
    emit errorOccurred(text.arg(appName));
}

bool ConnectionModel::bringLoginItemInLine(bool launch)
{
    if (m_probes.executablePath.isEmpty())
        return false;
    Sys::StartupProvider provider(Core::Global().appName(), m_probes.executablePath);
    if (provider.isAppRegistered() == launch)
        return true;
    if (launch)
        provider.registerApp();
    else
        provider.removeApp();
    // Judged by the outcome: removing reports success also when a file stayed behind.
    return provider.isAppRegistered() == launch;
}

} // namespace MvpCore
