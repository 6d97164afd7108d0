#include "support/ftpfixture.h"

#include "support/waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace TestSupport {

namespace {

// Two PAM services: one checks the account's Unix password, the other denies every login, for
// start() with denyLogins.
constexpr char pamService[] = "corvalis-test-ftp";
constexpr char pamDenyService[] = "corvalis-test-ftp-deny";
// 0755 for folders and 0644 for files below, so that the account the server logs in can traverse
// and read the tree.
constexpr QFile::Permissions readableDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions readableFile = QFile::ReadOwner | QFile::WriteOwner
    | QFile::ReadGroup | QFile::ReadOther;

} // namespace

FtpFixture::FtpFixture()
{
    // Without a temporary folder nothing is prepared, and start() refuses later.
    if (m_dir.isValid()) {
        QFile::setPermissions(m_dir.path(), readableDir);
        QDir().mkpath(root());
        QFile::setPermissions(root(), readableDir);
    }
}

bool FtpFixture::runAsRoot(const QString& program, const QStringList& arguments,
                           const QByteArray& input)
{
    QProcess process;
    // Merged, so an error report in m_error also holds the program's error output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        m_error = program + ": " + process.errorString();
        return false;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel gives the program the end of its input, which chpasswd needs in
    // order to finish.
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_error = program + " failed: " + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool FtpFixture::ensurePamService(const QString& name, const QByteArray& content)
{
    const QString pamFile = QStringLiteral("/etc/pam.d/") + name;
    // An existing service is kept as it is, whatever its content.
    if (QFileInfo::exists(pamFile))
        return true;
    // Written under a name unique to this process and then moved in, so another run never reads a
    // half-written file.
    QFile file(pamFile + QStringLiteral(".new%1").arg(QCoreApplication::applicationPid()));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0) {
        m_error = "Unable to write the PAM service: " + file.errorString();
        return false;
    }
    file.close();
    QFile::rename(file.fileName(), pamFile); // whoever comes first wins; same content
    // Removes the temporary file when the rename lost to another run; after a successful rename
    // there is nothing left to remove.
    QFile::remove(file.fileName());
    return true;
}

bool FtpFixture::ensureAccount()
{
    if (!ensurePamService(QLatin1String(pamService),
                          "auth required pam_unix.so\naccount required pam_unix.so\n"
                          "session optional pam_permit.so\n")
        || !ensurePamService(QLatin1String(pamDenyService),
                             "auth required pam_deny.so\naccount required pam_deny.so\n"
                             "session optional pam_permit.so\n"))
        return false;
    // Several fixtures may run at once; useradd and chpasswd lock the account files, so a
    // collision is retried.
    for (int attempt = 0; attempt < 10; ++attempt) {
        QProcess id;
        id.start(QStringLiteral("id"), {QLatin1String(user)});
        id.waitForFinished(5000);
        // useradd runs only for a missing account; chpasswd sets the password every time.
        const bool exists = id.exitStatus() == QProcess::NormalExit && id.exitCode() == 0;
        const bool ok = (exists
                         || runAsRoot(QStringLiteral("useradd"),
                                      {QStringLiteral("--system"), QStringLiteral("-M"),
                                       QStringLiteral("-d"), QStringLiteral("/"),
                                       QStringLiteral("-s"), QStringLiteral("/usr/sbin/nologin"),
                                       QLatin1String(user)}))
            && runAsRoot(QStringLiteral("chpasswd"), {},
                         QByteArray(user) + ':' + QByteArray(password) + '\n');
        if (ok)
            return true;
        // Ten attempts 300 ms apart give a colliding run about three seconds to release the lock.
        QThread::msleep(300);
    }
    return false;
}

bool FtpFixture::start(quint16 port, qint64 maxRate, bool denyLogins)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No temporary folder");
        return false;
    }
    if (!ensureAccount())
        return false;
    // Looked up on PATH and in /usr/sbin.
    const QString vsftpd = QStandardPaths::findExecutable(QStringLiteral("vsftpd"),
                                                          {QStringLiteral("/usr/sbin")});
    if (vsftpd.isEmpty()) {
        m_error = QStringLiteral("vsftpd is not installed");
        return false;
    }
    // An empty folder readable by all, used as vsftpd's secure_chroot_dir.
    const QString empty = m_dir.path() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    QFile::setPermissions(empty, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // background=NO keeps the server in the process started, so m_server can stop it;
    // write_enable=NO makes the tree read-only; delay_failed_login=0 answers a denied login at
    // once.
    QString config = QStringLiteral(
        "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\n"
        "background=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=NO\n"
        "local_root=%2\npam_service_name=%3\nuserlist_enable=NO\nsecure_chroot_dir=%4\n"
        "seccomp_sandbox=NO\nxferlog_enable=YES\nxferlog_std_format=NO\nvsftpd_log_file=%5\n"
        "dirmessage_enable=NO\ndelay_failed_login=0\n"
        "pasv_enable=YES\npasv_address=127.0.0.1\nmax_per_ip=0\nmax_clients=0\n")
                         .arg(port).arg(root(), QLatin1String(denyLogins ? pamDenyService : pamService), empty,
                              logPath());
    // local_max_rate, in bytes per second, caps transfers; a value of 0 or less leaves them
    // uncapped.
    if (maxRate > 0)
        config += QStringLiteral("local_max_rate=%1\n").arg(maxRate);
    // Locks the account into root(), so the client's login folder is the served root.
    if (m_loginFolderIsRoot)
        config += QStringLiteral("chroot_local_user=YES\nallow_writeable_chroot=YES\n");
    const QString configPath = m_dir.path() + QStringLiteral("/vsftpd.conf");
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
        m_error = "Unable to write the server configuration: " + file.errorString();
        return false;
    }
    file.close();
    // A server from an earlier run may still hold the port; waits up to ten seconds for it to
    // refuse connections.
    if (!waitUntil([port] { return !portAccepts(port); }, 10000)) {
        m_error = QStringLiteral("Port %1 is taken").arg(port);
        return false;
    }
    // Set before the start, so stop() also waits on the port after a failed start.
    m_port = port;
    if (!m_server.start(vsftpd, {configPath}, port, 10000)) {
        m_error = m_server.errorString();
        return false;
    }
    return true;
}

void FtpFixture::stop()
{
    m_server.stop();
    // Waits for the port to refuse connections, so a following start() finds it free.
    if (m_port)
        waitUntil([this] { return !portAccepts(m_port); }, 10000);
}

int FtpFixture::connectionCount() const
{
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    // Counts the server's "CONNECT: Client" log entries; 0 while there is no log.
    return log.readAll().count("CONNECT: Client");
}

bool FtpFixture::addFolder(const QString& relativePath)
{
    QString path = root();
    // Each level is created and given 0755 in turn. Empty parts are skipped, so "a//b/" makes a
    // and a/b, and an empty path adds nothing.
    for (const QString& part : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (!QDir().mkpath(path) || !QFile::setPermissions(path, readableDir))
            return false;
    }
    return true;
}

bool FtpFixture::addFile(const QString& relativePath, const QByteArray& content)
{
    const QString folder = QFileInfo(relativePath).path();
    // QFileInfo gives "." for a path with no folder, and such a path needs no folder created.
    if (folder != QLatin1String(".") && !addFolder(folder))
        return false;
    QFile file(root() + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    // 0644, so the server can read it.
    return QFile::setPermissions(file.fileName(), readableFile);
}

} // namespace TestSupport
