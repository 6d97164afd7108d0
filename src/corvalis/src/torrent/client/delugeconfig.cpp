/*
 * Reads and writes Deluge's core.conf through a JsonTextDocument and touches only its second
 * object, the settings. parseParams() reads the listening port, the proxy and the download folder
 * into the inherited fields and keeps the values it read. writeParams() writes the port and the
 * folder back only when they changed, and always writes the proxy type and host.
 * processConstParams() writes the fixed privacy table, and processFirstRunParams() writes the
 * proxy login. expectedCoreConfig() turns the same table, plus the proxy, into what
 * DelugeSettingsCheck must see the daemon report.
 */
#include "torrent/client/delugeconfig.h"

#include "torrent/client/delugesettingscheck.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QStandardPaths>

namespace Torrent::Client {

namespace {

// Deluge's proxy types.
constexpr int NoProxy = 0;
constexpr int Socks4Proxy = 1;
constexpr int Socks5Proxy = 2;
// The login variants differ only in whether Deluge sends the account. Reading maps both forms to
// one proxy type; writing picks the form by hasCredentials().
constexpr int Socks5WithLogin = 3;
constexpr int HttpProxy = 4;
constexpr int HttpWithLogin = 5;

// Used when the file names no daemon_port.
constexpr int DefaultDaemonPort = 58846;

const QString Proxy = QStringLiteral("proxy");

// A setting the privacy copy fixes, by its path in the settings object, with its value.
struct FixedSetting
{
    // Keys from the settings object down; the proxy entries nest one level into "proxy".
    QStringList path;
    QVariant value;
};

const QList<FixedSetting>& fixedSettings()
{
    // Both writing (processConstParams) and checking (expectedCoreConfig) use this one table, so
    // what is written and what is expected come from the same list.
    static const QList<FixedSetting> settings = {
        {{QStringLiteral("dht")}, false},
        {{QStringLiteral("lsd")}, false},
        {{QStringLiteral("upnp")}, false},
        {{QStringLiteral("natpmp")}, false},
        {{QStringLiteral("listen_interface")}, QStringLiteral("127.0.0.1")},
        {{QStringLiteral("outgoing_interface")}, QStringLiteral("lo")},
        {{QStringLiteral("new_release_check")}, false},
        {{QStringLiteral("allow_remote")}, false},
        {{QStringLiteral("enabled_plugins")}, QVariantList()},
        {{Proxy, QStringLiteral("proxy_hostnames")}, true},
        {{Proxy, QStringLiteral("proxy_peer_connections")}, true},
        {{Proxy, QStringLiteral("proxy_tracker_connections")}, true},
        {{Proxy, QStringLiteral("force_proxy")}, true},
        {{Proxy, QStringLiteral("anonymous_mode")}, true},
    };
    return settings;
}

// Renders a table value as JSON text for setValue: a bool as true or false, a string quoted, an
// empty list as [], and any other type as a number through toLongLong.
QByteArray json(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::QString:
        return JsonTextDocument::quoted(value.toString());
    case QMetaType::QVariantList:
        return value.toList().isEmpty() ? "[]" : QByteArray();
    default:
        return QByteArray::number(value.toLongLong());
    }
}

} // namespace

bool DelugeConfig::parseDocument(const QByteArray& content, QString* why)
{
    if (!m_document.parse(content)) {
        *why = m_document.errorString();
        return false;
    }
    // A file holding only the settings object, with no header, is refused here, since
    // SettingsObject = 1 would point past it.
    if (m_document.objectCount() != 2) {
        *why = QStringLiteral("%1 objects where a version header and the settings were due").arg(m_document.objectCount());
        return false;
    }
    return true;
}

bool DelugeConfig::set(const QStringList& path, const QByteArray& text)
{
    // A missing parent object is made first. Setting proxy.type in a file without "proxy" writes
    // "proxy": {} and then the member. Only one level is made, which covers every path used in
    // this file.
    if (path.size() > 1 && !value(path.mid(0, path.size() - 1)))
        m_document.setValue(SettingsObject, path.mid(0, path.size() - 1), "{}");
    if (m_document.setValue(SettingsObject, path, text))
        return true;
    setError(3, QStringLiteral("Unable to set \"%1\" in \"%2\"").arg(path.join(QLatin1Char('.')), m_path));
    return false;
}

bool DelugeConfig::parseParams()
{
    // listen_ports holds a range; only its first port is kept, and -1 when it is missing or empty.
    const QJsonArray ports = value({QStringLiteral("listen_ports")}).value_or(QJsonValue()).toArray();
    m_listenPortRead = ports.isEmpty() ? -1 : ports.first().toInt(-1);
    m_listenPort = m_listenPortRead;
    // A file without proxy.type counts as no proxy; a value that is not a number gives -1, hence
    // UndefinedProxy.
    switch (value({Proxy, QStringLiteral("type")}).value_or(QJsonValue(NoProxy)).toInt(-1)) {
    case NoProxy: m_proxyType = ProxyDisabled; break;
    case Socks4Proxy: m_proxyType = Socks4; break;
    case Socks5Proxy:
    case Socks5WithLogin: m_proxyType = Socks5; break;
    case HttpProxy:
    case HttpWithLogin: m_proxyType = Http; break;
    default: m_proxyType = UndefinedProxy; break;
    }
    m_proxyAddress = value({Proxy, QStringLiteral("hostname")}).value_or(QJsonValue()).toString().toUtf8();
    m_proxyPort = value({Proxy, QStringLiteral("port")}).value_or(QJsonValue()).toInt(-1);
    m_downloadPathRead = value({QStringLiteral("download_location")}).value_or(QJsonValue()).toString();
    m_downloadPath = m_downloadPathRead;
    return true;
}

// Without credentials both fields are written empty, which clears an account written earlier.
bool DelugeConfig::processFirstRunParams(bool /*firstRun*/)
{
    // Runs on every write, so a changed account reaches the file too.
    return set({Proxy, QStringLiteral("username")}, JsonTextDocument::quoted(hasCredentials() ? login() : QString()))
        && set({Proxy, QStringLiteral("password")}, JsonTextDocument::quoted(hasCredentials() ? password() : QString()));
}

bool DelugeConfig::processConstParams()
{
    // Stops at the first path that cannot be set; set() has already recorded the error.
    for (const FixedSetting& setting : fixedSettings()) {
        if (!set(setting.path, json(setting.value)))
            return false;
    }
    return true;
}

bool DelugeConfig::writeParams()
{
    int type = NoProxy;
    switch (m_proxyType) {
    // For example, Socks5 with an account writes 3, and without one it writes 2.
    case Socks5: type = hasCredentials() ? Socks5WithLogin : Socks5Proxy; break;
    case ProxyDisabled: type = NoProxy; break;
    case Socks4: type = Socks4Proxy; break;
    case Http: type = hasCredentials() ? HttpWithLogin : HttpProxy; break;
    default:
        setError(3, QStringLiteral("Error setting proxy type: unknown type value %1").arg(m_proxyType));
        return false;
    }
    // A listening port or folder that was not changed keeps the file's own form (a range of
    // ports, for one).
    if (m_listenPort >= 0 && m_listenPort != m_listenPortRead
        && !set({QStringLiteral("listen_ports")}, '[' + QByteArray::number(m_listenPort) + ", " + QByteArray::number(m_listenPort) + ']'))
        return false;
    // The same rule applies to the folder: an empty or unchanged path leaves download_location as
    // it was.
    if (!m_downloadPath.isEmpty() && m_downloadPath != m_downloadPathRead
        && !set({QStringLiteral("download_location")}, JsonTextDocument::quoted(m_downloadPath)))
        return false;
    // A port of 0 or less leaves the file's port alone.
    return set({Proxy, QStringLiteral("type")}, QByteArray::number(type))
        && set({Proxy, QStringLiteral("hostname")}, JsonTextDocument::quoted(QString::fromUtf8(m_proxyAddress)))
        && (m_proxyPort <= 0 || set({Proxy, QStringLiteral("port")}, QByteArray::number(m_proxyPort)));
}

QVariantMap DelugeConfig::expectedCoreConfig() const
{
    QVariantMap expected;
    for (const FixedSetting& setting : fixedSettings())
        expected.insert(setting.path.join(QLatin1Char('.')), setting.value);
    // SOCKS5 is expected whatever m_proxyType holds, in the login form when there is an account.
    expected.insert(QStringLiteral("proxy.type"), hasCredentials() ? Socks5WithLogin : Socks5Proxy);
    expected.insert(QStringLiteral("proxy.hostname"), QString::fromUtf8(m_proxyAddress));
    expected.insert(QStringLiteral("proxy.port"), m_proxyPort);
    // Without an account, no username or password enters the expectation.
    if (hasCredentials()) {
        expected.insert(QStringLiteral("proxy.username"), login());
        expected.insert(QStringLiteral("proxy.password"), password());
    }
    return expected;
}

int DelugeConfig::daemonPort() const
{
    return value({QStringLiteral("daemon_port")}).value_or(QJsonValue()).toInt(DefaultDaemonPort);
}

std::unique_ptr<SettingsCheck> DelugeConfig::createSettingsCheck() const
{
    // When deluge-console is not found, the empty program path makes the check give up at its
    // start. The daemon's folder is that of core.conf, where its auth file lies.
    return std::make_unique<DelugeSettingsCheck>(QStandardPaths::findExecutable(QStringLiteral("deluge-console")),
                                                 QFileInfo(m_path).path(), daemonPort(), expectedCoreConfig());
}

} // namespace Torrent::Client
