/*
 * Sets up loopback services in a temporary folder. It makes two ed25519 host keys once, writes an
 * sshd_config naming one of them, and runs sshd in the foreground, logging to stderr; beside it
 * run microsocks on port 1080 and an echo server. start() checks host prerequisites (the test
 * users and /run/sshd) before launching anything, and tears down what it has started if a later
 * step fails. Dropping or freezing connections signals every descendant of sshd, found by reading
 * the parent of each process from /proc. sshd's output is gathered into m_log before each stop, so
 * sshdLog() keeps the output of earlier runs.
 */
#include "support/sshfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <pwd.h>

namespace TestSupport {

namespace {

// Direct and indirect children of `root`, from /proc.
QList<qint64> descendants(qint64 root)
{
    // Maps each process id to its parent id.
    QMap<qint64, qint64> parents;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name may hold blanks; the fields after its closing bracket do not.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(pid, fields.at(1).toLongLong());
    }
    QList<qint64> found;
    QList<qint64> pending{root};
    // Breadth-first walk from root over the parent map. The contains() check stops a pid from
    // being added twice; root itself is never in the result.
    while (!pending.isEmpty()) {
        const qint64 parent = pending.takeFirst();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == parent && !found.contains(it.key())) {
                found.append(it.key());
                pending.append(it.key());
            }
        }
    }
    return found;
}

} // namespace

SshFixture::~SshFixture()
{
    stop();
}

QString SshFixture::user()
{
    return QStringLiteral("corvalis-tunnel");
}

QString SshFixture::password()
{
    return QStringLiteral("Hw-tunnel-test-7319");
}

QString SshFixture::unicodeUser()
{
    return QStringLiteral("corvalis-unicode");
}

QString SshFixture::unicodePassword()
{
    // Latin-1 letters and one beyond Latin-1, so neither survives a one-byte conversion.
    return QStringLiteral("P\u00e4ssw\u00f6rd-\u00fc1-\u20ac");
}

QString SshFixture::keyPath(HostKey key) const
{
    // Both keys live in the temporary folder, and ssh-keygen writes each .pub beside it.
    return m_dir.path() + (key == HostKey::Genuine ? "/host_key" : "/impostor_key");
}

bool SshFixture::makeHostKeys()
{
    for (const HostKey key : {HostKey::Genuine, HostKey::Impostor}) {
        // Keys are made only once per fixture, so a restart keeps the same host identities.
        if (QFile::exists(keyPath(key)))
            continue;
        QProcess keygen;
        // An empty passphrase (-N "") lets sshd load the key without a prompt.
        keygen.start("/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keyPath(key)});
        if (!keygen.waitForFinished(15000) || keygen.exitCode() != 0) {
            m_error = "ssh-keygen failed: " + QString::fromLocal8Bit(keygen.readAllStandardError());
            return false;
        }
    }
    return true;
}

bool SshFixture::writeConfig(HostKey key)
{
    const QString dir = m_dir.path();
    QFile config(dir + "/sshd_config");
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = "cannot write " + config.fileName();
        return false;
    }
    // The arg() calls fill %1 with the port, then %2 to %5 in order: the folder, the two user
    // names and the key path. %5 appears earlier in the text, but the number decides.
    const QString text = QStringLiteral(
        "Port %1\n"
        "ListenAddress 127.0.0.1\n"
        "HostKey %5\n"
        "PidFile %2/sshd.pid\n"
        "AllowUsers %3 %4\n"
        "PasswordAuthentication yes\n"
        "KbdInteractiveAuthentication no\n"
        // Keys are looked at, none is accepted: a client that offers one is logged.
        "PubkeyAuthentication yes\n"
        "AuthorizedKeysFile none\n"
        // Password checked against the shadow file; needs no PAM service set-up.
        "UsePAM no\n"
        "PermitRootLogin no\n"
        "AllowTcpForwarding yes\n"
        "PermitTTY yes\n"
        "StrictModes no\n"
        "UseDNS no\n"
        "MaxStartups 50\n"
        "MaxAuthTries 6\n"
        "LogLevel VERBOSE\n")
        .arg(m_sshPort).arg(dir, user(), unicodeUser(), keyPath(key));
    config.write(text.toUtf8());
    return config.flush();
}

bool SshFixture::startSshd()
{
    // -D keeps sshd in the foreground as the managed process, and -e sends its log to stderr,
    // which sshdLog() reads.
    if (!m_sshd.start("/usr/sbin/sshd", {"-D", "-e", "-f", m_dir.path() + "/sshd_config"}, m_sshPort)) {
        m_error = m_sshd.errorString();
        return false;
    }
    return true;
}

bool SshFixture::restartWith(HostKey key)
{
    // Connections are killed first, and the pending output is appended to m_log so it is not lost
    // with the old process.
    if (m_sshd.isRunning()) {
        dropConnections();
        m_log += m_sshd.process().readAll();
        m_sshd.stop();
    }
    // m_sshPort is unchanged, so clients reach the restarted server at the same address.
    return writeConfig(key) && startSshd();
}

QByteArray SshFixture::hostPublicKey(HostKey key) const
{
    QFile file(keyPath(key) + ".pub");
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().trimmed();
}

QString SshFixture::hostKeyFingerprint(HostKey key) const
{
    QProcess keygen;
    keygen.start("/usr/bin/ssh-keygen", {"-l", "-E", "sha256", "-f", keyPath(key) + ".pub"});
    if (!keygen.waitForFinished(15000) || keygen.exitCode() != 0)
        return QString();
    // "256 SHA256:... comment (ED25519)"
    return QString::fromLatin1(keygen.readAllStandardOutput()).split(' ').value(1);
}

void SshFixture::setProxyLogin(const QString& user, const QString& password)
{
    m_proxyUser = user;
    // Takes effect only at the next startProxy(); a running proxy keeps its settings.
    m_proxyPassword = password;
}

bool SshFixture::startProxy()
{
    QStringList arguments{"-i", "127.0.0.1", "-p", QString::number(socksPort)};
    // With no user set, no login flags are passed and the proxy takes any client.
    if (!m_proxyUser.isEmpty())
        arguments << "-u" << m_proxyUser << "-P" << m_proxyPassword;
    if (!m_socks.start("/usr/bin/microsocks", arguments, socksPort)) {
        m_error = m_socks.errorString();
        return false;
    }
    return true;
}

void SshFixture::stopProxy()
{
    m_socks.stop();
}

bool SshFixture::start()
{
    m_error.clear();
    for (const QString& name : {user(), unicodeUser()}) {
        // getpwnam returns null when the account does not exist on this host.
        if (!getpwnam(name.toLocal8Bit().constData())) {
            m_error = "test user " + name + " missing: run scripts/prepare-test-host.sh as root";
            return false;
        }
    }
    if (!m_dir.isValid()) {
        m_error = "no temporary folder";
        return false;
    }
    if (!QDir("/run/sshd").exists()) {
        m_error = "/run/sshd missing: run scripts/prepare-test-host.sh as root";
        return false;
    }
    // 0 means no free port was found.
    m_sshPort = freeTcpPort();
    if (m_sshPort == 0 || !makeHostKeys() || !writeConfig(HostKey::Genuine))
        return false;
    // A test that dies must not leave its servers holding the fixed ports for the next one.
    m_sshd.killWithParent();
    m_socks.killWithParent();
    // Nothing else runs yet, so no stop() is needed. The later failures call stop() to end what
    // has already started.
    if (!startSshd())
        return false;
    if (!startProxy()) {
        stop();
        return false;
    }
    if (!m_echo.start()) {
        m_error = "echo server failed";
        stop();
        return false;
    }
    return true;
}

void SshFixture::stop()
{
    // Children are killed while sshd's pid is still known, since signalConnections() finds them
    // from it.
    if (m_sshd.isRunning())
        dropConnections();
    m_echo.stop();
    m_socks.stop();
    m_sshd.stop();
}

QByteArray SshFixture::sshdLog()
{
    if (m_sshd.isRunning())
        m_log += m_sshd.process().readAll();
    return m_log;
}

int SshFixture::dropConnections()
{
    return signalConnections(SIGKILL);
}

int SshFixture::freezeConnections()
{
    return signalConnections(SIGSTOP);
}

int SshFixture::signalConnections(int signalNumber)
{
    const qint64 root = m_sshd.pid();
    // pid() is not positive when sshd is not running; nothing is signalled.
    if (root <= 0)
        return 0;
    const QList<qint64> children = descendants(root);
    for (const qint64 pid : children)
        ::kill(pid_t(pid), signalNumber);
    // Counts the descendants found, each of which was sent the signal.
    return int(children.size());
}

} // namespace TestSupport
