/*
 * Maps qBittorrent's settings file onto DocumentConfig's fields and back. parseDocument() loads
 * the bytes into m_document, and parseParams() reads the listen port, proxy and download folder
 * from it. The write hooks then set or remove the proxy account, force every row of
 * fixedSettings(), write the Web UI's port and password hash, and write the fields back. The same
 * table feeds expectedPreferences(), so for the fixed keys what is written and what the check
 * expects come from one place. The Web UI port and account are made once per object and shared by
 * later writes and by createSettingsCheck().
 */
#include "torrent/client/qbittorrentconfig.h"

#include "torrent/client/qbittorrentsettingscheck.h"

#include <QHostAddress>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QTcpServer>

namespace Torrent::Client {

namespace {

// Section names as the file's bracketed headers spell them.
const char* const Network = "Network";
const char* const BitTorrent = "BitTorrent";
const char* const Preferences = "Preferences";

// A setting the privacy copy fixes: where it lies, the value as the file holds it, and the
// name and value under which the Web API reports it (none for a key it does not report).
struct FixedSetting
{
    QBittorrentConfig::Key key;
    // Written verbatim with setRawValue, so it is already in the file's own syntax.
    const char* raw;
    const char* preference;
    // The JSON value the Web API gives under preference. It need not match raw: BTProtocol's TCP
    // is reported as 1, and the table pairs LocalHostAuth's true with bypass_local_auth false.
    QJsonValue reported;
};

const QList<FixedSetting>& fixedSettings()
{
    // Built once, on the first call, and shared by processConstParams() and expectedPreferences().
    // Rows whose preference is null are written but not checked.
    static const QList<FixedSetting> settings = {
        {{Network, "Proxy/OnlyForTorrents"}, "false", "proxy_torrents_only", false},
        {{BitTorrent, "Session/ProxyPeerConnections"}, "true", "proxy_peer_connections", true},
        {{BitTorrent, "Session/DHTEnabled"}, "false", "dht", false},
        {{BitTorrent, "Session/LSDEnabled"}, "false", "lsd", false},
        // UPnP and NAT-PMP are one switch in qBittorrent.
        {{Network, "PortForwardingEnabled"}, "false", "upnp", false},
        {{BitTorrent, "Session/BTProtocol"}, "TCP", "bittorrent_protocol", 1},
        {{BitTorrent, "Session/AnonymousModeEnabled"}, "true", "anonymous_mode", true},
        {{BitTorrent, "Session/Interface"}, "lo", "current_network_interface", QStringLiteral("lo")},
        {{BitTorrent, "Session/InterfaceName"}, "lo", nullptr, QJsonValue()},
        {{BitTorrent, "Session/InterfaceAddress"}, "127.0.0.1", "current_interface_address", QStringLiteral("127.0.0.1")},
        {{Preferences, "WebUI/Enabled"}, "true", nullptr, QJsonValue()},
        {{Preferences, "WebUI/Address"}, "127.0.0.1", "web_ui_address", QStringLiteral("127.0.0.1")},
        {{Preferences, "WebUI/UseUPnP"}, "false", "web_ui_upnp", false},
        {{Preferences, "WebUI/HTTPS/Enabled"}, "false", "use_https", false},
        {{Preferences, "WebUI/LocalHostAuth"}, "true", "bypass_local_auth", false},
        {{Preferences, "WebUI/AuthSubnetWhitelistEnabled"}, "false", "bypass_auth_subnet_whitelist_enabled", false},
        {{Preferences, "WebUI/Username"}, QBittorrentConfig::WebUiUserName, "web_ui_username",
         QString::fromLatin1(QBittorrentConfig::WebUiUserName)},
    };
    return settings;
}

// The proxy types of the file and of the Web API.
constexpr char FileSocks5WithLogin[] = "SOCKS5_PW";
constexpr char FileSocks5[] = "SOCKS5";
// Web API codes for the two SOCKS5 forms. expectedPreferences() picks between them on the same
// condition that writeParams() uses to pick between the file's names.
constexpr int ApiSocks5WithLogin = 4;
constexpr int ApiSocks5 = 2;

// PBKDF2 as qBittorrent stores its Web UI password.
constexpr int PasswordIterations = 100000;
constexpr int PasswordSaltBytes = 16;
constexpr int PasswordHashBytes = 64;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // Fills count / 4 words of 32 bits from the system generator. Both counts used here, 24 and
    // 16, are multiples of 4, so every byte is filled.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), count / 4);
    return bytes;
}

// A port on the loopback address that nothing listens on now.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the system choose, and the probe closes when it goes out of scope. If listening
    // fails, 0 is returned, which writeWebUi() reports as an error.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString section(const QBittorrentConfig::Key& key)
{
    // Key holds Latin-1 C strings; these helpers wrap them as QString for IniDocument's calls.
    return QLatin1String(key.section);
}

QString name(const QBittorrentConfig::Key& key)
{
    return QLatin1String(key.key);
}

} // namespace

const QBittorrentConfig::Key QBittorrentConfig::ListenPortKey{BitTorrent, "Session/Port"};
const QBittorrentConfig::Key QBittorrentConfig::ProxyTypeKey{Network, "Proxy/Type"};
const QBittorrentConfig::Key QBittorrentConfig::ProxyAddressKey{Network, "Proxy/IP"};
const QBittorrentConfig::Key QBittorrentConfig::ProxyPortKey{Network, "Proxy/Port"};
const QBittorrentConfig::Key QBittorrentConfig::ProxyUserKey{Network, "Proxy/Username"};
const QBittorrentConfig::Key QBittorrentConfig::ProxyPasswordKey{Network, "Proxy/Password"};
const QBittorrentConfig::Key QBittorrentConfig::DownloadPathKey{BitTorrent, "Session/DefaultSavePath"};

bool QBittorrentConfig::parseDocument(const QByteArray& content, QString* why)
{
    // why is set only on failure, and it must then be non-null.
    if (m_document.parse(content))
        return true;
    *why = m_document.errorString();
    return false;
}

bool QBittorrentConfig::parseParams()
{
    if (!m_webUiAccount.valid())
        m_webUiAccount = std::async(std::launch::async, &QBittorrentConfig::makeWebUiAccount).share();
    // What the file holds is shown as far as it can be read; the write sets what matters.
    const std::optional<qlonglong> listen = m_document.integer(section(ListenPortKey), name(ListenPortKey));
    // A missing or out-of-range port, such as 70000, becomes -1, and writeParams() then leaves the
    // file's value alone.
    m_listenPort = listen && *listen >= 0 && *listen <= 65535 ? int(*listen) : -1;
    // A missing key counts as None. Both SOCKS5 names fold into Socks5 and both HTTP names into
    // Http. An unknown name becomes UndefinedProxy, which writeParams() refuses.
    const QString type = m_document.text(section(ProxyTypeKey), name(ProxyTypeKey)).value_or(QStringLiteral("None"));
    if (type == QLatin1String("None"))
        m_proxyType = ProxyDisabled;
    else if (type == QLatin1String(FileSocks5) || type == QLatin1String(FileSocks5WithLogin))
        m_proxyType = Socks5;
    else if (type == QLatin1String("SOCKS4"))
        m_proxyType = Socks4;
    else if (type == QLatin1String("HTTP") || type == QLatin1String("HTTP_PW"))
        m_proxyType = Http;
    else
        m_proxyType = UndefinedProxy;
    m_proxyAddress = m_document.text(section(ProxyAddressKey), name(ProxyAddressKey)).value_or(QString()).toUtf8();
    const std::optional<qlonglong> port = m_document.integer(section(ProxyPortKey), name(ProxyPortKey));
    // Unlike the listen port, 0 is refused here too, so both 0 and 65536 give -1 and the file's
    // value is kept.
    m_proxyPort = port && *port > 0 && *port <= 65535 ? int(*port) : -1;
    m_downloadPath = m_document.text(section(DownloadPathKey), name(DownloadPathKey)).value_or(QString());
    return true;
}

bool QBittorrentConfig::processFirstRunParams(bool /*firstRun*/)
{
    // Runs on every write, so a changed account reaches the file too.
    if (hasCredentials()) {
        setText(ProxyUserKey, login());
        setText(ProxyPasswordKey, password());
    } else {
        // Without an account, the stored login and password are removed, so the file keeps none
        // from an earlier write.
        m_document.remove(section(ProxyUserKey), name(ProxyUserKey));
        m_document.remove(section(ProxyPasswordKey), name(ProxyPasswordKey));
    }
    return true;
}

bool QBittorrentConfig::processConstParams()
{
    for (const FixedSetting& setting : fixedSettings())
        m_document.setRawValue(section(setting.key), name(setting.key), QByteArray(setting.raw));
    return writeWebUi();
}

QBittorrentConfig::WebUiAccount QBittorrentConfig::makeWebUiAccount()
{
    WebUiAccount account;
    // 24 random bytes give 32 base64url characters with no padding, since 24 is a multiple of 3.
    account.password = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding));
    const QByteArray salt = randomBytes(PasswordSaltBytes);
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha512, account.password.toUtf8(),
                                                               salt, PasswordIterations, PasswordHashBytes);
    // The file's form is a quoted @ByteArray holding the salt and the hash in plain base64, joined
    // by a colon: 24 characters for the 16-byte salt and 88 for the 64-byte hash. It is written
    // raw so that the quotes stay.
    account.stored = "\"@ByteArray(" + salt.toBase64() + ':' + hash.toBase64() + ")\"";
    return account;
}

bool QBittorrentConfig::writeWebUi()
{
    // The port is picked on the first write only and kept, so later writes, expectedPreferences()
    // and the check all use the same one.
    if (m_webUiPort == 0)
        m_webUiPort = freeLoopbackPort();
    if (m_webUiPort == 0) {
        setError(3, QStringLiteral("No free port on 127.0.0.1 for qBittorrent's Web UI"));
        return false;
    }
    if (!m_webUiAccount.valid())
        m_webUiAccount = std::async(std::launch::async, &QBittorrentConfig::makeWebUiAccount).share();
    m_document.setInteger(QLatin1String(Preferences), QStringLiteral("WebUI/Port"), m_webUiPort);
    m_document.setRawValue(QLatin1String(Preferences), QStringLiteral("WebUI/Password_PBKDF2"),
                           m_webUiAccount.get().stored);
    return true;
}

bool QBittorrentConfig::writeParams()
{
    // -1 means the file's value could not be read, and the file is then left as it was.
    if (m_listenPort >= 0)
        m_document.setInteger(section(ListenPortKey), name(ListenPortKey), m_listenPort);
    switch (m_proxyType) {
    case Socks5:
        // The type's login form is written only when there is an account to go with it.
        m_document.setRawValue(section(ProxyTypeKey), name(ProxyTypeKey),
                               hasCredentials() ? QByteArray(FileSocks5WithLogin) : QByteArray(FileSocks5));
        break;
    case ProxyDisabled:
        m_document.setRawValue(section(ProxyTypeKey), name(ProxyTypeKey), "None");
        break;
    case Socks4:
        m_document.setRawValue(section(ProxyTypeKey), name(ProxyTypeKey), "SOCKS4");
        break;
    case Http:
        m_document.setRawValue(section(ProxyTypeKey), name(ProxyTypeKey), hasCredentials() ? "HTTP_PW" : "HTTP");
        break;
    default:
        // UndefinedProxy, or any other value, ends the whole write with an error.
        setError(3, QStringLiteral("Error setting proxy type: unknown type value %1").arg(m_proxyType));
        return false;
    }
    // The address is always written, as an empty text when none was read.
    setText(ProxyAddressKey, QString::fromUtf8(m_proxyAddress));
    if (m_proxyPort > 0)
        m_document.setInteger(section(ProxyPortKey), name(ProxyPortKey), m_proxyPort);
    if (!m_downloadPath.isEmpty())
        setText(DownloadPathKey, m_downloadPath);
    return true;
}

QJsonObject QBittorrentConfig::expectedPreferences() const
{
    QJsonObject expected;
    for (const FixedSetting& setting : fixedSettings()) {
        // Rows without a Web API name, such as InterfaceName and WebUI/Enabled, are left out of
        // the check.
        if (setting.preference)
            expected.insert(QLatin1String(setting.preference), setting.reported);
    }
    expected.insert(QStringLiteral("web_ui_port"), int(m_webUiPort));
    // Always one of the SOCKS5 codes, chosen by whether an account is set.
    expected.insert(QStringLiteral("proxy_type"), hasCredentials() ? ApiSocks5WithLogin : ApiSocks5);
    expected.insert(QStringLiteral("proxy_ip"), QString::fromUtf8(m_proxyAddress));
    expected.insert(QStringLiteral("proxy_port"), m_proxyPort);
    if (hasCredentials()) {
        expected.insert(QStringLiteral("proxy_username"), login());
        expected.insert(QStringLiteral("proxy_password"), password());
    }
    return expected;
}

std::unique_ptr<SettingsCheck> QBittorrentConfig::createSettingsCheck() const
{
    // If no account was started, the check gets an empty password; otherwise get() may wait for
    // the hash.
    const QString password = m_webUiAccount.valid() ? m_webUiAccount.get().password : QString();
    return std::make_unique<QBittorrentSettingsCheck>(m_webUiPort, QString::fromLatin1(WebUiUserName), password,
                                                      expectedPreferences());
}

} // namespace Torrent::Client
