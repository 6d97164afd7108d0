/*
 * Runs the local service program for tests: one-shot commands through run(), a web server started
 * until it prints its ready line, and, on request, tunnel servers plus echo responders. start()
 * only prepares the state and serves on a free port. startWithTunnelServers() needs root and may
 * first move the servers into network namespaces. m_servers feeds prepare(), the namespace
 * placement and the server command lines, so it has to be settled before prepare() runs. stop()
 * ends the processes, removes the system-user accounts it added and drops the network.
 */
#include "support/servicefixture.h"

#include "support/runcommand.h"
#include "support/servicenetwork.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <unistd.h>

namespace TestSupport {

namespace {

// Passed to runCommand for each one-shot service command.
constexpr int commandTimeoutMs = 30000;
constexpr int startTimeoutMs = 20000;
// Web and server processes print a line with this prefix once they serve; startWeb() parses the
// text that startUntilLine hands back from that line as a URL.
const QByteArray readyPrefix = "ready ";
// Prefix of the logins made by uniqueSshLogin(); removeStaleTestUsers() matches the same "cvt-"
// form.
const QString testUserPrefix = QStringLiteral("cvt-");
// The comment field the stand-in gives the system users it creates.
const QString serviceUserMarker = QStringLiteral("Corvalis local service account");

// Not in address order: a program that takes the first or the last server is not the fastest.
constexpr int namespacePingDelaysMs[] = {40, 15, 90};

// Output that is not a JSON array yields an empty array, so the list methods then return empty
// lists.
QJsonArray jsonRecords(const QByteArray& output)
{
    return QJsonDocument::fromJson(output).array();
}

QList<ServiceFixture::TunnelServer> loopbackServers()
{
    constexpr quint16 ssh = ServiceFixture::tunnelSshPort;
    constexpr quint16 socks = ServiceFixture::tunnelSocksPort;
    // Three servers on distinct loopback addresses sharing the SSH and SOCKS ports; a ping delay
    // of 0 means no echo responder is started for a server.
    return {{QStringLiteral("Local server A"), QStringLiteral("127.0.0.2"), ssh, socks, 0, QString(), QString()},
            {QStringLiteral("Local server B"), QStringLiteral("127.0.0.3"), ssh, socks, 0, QString(), QString()},
            {QStringLiteral("Local server C"), QStringLiteral("127.0.0.4"), ssh, socks, 0, QString(), QString()}};
}

} // namespace

ServiceFixture::ServiceFixture()
    : m_servers(loopbackServers())
{
}

ServiceFixture::~ServiceFixture()
{
    stop();
}

QString ServiceFixture::program()
{
    return QStringLiteral(CORVALIS_TESTS_DIR "/../localservice/service");
}

ServicePlace ServiceFixture::peersPlace() const
{
    // Without namespaces the peers run in the default place.
    return m_network ? m_network->peersPlace() : ServicePlace();
}

QUrl ServiceFixture::baseUrl() const
{
    // m_port stays 0 until startWeb() has read the real port.
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port));
}

QString ServiceFixture::caPath() const
{
    return stateDir() + QStringLiteral("/ca.pem");
}

bool ServiceFixture::run(const QStringList& arguments, QByteArray* output)
{
    // --state always comes first, so every command acts on this fixture's state folder.
    const CommandResult result =
        runCommand(program(), QStringList{QStringLiteral("--state"), stateDir()} + arguments, commandTimeoutMs);
    if (!result.ok) {
        // The message names the subcommand, which is the first argument, and the command's trimmed
        // error output.
        m_error = QStringLiteral("service %1 failed: %2")
                      .arg(arguments.value(0), QString::fromLocal8Bit(result.errors).trimmed());
        return false;
    }
    if (output)
        *output = result.output;
    return true;
}

bool ServiceFixture::prepare()
{
    m_error.clear();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The list is cleared before servers are added, so the service ends up listing exactly
    // m_servers.
    if (!run({QStringLiteral("init")}) || !run({QStringLiteral("clear-servers")}))
        return false;
    for (const TunnelServer& server : std::as_const(m_servers)) {
        QStringList arguments{QStringLiteral("add-server"), server.name, QStringLiteral("--ip"), server.address,
                              QStringLiteral("--ssh-port"), QString::number(server.sshPort),
                              QStringLiteral("--proxy-port"), QString::number(server.socksPort)};
        // Only namespaced servers have an exit address; loopback servers leave it empty.
        if (!server.exitAddress.isEmpty())
            arguments << QStringLiteral("--exit-ip") << server.exitAddress;
        if (!run(arguments))
            return false;
    }
    return true;
}

bool ServiceFixture::startWeb(quint16 port)
{
    m_web.killWithParent();
    QByteArray url;
    if (!m_web.startUntilLine(program(),
                              {QStringLiteral("--state"), stateDir(), QStringLiteral("serve"),
                               QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--port"), QString::number(port)},
                              readyPrefix, &url, startTimeoutMs)) {
        m_error = m_web.errorString();
        return false;
    }
    m_port = quint16(QUrl(QString::fromLatin1(url)).port());
    return m_port != 0;
}

bool ServiceFixture::start()
{
    return prepare() && startWeb(0);
}

bool ServiceFixture::placeServersInNamespaces()
{
    m_network = std::make_unique<ServiceNetwork>();
    // One namespace per server; on failure the network is dropped, so peersPlace() and
    // serverPlace() fall back to their defaults.
    if (!m_network->create(int(m_servers.size()))) {
        m_error = m_network->errorString();
        m_network.reset();
        return false;
    }
    for (int i = 0; i < m_servers.size(); ++i) {
        // Address, delay, interface and exit address are all taken from the network; index i stays
        // below three, the size of the delay table, which matches the three loopback servers.
        m_servers[i].address = m_network->serverPlace(i).address;
        m_servers[i].pingDelayMs = namespacePingDelaysMs[i];
        m_servers[i].testInterface = m_network->serverInterface(i);
        m_servers[i].exitAddress = m_network->serverExitAddress(i);
    }
    return true;
}

ServiceProcess* ServiceFixture::startServer(const ServicePlace& place, const QStringList& arguments)
{
    auto process = std::make_unique<ServiceProcess>();
    QByteArray ready;
    if (!process->startUntilLine(place, program(), QStringList{QStringLiteral("--state"), stateDir()} + arguments,
                                 readyPrefix, &ready, startTimeoutMs)) {
        m_error = process->errorString();
        return nullptr;
    }
    // The fixture owns every started process until stop(); the raw pointer returned stays valid
    // until then.
    m_serverProcesses.push_back(std::move(process));
    return m_serverProcesses.back().get();
}

ServicePlace ServiceFixture::serverPlace(int index) const
{
    const TunnelServer& server = m_servers.at(index);
    // Without namespaces, a place made of the server's address and an empty second field.
    return m_network ? m_network->serverPlace(index) : ServicePlace{server.address, QString()};
}

QStringList ServiceFixture::tunnelServerArguments(int index) const
{
    const TunnelServer& server = m_servers.at(index);
    return {QStringLiteral("tunnel-server"), QStringLiteral("--address"), server.address,
            QStringLiteral("--ssh-port"), QString::number(server.sshPort),
            QStringLiteral("--socks-port"), QString::number(server.socksPort)};
}

bool ServiceFixture::stopTunnelServer(int index)
{
    // A slot stays null until startTunnelServer() succeeds for it; a stopped process keeps its
    // slot.
    if (index < 0 || size_t(index) >= m_tunnelProcesses.size() || !m_tunnelProcesses.at(size_t(index))) {
        m_error = QStringLiteral("no tunnel server %1").arg(index);
        return false;
    }
    // It ends its sshd sessions itself on the terminate signal.
    m_tunnelProcesses[size_t(index)]->stop();
    return true;
}

bool ServiceFixture::startTunnelServer(int index)
{
    // A restarted server's new process replaces the slot, while the old one stays owned by
    // m_serverProcesses until stop().
    if (index < 0 || size_t(index) >= m_tunnelProcesses.size()) {
        m_error = QStringLiteral("no tunnel server %1").arg(index);
        return false;
    }
    ServiceProcess* process = startServer(serverPlace(index), tunnelServerArguments(index));
    if (!process)
        return false;
    m_tunnelProcesses[size_t(index)] = process;
    return true;
}

QString ServiceFixture::hostKey(int index) const
{
    const TunnelServer& server = m_servers.at(index);
    QFile key(stateDir() + QStringLiteral("/tunnels/%1-%2/host_key.pub").arg(server.address).arg(server.sshPort));
    if (!key.open(QIODevice::ReadOnly))
        return QString();
    // Keeps the first two blank-separated words of the OpenSSH public key line, its type and key,
    // and drops any trailing comment.
    return QString::fromLatin1(key.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(0, 2).join(QLatin1Char(' '));
}

bool ServiceFixture::renewHostKey(int index)
{
    // The steps are stop, delete both key files, then start; a failure at any step leaves the
    // server stopped.
    if (!stopTunnelServer(index))
        return false;
    const TunnelServer& server = m_servers.at(index);
    const QString folder = stateDir() + QStringLiteral("/tunnels/%1-%2").arg(server.address).arg(server.sshPort);
    if (!QFile::remove(folder + QStringLiteral("/host_key")) || !QFile::remove(folder + QStringLiteral("/host_key.pub"))) {
        m_error = QStringLiteral("cannot remove the key of tunnel server %1").arg(index);
        return false;
    }
    return startTunnelServer(index);
}

bool ServiceFixture::publishHostKey(const QString& serverName, const QString& policy)
{
    return run({QStringLiteral("set-server"), serverName, QStringLiteral("--host-key"), policy});
}

bool ServiceFixture::startWithTunnelServers(TunnelNetwork network)
{
    // Checked before anything starts, so a run without root fails with no side effects.
    if (geteuid() != 0) {
        m_error = QStringLiteral("the tunnel servers need root");
        return false;
    }
    // Refused while the web server runs, before any state is touched.
    if (m_web.isRunning()) {
        m_error = QStringLiteral("the stand-in runs already");
        return false;
    }
    // Back to the loopback list on each call, so addresses from an earlier namespaced run cannot
    // carry over.
    m_network.reset();
    m_servers = loopbackServers();
    if (network == TunnelNetwork::Namespaces && !placeServersInNamespaces())
        return false;
    if (!prepare())
        return false;
    // Leftover test users of dead test processes are deleted before any new accounts are added.
    removeStaleTestUsers();
    if (!startWeb(standardWebPort))
        return false;
    m_tunnelProcesses.assign(size_t(m_servers.size()), nullptr);
    for (int i = 0; i < m_servers.size(); ++i) {
        const TunnelServer& server = m_servers.at(i);
        // The echo responder starts only for servers with a ping delay, which are the namespaced
        // ones; the tunnel server starts only after that has succeeded.
        const bool started =
            (server.pingDelayMs == 0
             || startServer(serverPlace(i), {QStringLiteral("echo-responder"), QStringLiteral("--address"),
                                             server.address, QStringLiteral("--delay-ms"),
                                             QString::number(server.pingDelayMs)}))
            && startTunnelServer(i);
        if (!started) {
            // stop() can overwrite m_error through run(), so the first error is saved and then
            // restored.
            const QString error = m_error;
            stop();
            m_error = error;
            return false;
        }
    }
    return true;
}

void ServiceFixture::stop()
{
    // The tunnel servers end their sshd sessions themselves on the terminate signal.
    for (auto& process : m_serverProcesses)
        process->stop();
    // Clearing the owning list frees the processes that m_tunnelProcesses points into, so both
    // lists are cleared together.
    m_serverProcesses.clear();
    m_tunnelProcesses.clear();
    // Collects the web server's output before it stops, so webLog() still returns it afterwards.
    webLog();
    m_web.stop();
    // Each system-user account added here is removed through the service; the results are not
    // checked.
    for (const QString& name : std::as_const(m_systemUserAccounts))
        run({QStringLiteral("remove-account"), name});
    m_systemUserAccounts.clear();
    m_network.reset();
}

bool ServiceFixture::addAccount(const Account& account)
{
    QStringList arguments{QStringLiteral("add-account"), account.name, account.password,
                          QStringLiteral("--ssh-login"), account.sshLogin,
                          QStringLiteral("--ssh-password"), account.sshPassword};
    for (const QString& subscription : account.subscriptions)
        arguments << QStringLiteral("--subscription") << subscription;
    // Without root, only accounts that have no system user can be made.
    if (!account.systemUser)
        arguments << QStringLiteral("--no-system-user");
    else if (geteuid() != 0) {
        m_error = QStringLiteral("an SSH system user needs root");
        return false;
    }
    if (!run(arguments))
        return false;
    // Remembered only after success, so stop() removes only accounts that were actually made.
    if (account.systemUser)
        m_systemUserAccounts << account.name;
    return true;
}

bool ServiceFixture::removeAccount(const QString& name)
{
    // Forgotten before the command runs, so stop() does not retry even a removal that failed.
    m_systemUserAccounts.removeAll(name);
    return run({QStringLiteral("remove-account"), name});
}

QString ServiceFixture::uniqueSshLogin()
{
    static QAtomicInt counter;
    // The pid makes logins unique across processes and the atomic counter within one process: the
    // first call in process 4321 gives "cvt-4321-1".
    return testUserPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
        + QString::number(counter.fetchAndAddRelaxed(1) + 1);
}

void ServiceFixture::removeStaleTestUsers()
{
    // Users of tests that died before their fixture could remove them: "cvt-<pid>-<n>" with
    // the stand-in's marker, whose test process is gone.
    QFile passwd(QStringLiteral("/etc/passwd"));
    if (!passwd.open(QIODevice::ReadOnly))
        return;
    static const QRegularExpression testUser(QStringLiteral("^cvt-(\\d+)-\\d+$"));
    const QList<QByteArray> lines = passwd.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(':'));
        // The fifth field of a passwd line is its comment field; only users carrying the service's
        // marker are considered.
        if (fields.size() < 5 || fields.at(4) != serviceUserMarker)
            continue;
        const QRegularExpressionMatch match = testUser.match(fields.at(0));
        // A missing /proc/<pid> means the owning test process is gone; whether userdel succeeds is
        // not checked.
        if (match.hasMatch() && !QFile::exists(QStringLiteral("/proc/") + match.captured(1)))
            runCommand(QStringLiteral("userdel"), {fields.at(0)});
    }
}

QList<ServiceFixture::SupportSubmission> ServiceFixture::supportSubmissions()
{
    QByteArray output;
    QList<SupportSubmission> submissions;
    if (!run({QStringLiteral("list-support"), QStringLiteral("--json")}, &output))
        return submissions;
    for (const QJsonValue& value : jsonRecords(output)) {
        const QJsonObject record = value.toObject();
        // Missing keys give empty strings; "fields" is a comma-separated list, so an empty value
        // gives a list holding one empty string.
        submissions << SupportSubmission{record.value("account").toString(),
                                         record.value("qv_version").toString(),
                                         record.value("os_version").toString(),
                                         record.value("user_text").toString(),
                                         record.value("fields").toString().split(QLatin1Char(','))};
    }
    return submissions;
}

QList<ServiceFixture::LoginAttempt> ServiceFixture::loginAttempts()
{
    QByteArray output;
    QList<LoginAttempt> attempts;
    if (!run({QStringLiteral("list-logins"), QStringLiteral("--json")}, &output))
        return attempts;
    for (const QJsonValue& value : jsonRecords(output)) {
        const QJsonObject record = value.toObject();
        // "succeeded" is read as a number, with any nonzero value counting as true.
        attempts << LoginAttempt{record.value("account").toString(),
                                 record.value("succeeded").toInt() != 0,
                                 record.value("fields").toString().split(QLatin1Char(',')),
                                 record.value("app_id").toString(),
                                 record.value("hid").toString(),
                                 record.value("mid").toString(),
                                 record.value("enc_level").toString(),
                                 record.value("client_id").toString()};
    }
    return attempts;
}

bool ServiceFixture::installConfig(const QString& configDir)
{
    return run({QStringLiteral("install-config"), configDir, QStringLiteral("--templates"),
                QStringLiteral(CORVALIS_TESTS_DIR "/../resources/config")});
}

bool ServiceFixture::installCa(const QString& configDir)
{
    const QString target = configDir + QStringLiteral("/service-ca.pem");
    // The old copy is removed first, because QFile::copy will not overwrite an existing file.
    QDir().mkpath(configDir);
    QFile::remove(target);
    if (!QFile::copy(caPath(), target)) {
        m_error = QStringLiteral("cannot copy the CA to ") + target;
        return false;
    }
    return true;
}

QByteArray ServiceFixture::webLog()
{
    // Output is appended only while the server runs; once it has stopped, the log collected
    // earlier is returned unchanged.
    if (m_web.isRunning())
        m_webLog += m_web.process().readAll();
    return m_webLog;
}

} // namespace TestSupport
