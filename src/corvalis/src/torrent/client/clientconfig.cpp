/*
 * Drives the read and write order that every settings format follows. open() checks that the file
 * exists, stores the path, then runs the subclass's readFile and parseParams. write() runs the
 * first-run, fixed, field and file steps in turn and stops at the first one that fails.
 * readWholeFile and writePrivately give the subclasses file access that records error 2 or error 3
 * through setError.
 */
#include "torrent/client/clientconfig.h"

#include "torrent/client/privatesavefile.h"
#include "torrent/client/settingscheck.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace Torrent::Client {

bool ClientConfig::open(const QString& path)
{
    // A missing file returns before m_path is set, so path() keeps its previous value and only a
    // warning is logged, with no error code.
    if (!QFileInfo::exists(path)) {
        qWarning().nospace() << "Torrent client config file doesn't exist; " << path
                             << "; try to start and then close torrent client manually to create initialconfig";
        return false;
    }
    m_path = path;
    // The && means parseParams is skipped when readFile fails, so a failed read is never
    // interpreted.
    return readFile() && parseParams();
}

bool ClientConfig::write(bool firstRun)
{
    // Fixed settings come after the credentials, so a key in both ends with the fixed value.
    return processFirstRunParams(firstRun) && processConstParams() && writeParams() && writeFile();
}

QString ClientConfig::proxyTypeString() const
{
    switch (m_proxyType) {
    case UndefinedProxy: return QStringLiteral("Undefined proxy type");
    case ProxyDisabled: return QStringLiteral("Proxy disabled");
    case Socks4: return QStringLiteral("Socks4");
    case Socks4a: return QStringLiteral("Socks4a");
    case Socks5: return QStringLiteral("Socks5");
    case Http: return QStringLiteral("HTTP");
    case Https: return QStringLiteral("HTTPS");
    }
    // Reached when m_proxyType holds a value outside the enum, which setProxyType allows because
    // it takes a plain int.
    return QStringLiteral("Unknown proxy type");
}

void ClientConfig::setAccount(const QString& login, const QString& password)
{
    m_login = login;
    m_password = password;
}

std::unique_ptr<SettingsCheck> ClientConfig::createSettingsCheck() const
{
    // The base class has no way to read a client's effective settings back, so it offers no check.
    return nullptr;
}

bool ClientConfig::readWholeFile(QByteArray* content)
{
    QFile file(m_path);
    if (!file.exists()) {
        setError(2, QStringLiteral("File not exists: \"%1\"").arg(m_path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(2, QStringLiteral("Error when opening file: \"%1\"").arg(m_path));
        return false;
    }
    *content = file.readAll();
    // An empty file is treated as a failure, since there is nothing in it to parse.
    if (content->isEmpty()) {
        setError(2, QStringLiteral("Error when reading file: empty content. QFile error: ") + file.errorString());
        return false;
    }
    return true;
}

bool ClientConfig::writePrivately(const QByteArray& content)
{
    // The new file's mode is credentialMode applied to the current file's mode from modeOf, so a
    // stricter mode already on the file is kept.
    PrivateSaveFile file(m_path, PrivateSaveFile::credentialMode(PrivateSaveFile::modeOf(m_path)));
    if (!file.stage(content)) {
        if (file.createFailed())
            setError(3, QStringLiteral("Error open file in write mode: \"%1\"; QFile error: %2").arg(m_path, file.systemError()));
        else
            setError(3, QStringLiteral("Writing file error; QFile error: ") + file.systemError());
        return false;
    }
    if (!file.commit()) {
        setError(3, QStringLiteral("Writing file error; QFile error: ") + file.systemError());
        return false;
    }
    return true;
}

void ClientConfig::setError(int code, const QString& message)
{
    m_error = code;
    m_errorString = message;
}

} // namespace Torrent::Client
