/*
 * Keeps a connection to one row of the server table and reports its progress as a ConnectionState.
 * Requests and asynchronous reports (tunnel sessions, proxy probe answers, login renewal,
 * measurements, client checks) are matched against m_await, the one answer the keeper waits for; a
 * report that does not match is ignored, and stopEverything resets it. An attempt sets the SSH
 * parameters, may first end a running client, then starts the tunnel or a direct proxy probe.
 * Failures schedule a retry and may fail over to another server. setState allows the built-in
 * engine only in the Protected phase.
 */
#include "mvpcore/connectionkeeper.h"

#include "core/applicationsettings.h"
#include "core/clock.h"
#include "core/clocktimer.h"
#include "core/global.h"
#include "core/servertablemodel.h"
#include "core/systemclock.h"
#include "core/usersettings.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/connectionmodel.h"
#include "mvpcore/hollowwayadapter.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/reconnectbackoff.h"
#include "mvpcore/serverranking.h"
#include "mvpcore/socksgreetingprobe.h"
#include "sys/localaddresses.h"
#include "sys/networkevents.h"
#include "sys/portholder.h"

#include <QDebug>
#include <QDir>
#include <QRandomGenerator>

namespace MvpCore {

using Core::ApplicationSettings;

namespace {

// Only used to name whatever holds the port when the tunnel reports its local port in use.
constexpr quint16 localProxyPort = 26268;

Core::ServerTableModel::ServerInfo serverAt(const ConnectionModel* servers, int row)
{
    return servers->serverTableModel()->at(row);
}

// What a caller left out is the program's own.
ConnectionKeeper::Probes withDefaults(ConnectionKeeper::Probes probes)
{
    // A missing clock falls back to the system clock, and a missing random source to the global
    // generator's double in [0, 1), so a caller can supply either one and leave out the other.
    if (!probes.clock)
        probes.clock = std::make_shared<Core::SystemClock>();
    if (!probes.random)
        probes.random = [] { return QRandomGenerator::global()->generateDouble(); };
    return probes;
}

} // namespace

ConnectionKeeper::Probes ConnectionKeeper::Probes::system()
{
    Probes probes;
    // Only system() adds network events; withDefaults never does, so probes built without them get
    // no early retry.
    probes.networkEvents = std::make_shared<Sys::NetworkEvents>();
    return withDefaults(std::move(probes));
}

ConnectionKeeper::ConnectionKeeper(MainModel* model, ConnectionModel* servers, Probes probes, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_servers(servers)
    , m_probes(withDefaults(std::move(probes)))
    , m_retryTimer(m_probes.clock->createTimer(this))
    , m_measurementTimer(m_probes.clock->createTimer(this))
    , m_proxyCheckTimer(m_probes.clock->createTimer(this))
    , m_proxyProbe(new SocksGreetingProbe(m_probes.clock.get(), this))
    , m_renewal(new TunnelLoginRenewal(m_probes.serviceApi, this))
{
    // Nothing of the built-in engine may leave the machine before the first protection.
    m_model->clientModel()->setEngineAllowed(false);

    connect(m_retryTimer, &Core::ClockTimer::timeout, this, &ConnectionKeeper::retryDue);
    // A measurement timeout counts only while the keeper is still waiting for measurements; it
    // then fails over without them.
    connect(m_measurementTimer, &Core::ClockTimer::timeout, this, [this] {
        if (m_await == Await::Measurement)
            failOver();
    });
    // A periodic check reuses the proxy probe; onProxyAnswer tells a check from an attempt by
    // m_await.
    connect(m_proxyCheckTimer, &Core::ClockTimer::timeout, this, [this] {
        m_await = Await::ProxyCheck;
        beginProxyAttempt();
    });
    connect(m_proxyProbe, &SocksGreetingProbe::finished, this, &ConnectionKeeper::onProxyAnswer);
    connect(m_renewal, &TunnelLoginRenewal::finished, this, &ConnectionKeeper::onRenewalFinished);
    connect(m_servers, &ConnectionModel::measurementsSettled, this, &ConnectionKeeper::onMeasurementsSettled);
    // Only the last model error is kept; beginAttempt clears it, and the stops after a failed
    // start pass it on as the detail.
    connect(m_model, &MainModel::errorOccurred, this, [this](const QString& error) { m_modelError = error; });
    connect(m_model, &MainModel::clientVerified, this, &ConnectionKeeper::onClientVerified);
    connect(m_model, &MainModel::clientEndedForStart, this, &ConnectionKeeper::onClientEndedForStart);
    connect(m_model, &MainModel::clientUnsafe, this, &ConnectionKeeper::onClientUnsafe);
    // A restart for another client or level ends this run: its stop is no loss.
    connect(m_model->clientModel(), &ClientModel::applicationRestarting, this, &ConnectionKeeper::shutDown);
    connect(m_model->clientModel(), &ClientModel::swarmAddressReported, this, &ConnectionKeeper::onSwarmAddress);

    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    connect(adapter, &HollowwayAdapter::sessionBegan, this, &ConnectionKeeper::onSessionBegan);
    connect(adapter, &HollowwayAdapter::started, this, &ConnectionKeeper::onTunnelConnected);
    connect(adapter, &HollowwayAdapter::sessionEnded, this, &ConnectionKeeper::onSessionEnded);
    connect(adapter, &HollowwayAdapter::startFailed, this, &ConnectionKeeper::onStartFailed);

    // Without network events, the retry timer alone brings the next attempt.
    if (const Sys::NetworkEvents* events = m_probes.networkEvents.get()) {
        connect(events, &Sys::NetworkEvents::networkReturned, this, &ConnectionKeeper::retryNow);
        connect(events, &Sys::NetworkEvents::resumed, this, &ConnectionKeeper::retryNow);
    }
}

ConnectionKeeper::~ConnectionKeeper()
{
    // Does nothing if shutDown already ran; otherwise everything stops once, the proxy included.
    shutDown();
}

bool ConnectionKeeper::useTunnel() const
{
    return ApplicationSettings::instance()->generalParams().useTunnel;
}

bool ConnectionKeeper::isRowValid(int row) const
{
    // Guards every table access: m_row may be -1 or beyond a table that has shrunk.
    return row >= 0 && row < m_servers->serverTableModel()->rowCount();
}

// Intents ------------------------------------------------------------------------------------------

void ConnectionKeeper::startWithStoredChoice()
{
    // Stops whatever ran before, so no earlier report can still match m_await.
    stopEverything();
    if (m_servers->serverTableModel()->rowCount() == 0) {
        stopFor(ConnectionState::NoUsableServer);
        return;
    }
    // In manual selection, a stored row still in the table is used at once; a stale row falls
    // through to the fastest choice, with a notice.
    if (m_servers->serverSelection() == ConnectionModel::Manual) {
        const int row = ApplicationSettings::instance()->connectionParams().serverRow;
        if (isRowValid(row)) {
            connectTo(row);
            return;
        }
        qWarning() << "The stored server row" << row << "is not in the server list";
        emit notice(tr("The server chosen before is no longer in the list; the fastest server "
                       "is chosen instead."));
    }
    m_await = Await::Choice;
    // No row yet, so the state carries no server name while the choice is pending.
    m_row = -1;
    setState(ConnectionState::Connecting);
    chooseFastest();
}

void ConnectionKeeper::chooseFastest()
{
    if (m_await != Await::Choice)
        return;
    const Core::ServerTableModel* table = m_servers->serverTableModel();
    bool allMeasured = true;
    // A server with a negative lag counts as unmeasured.
    for (int row = 0; row < table->rowCount(); ++row)
        allMeasured = allMeasured && table->at(row).lag >= 0;
    // A measurement still under way may yet find the fastest server; once none is, a server
    // that did not answer holds nothing back.
    if (!allMeasured && m_servers->hasPendingMeasurements())
        return;
    // The early return above is resumed by onMeasurementsSettled, which calls this again while
    // m_await is still Choice.
    int row = ServerRanking::fastest(*table);
    if (row < 0) {
        // No server answered ping, which a network may block: the tunnel itself decides.
        const int stored = ApplicationSettings::instance()->connectionParams().serverRow;
        // Falls back to the stored row, or to row 0 when the stored row is outside the table. The
        // table is not empty here, because startWithStoredChoice checked it.
        row = isRowValid(stored) ? stored : 0;
    }
    connectTo(row);
}

void ConnectionKeeper::connectTo(int row)
{
    if (!isRowValid(row)) {
        qWarning() << "ConnectionKeeper: no server at row" << row;
        return;
    }
    // A new server starts clean: the overall failures, the failures on this server and the
    // one-time login renewal all reset.
    stopEverything();
    m_row = row;
    m_failures = 0;
    m_failuresOnServer = 0;
    m_loginRenewed = false;
    storeServerRow(row);
    emit serverChosen(row);
    setState(ConnectionState::Connecting);
    beginAttempt();
}

void ConnectionKeeper::userConnect()
{
    // Reconnects to the current row when it is valid; otherwise starts over from the stored
    // choice.
    if (isRowValid(m_row))
        connectTo(m_row);
    else
        startWithStoredChoice();
}

void ConnectionKeeper::userDisconnect()
{
    stopFor(ConnectionState::UserRequest);
}

void ConnectionKeeper::signOut()
{
    stopEverything();
    // After sign-out the client is started anew on the next attempt instead of being reused.
    m_clientPrepared = false;
    setState(ConnectionState::Disconnected);
}

void ConnectionKeeper::shutDown()
{
    // The destructor and applicationRestarting may both call this; only the first call acts.
    if (m_shutDown)
        return;
    stopEverything();
    // Set after stopEverything, so this one stop still stops the proxy.
    m_shutDown = true;
}

void ConnectionKeeper::trustNewHostKey()
{
    // Acts only in the state the offer was made for: stopped because the host key changed.
    if (m_state.phase != ConnectionState::Stopped || m_state.reason != ConnectionState::HostKeyChanged)
        return;
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    if (!adapter->forgetHostKey())
        qWarning().noquote() << adapter->errorString();
    // Even when forgetting the key fails (only logged), the same row is tried again.
    connectTo(m_row);
}

void ConnectionKeeper::retryNow()
{
    // A network event while no retry is pending changes nothing.
    if (m_await != Await::Retry)
        return;
    qDebug("The network is back: the connection is tried again at once");
    m_retryTimer->stop();
    retryDue();
}

// Attempts ------------------------------------------------------------------------------------------

void ConnectionKeeper::beginAttempt()
{
    m_await = Await::Attempt;
    // Session 0 means none; onSessionBegan adopts the first serial seen while the attempt waits.
    m_session = 0;
    m_modelError.clear();
    const Core::ServerTableModel::ServerInfo server = serverAt(m_servers, m_row);
    const Core::UserSettings::Account account = Core::UserSettings::instance()->account();
    // The account's login always: a renewed one replaces what the table was built with.
    m_model->setSshServerParams({server.host, server.port, server.proxyPort, server.maxSessions,
                                 account.login, account.password});
    // A running client is ended before its settings are swapped; the attempt begins again
    // once it has.
    if (!m_clientPrepared && m_model->endClientBeforeStart(m_model->clientModel()->clientType())) {
        m_await = Await::ClientEnd;
        return;
    }
    if (useTunnel()) {
        if (!beginTunnelAttempt())
            return;
    } else {
        beginProxyAttempt();
    }
}

bool ConnectionKeeper::beginTunnelAttempt()
{
    const Core::ServerTableModel::ServerInfo server = serverAt(m_servers, m_row);
    // A host key listed for the server pins it, so key problems then end as HostKeyRejected
    // instead of a changed key or a plain failure.
    m_pinnedKey = !server.hostKey.trimmed().isEmpty();
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    // The program's own file, next to user.conf; never the user's own SSH configuration.
    const QString knownHosts = m_probes.knownHostsPath.isEmpty()
        ? Core::Global().appConfigDirPath() + QStringLiteral("/known_hosts")
        : m_probes.knownHostsPath;
    if (!adapter->setHostKeyPolicy(knownHosts, server.hostKey)) {
        // A published key that cannot be read is no key to trust the server by.
        stopFor(m_pinnedKey ? ConnectionState::HostKeyRejected : ConnectionState::Failed, adapter->errorString());
        return false;
    }
    // A prepared client needs only the tunnel again; m_modelError carries the model's reason if
    // that fails.
    if (m_clientPrepared) {
        // The client still points at the tunnel's local port: the tunnel alone starts again.
        if (!m_model->startProxy()) {
            stopFor(ConnectionState::Failed, m_modelError);
            return false;
        }
        return true;
    }
    const Torrent::Client::ClientType type = m_model->clientModel()->clientType();
    if (!m_model->startClientWithSsh(type)) {
        stopFor(ConnectionState::ClientUnsafe, m_modelError);
        return false;
    }
    m_clientPrepared = true;
    return true;
}

void ConnectionKeeper::beginProxyAttempt()
{
    // Only the first attempt without a tunnel starts the client; retries and periodic checks only
    // probe the server's proxy port.
    if (m_await == Await::Attempt && !m_clientPrepared) {
        // No tunnel: the client goes straight to the server's own proxy.
        if (!m_model->startClient(m_model->clientModel()->clientType())) {
            stopFor(ConnectionState::ClientUnsafe, m_modelError);
            return;
        }
        m_model->processTunnelStarted(0, 0);
        m_clientPrepared = true;
    }
    const Core::ServerTableModel::ServerInfo server = serverAt(m_servers, m_row);
    // The probe's answer arrives in onProxyAnswer; its timeout comes from the probes.
    m_proxyProbe->start(server.host, quint16(server.proxyPort), m_probes.proxyProbeTimeoutMs);
}

void ConnectionKeeper::attemptSucceeded()
{
    // The client the connection's start has just started on the privacy copy: until its own
    // report says that it runs with those settings, nothing is protected.
    if (m_model->isClientCheckPending()) {
        m_await = Await::ClientCheck;
        return;
    }
    m_await = Await::Nothing;
    m_failures = 0;
    m_failuresOnServer = 0;
    m_loginRenewed = false;
    setState(ConnectionState::Protected);
    // Only without a tunnel is the server's proxy checked periodically.
    if (!useTunnel())
        m_proxyCheckTimer->start(proxyCheckIntervalMs);
}

void ConnectionKeeper::attemptFailed(const QString& detail)
{
    qDebug().noquote() << "The connection to" << m_state.serverName << "ended:" << detail;
    m_session = 0;
    m_proxyCheckTimer->stop();
    // The tunnel's end leaves the client fenced: the relay refuses it until the next session.
    if (useTunnel())
        m_model->stopProxy();
    ++m_failures;
    ++m_failuresOnServer;
    setState(ConnectionState::Reconnecting);
    m_await = Await::Retry;
    // ReconnectBackoff gets the failure count across servers since the last success, and a random
    // draw that is in [0, 1) by default.
    m_retryTimer->start(ReconnectBackoff::delayMs(m_failures, m_probes.random()));
}

void ConnectionKeeper::retryDue()
{
    if (m_await != Await::Retry)
        return;
    // Fail-over needs automatic selection, the tunnel, and failedAttemptsBeforeFailover failures
    // on the same server; otherwise the same row is tried again.
    const bool automatic = m_servers->serverSelection() == ConnectionModel::Automatic;
    // At the Standard level the client itself talks to the server: another server would
    // mean restarting it, so the keeper stays with the server it has.
    if (!automatic || !useTunnel() || m_failuresOnServer < failedAttemptsBeforeFailover) {
        beginAttempt();
        return;
    }
    const qint64 now = m_probes.clock->nowMs();
    // Measurements no older than measurementMaxAgeMs are used as they are; a negative
    // m_measuredAtMs counts as no measurement.
    if (m_measuredAtMs >= 0 && now - m_measuredAtMs <= measurementMaxAgeMs) {
        failOver();
        return;
    }
    m_await = Await::Measurement;
    m_servers->refreshServers();
    // When the refresh leaves nothing pending, the keeper fails over at once. Otherwise
    // onMeasurementsSettled or the timer ends the wait, whichever comes first.
    if (!m_servers->hasPendingMeasurements()) {
        failOver();
        return;
    }
    m_measurementTimer->start(measurementWaitMs);
}

void ConnectionKeeper::failOver()
{
    m_measurementTimer->stop();
    const int next = ServerRanking::nextFastest(*m_servers->serverTableModel(), m_row);
    // With no other ranked server, the same row is tried again and keeps its failure count.
    if (next >= 0 && next != m_row) {
        qDebug() << "Failing over from server row" << m_row << "to" << next;
        m_row = next;
        m_failuresOnServer = 0;
        storeServerRow(next);
        emit serverChosen(next);
        setState(ConnectionState::Reconnecting);
    }
    beginAttempt();
}

void ConnectionKeeper::renewLogin()
{
    // Renewal happens once per connection to a server; a refusal after it stops the connection.
    m_loginRenewed = true;
    m_await = Await::SignIn;
    m_session = 0;
    // The tunnel is stopped while the new login is fetched.
    m_model->stopProxy();
    m_renewal->renew();
}

// Stops ------------------------------------------------------------------------------------------

void ConnectionKeeper::stopFor(ConnectionState::Reason reason, const QString& detail)
{
    stopEverything();
    setState(ConnectionState::Stopped, reason, detail);
}

void ConnectionKeeper::stopEverything()
{
    m_retryTimer->stop();
    m_measurementTimer->stop();
    m_proxyCheckTimer->stop();
    m_proxyProbe->abort();
    m_renewal->cancel();
    // Resetting the wait makes every pending report stale.
    m_await = Await::Nothing;
    // Its end, whenever it comes, is no loss: nothing is retried for it.
    m_session = 0;
    // Once shut down, the proxy is left alone.
    if (!m_shutDown)
        m_model->stopProxy();
}

void ConnectionKeeper::setState(ConnectionState::Phase phase, ConnectionState::Reason reason,
                                const QString& detail)
{
    ConnectionState state;
    state.phase = phase;
    state.reason = reason;
    state.detail = detail;
    if (isRowValid(m_row))
        state.serverName = serverAt(m_servers, m_row).name;
    if (phase == ConnectionState::Reconnecting)
        state.attempt = m_failures;
    // The kill switch: the engine talks only through a verified connection.
    m_model->clientModel()->setEngineAllowed(phase == ConnectionState::Protected);
    // An unchanged state is not emitted again; the attempt count is part of the comparison only in
    // Reconnecting.
    if (state == m_state)
        return;
    m_state = state;
    if (!m_shutDown)
        emit stateChanged(m_state);
}

// The swarm -------------------------------------------------------------------------------------

void ConnectionKeeper::onSwarmAddress(const QString& address, SwarmAddressJudge::Source source)
{
    // A report that arrives after the protection ended was heard through it, or is stale.
    if (m_state.phase != ConnectionState::Protected || !isRowValid(m_row))
        return;
    const QHostAddress exit(serverAt(m_servers, m_row).exitAddress);
    // The address is judged against this machine's own addresses and the current server's exit
    // address.
    const SwarmAddressJudge judge(Sys::LocalAddresses::all(), exit);
    const SwarmAddressJudge::Verdict verdict = judge.judge(source, QHostAddress(address));
    if (SwarmAddressJudge::isExposure(verdict)) {
        qWarning().noquote() << "The swarm sees this machine at" << address << "according to"
                             << SwarmAddressJudge::sourceName(source)
                             << (verdict == SwarmAddressJudge::Verdict::OwnAddress
                                     ? QStringLiteral("- an address of this machine")
                                     : QStringLiteral("- not the server's exit %1").arg(exit.toString()));
        stopFor(ConnectionState::AddressExposed, address);
        return;
    }
    // Only an Expected verdict is remembered; any other verdict that is no exposure is dropped.
    if (verdict != SwarmAddressJudge::Verdict::Expected)
        return;
    m_swarmAddress = address;
    // The row is stored with the address, so swarmAddress hides it after a fail-over.
    m_swarmAddressRow = m_row;
    emit swarmAddressChanged();
}

QString ConnectionKeeper::swarmAddress() const
{
    // The engine reports a change only: what it saw through this server stays true when the
    // connection to it is back, and says nothing about another server.
    if (m_state.phase != ConnectionState::Protected || m_swarmAddressRow != m_row)
        return QString();
    return m_swarmAddress;
}

void ConnectionKeeper::storeServerRow(int row)
{
    m_servers->setCurrentServerRow(row);
    ApplicationSettings* settings = ApplicationSettings::instance();
    ApplicationSettings::ConnectionParams connection = settings->connectionParams();
    // The settings are written only when the row changed; the connection model is told every time.
    if (connection.serverRow == row)
        return;
    connection.serverRow = row;
    settings->setConnectionParams(connection);
    if (!settings->write())
        qWarning() << "Unable to save the server row:" << settings->errorString();
}

// Reports ------------------------------------------------------------------------------------------

void ConnectionKeeper::onSessionBegan(quint64 serial)
{
    // Only the first session after an attempt begins is adopted.
    if (m_await == Await::Attempt && m_session == 0)
        m_session = serial;
}

void ConnectionKeeper::onTunnelConnected()
{
    // The adapter's current session must be the adopted one, so a start from an earlier session
    // does not count.
    if (m_await == Await::Attempt && m_session != 0
        && HollowwayAdapter::instance()->session() == m_session)
        attemptSucceeded();
}

void ConnectionKeeper::onSessionEnded(quint64 serial, hollowway_end_reason reason, const QString& detail)
{
    // An earlier session's end, or the end of one stopped on purpose: nothing is lost.
    if (serial != m_session || m_session == 0)
        return;
    m_session = 0;
    qDebug().noquote() << "Tunnel session" << serial << "ended, reason" << int(reason);
    switch (reason) {
    case HOLLOWWAY_END_AUTH_REFUSED:
        // A refusal after a renewal stops the connection; the first refusal renews the login and
        // tries again.
        if (m_loginRenewed)
            stopFor(ConnectionState::AuthRefused);
        else
            renewLogin();
        return;
    case HOLLOWWAY_END_HOST_KEY_CHANGED:
        stopFor(m_pinnedKey ? ConnectionState::HostKeyRejected : ConnectionState::HostKeyChanged, detail);
        return;
    case HOLLOWWAY_END_HOST_KEY_UNKNOWN:
        stopFor(m_pinnedKey ? ConnectionState::HostKeyRejected : ConnectionState::Failed, detail);
        return;
    case HOLLOWWAY_END_LOCAL_PORT_IN_USE:
        // The description of whatever holds the local proxy port becomes the detail.
        stopFor(ConnectionState::LocalPortTaken, Sys::PortHolder::find(localProxyPort).description());
        return;
    case HOLLOWWAY_END_SSH_MISSING:
        stopFor(ConnectionState::SshMissing, detail);
        return;
    // These end as an ordinary failure, followed by a retry.
    case HOLLOWWAY_END_STOPPED:
    case HOLLOWWAY_END_CONNECTION_REFUSED:
    case HOLLOWWAY_END_TIMED_OUT:
    case HOLLOWWAY_END_UNREACHABLE:
    case HOLLOWWAY_END_CONNECTION_LOST:
    case HOLLOWWAY_END_PROXY_UNANSWERED:
    case HOLLOWWAY_END_FAILED:
        break;
    }
    attemptFailed(detail);
}

void ConnectionKeeper::onStartFailed(hollowway_end_reason reason, const QString& detail)
{
    // Counts only while an attempt waits and no session has been adopted yet.
    if (m_await != Await::Attempt || m_session != 0)
        return;
    if (reason == HOLLOWWAY_END_LOCAL_PORT_IN_USE) {
        stopFor(ConnectionState::LocalPortTaken, Sys::PortHolder::find(localProxyPort).description());
        return;
    }
    // A name that does not resolve now may resolve once the network is back.
    attemptFailed(detail);
}

void ConnectionKeeper::onProxyAnswer(bool answered, const QString& detail)
{
    // Answers count only during an attempt or a periodic check; one arriving after a stop is
    // dropped.
    if (m_await != Await::Attempt && m_await != Await::ProxyCheck)
        return;
    if (!answered) {
        attemptFailed(detail);
        return;
    }
    // A successful periodic check only schedules the next one.
    if (m_await == Await::ProxyCheck) {
        m_await = Await::Nothing;
        m_proxyCheckTimer->start(proxyCheckIntervalMs);
        return;
    }
    attemptSucceeded();
}

void ConnectionKeeper::onRenewalFinished(TunnelLoginRenewal::Outcome outcome)
{
    // A renewal that finishes after a stop or cancel is ignored.
    if (m_await != Await::SignIn)
        return;
    switch (outcome) {
    case TunnelLoginRenewal::Outcome::Renewed:
        beginAttempt();
        return;
    case TunnelLoginRenewal::Outcome::Refused:
        stopFor(ConnectionState::AuthRefused);
        return;
    case TunnelLoginRenewal::Outcome::Unanswered:
        // Asked again when the server refuses the next attempt too.
        m_loginRenewed = false;
        attemptFailed(tr("The service did not answer"));
        return;
    }
}

void ConnectionKeeper::onMeasurementsSettled()
{
    // The time is stored even when nothing waits, so a later retry can fail over on these
    // measurements without measuring again.
    m_measuredAtMs = m_probes.clock->nowMs();
    if (m_await == Await::Choice)
        chooseFastest();
    else if (m_await == Await::Measurement)
        failOver();
}

void ConnectionKeeper::onClientEndedForStart(bool stopped, const QString& error)
{
    if (m_await != Await::ClientEnd)
        return;
    // Once the old client has ended, the attempt begins again; if it did not end, the connection
    // stops with the model's error.
    if (stopped)
        beginAttempt();
    else
        stopFor(ConnectionState::Failed, error);
}

void ConnectionKeeper::onClientVerified()
{
    if (m_await == Await::ClientCheck)
        attemptSucceeded();
}

void ConnectionKeeper::onClientUnsafe(const QString& setting)
{
    // The model has stopped the client already; whatever the connection does now, it may not
    // go on as if the client were safe, nor start it again by itself.
    m_clientPrepared = false;
    // When stopped, disconnected or shut down, the keeper only forgets the prepared client.
    if (m_shutDown || m_state.phase == ConnectionState::Stopped || m_state.phase == ConnectionState::Disconnected)
        return;
    stopFor(ConnectionState::ClientUnsafe, setting.isEmpty() ? tr("its settings could not be read back") : setting);
}

} // namespace MvpCore
