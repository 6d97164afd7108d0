/*
 * Maps Vuze's bencoded azureus.config to the shared config fields and back. The parse methods fill
 * the listen port, proxy type, address, port and download path from values(), failing with code 4
 * on a missing TCP port, an unknown proxy version or an unreadable value. The write methods store
 * those fields again. processConstParams and processFirstRunParams add the fixed settings and the
 * proxy account.
 */
#include "torrent/client/vuzeconfig.h"

namespace Torrent::Client {

namespace {

const QByteArray ProxyUserKey("Proxy.Username");
const QByteArray ProxyPasswordKey("Proxy.Password");

} // namespace

const QByteArray VuzeConfig::TcpListenPortKey("TCP.Listen.Port");
const QByteArray VuzeConfig::UdpListenPortKey("UDP.Listen.Port");
const QByteArray VuzeConfig::UdpNonDataListenPortKey("UDP.NonData.Listen.Port");
const QByteArray VuzeConfig::ProxyVersionKey("Proxy.Data.SOCKS.version");
const QByteArray VuzeConfig::ProxyAddressKey("Proxy.Host");
const QByteArray VuzeConfig::ProxyPortKey("Proxy.Port");
const QByteArray VuzeConfig::DownloadPathKey("Default save path");

// The proxy version is stored as text. This one table serves both reading and writing, so a type
// absent from it can be neither read nor written.
const QList<QPair<QByteArray, int>> VuzeConfig::ProxyValues = {
    {"V4", Socks4},
    {"V4a", Socks4a},
    {"V5", Socks5},
};

// Applied on each save by processConstParams. The numbers are qlonglong so they stay integers, and
// one value is the byte string "Plain".
const QList<QPair<QByteArray, QVariant>> VuzeConfig::SetupFields = {
    {"User Mode", qlonglong(2)},
    {"Enable.Proxy", qlonglong(1)},
    {"Enable.SOCKS", qlonglong(1)},
    {"Proxy.Data.Enable", qlonglong(1)},
    {"Proxy.Data.SOCKS.inform", qlonglong(1)},
    {"Proxy.Data.Same", qlonglong(1)},
    {"Start On Login", QVariant()},
    {"Peer Source Selection Default.DHT", qlonglong(1)},
    {"Peer Source Selection Default.Plugin", qlonglong(0)},
    {"Peer Source Selection Default.PeerExchange", qlonglong(1)},
    {"Sharing Permit DHT", qlonglong(0)},
    {"Server Enable UDP", qlonglong(1)},
    {"Plugin.DHT.dht.enabled", qlonglong(0)},
    {"Tracker Port UDP Enable", qlonglong(1)},
    {"peercontrol.prefer.udp", qlonglong(0)},
    {"network.transport.encrypted.require", qlonglong(1)},
    {"network.transport.encrypted.min_level", QByteArray("Plain")},
    {"network.transport.encrypted.fallback.incoming", qlonglong(1)},
    {"network.transport.encrypted.fallback.outgoing", qlonglong(0)},
};

bool VuzeConfig::processConstParams()
{
    applyFields(SetupFields);
    return true;
}

bool VuzeConfig::processFirstRunParams(bool /*firstRun*/)
{
    // Only the user name and password are toggled here. With no account both keys are removed, so
    // no old account remains.
    if (hasCredentials()) {
        values().insert(ProxyUserKey, login().toUtf8());
        values().insert(ProxyPasswordKey, password().toUtf8());
    } else {
        values().remove(ProxyUserKey);
        values().remove(ProxyPasswordKey);
    }
    return true;
}

bool VuzeConfig::parseListenPort()
{
    const QVariant value = values().value(TcpListenPortKey);
    // A missing TCP port is an error and leaves m_listenPort at -1, which writeListenPort turns
    // into the removal of all three port keys.
    if (!value.isValid()) {
        m_listenPort = -1;
        setError(4, QStringLiteral("\"TCP listen port\" value is null"));
        return false;
    }
    if (!isInteger(value)) {
        m_listenPort = -1;
        setError(4, QStringLiteral("Failed converting \"TCP listen port\" value from variant to int"));
        return false;
    }
    m_listenPort = int(value.toLongLong());
    return true;
}

bool VuzeConfig::parseProxyType()
{
    const QVariant value = values().value(ProxyVersionKey);
    if (!value.isValid()) {
        m_proxyType = ProxyDisabled;
        return true;
    }
    const QByteArray stored = value.toByteArray();
    for (const auto& known : ProxyValues) {
        // Only byte strings can match: a stored "V4a" gives Socks4a, while an integer or "V6"
        // falls through to the error.
        if (value.typeId() == QMetaType::QByteArray && stored == known.first) {
            m_proxyType = known.second;
            return true;
        }
    }
    m_proxyType = UndefinedProxy;
    setError(4, QStringLiteral("Unknown proxy type ") + QString::fromLatin1(stored));
    return false;
}

bool VuzeConfig::parseProxyAddress()
{
    m_proxyAddress = values().value(ProxyAddressKey).toByteArray();
    return true;
}

bool VuzeConfig::parseProxyPort()
{
    const QVariant value = values().value(ProxyPortKey);
    if (!value.isValid()) {
        // An absent key means the port is unset (-1), not a default port.
        m_proxyPort = -1;
        return true;
    }
    // The file may hold the number as text or as an integer.
    bool ok = false;
    int port = -1;
    if (isInteger(value)) {
        port = int(value.toLongLong());
        ok = true;
    } else if (value.typeId() == QMetaType::QByteArray) {
        // For example, " 1080 " is trimmed and gives 1080, while "abc" fails toInt and reports an
        // error.
        port = value.toByteArray().trimmed().toInt(&ok);
    }
    if (!ok) {
        m_proxyPort = -1;
        setError(4, QStringLiteral("Failed converting \"proxy port\" value from variant to int"));
        return false;
    }
    m_proxyPort = port;
    return true;
}

bool VuzeConfig::parseDownloadPath()
{
    const QVariant value = values().value(DownloadPathKey);
    // No value, or a value that is not a byte string, gives an empty path without error.
    m_downloadPath = value.typeId() == QMetaType::QByteArray ? pathFromBytes(value.toByteArray())
                                                              : QString();
    return true;
}

bool VuzeConfig::writeListenPort()
{
    // The UDP ports always follow the TCP port.
    for (const QByteArray& key : {TcpListenPortKey, UdpListenPortKey, UdpNonDataListenPortKey}) {
        // One port, or -1, applies to all three keys alike: the TCP, UDP and UDP non-data ports
        // always get the same number.
        if (m_listenPort < 0)
            values().remove(key);
        else
            values().insert(key, qlonglong(m_listenPort));
    }
    return true;
}

bool VuzeConfig::writeProxyType()
{
    // Disabled and undefined have no entry in ProxyValues, so they end at the code 3 error like
    // any unknown value.
    for (const auto& known : ProxyValues) {
        if (known.second == m_proxyType) {
            values().insert(ProxyVersionKey, known.first);
            return true;
        }
    }
    setError(3, QStringLiteral("Error setting proxy type: unknown type value %1").arg(m_proxyType));
    return false;
}

bool VuzeConfig::writeProxyAddress()
{
    values().insert(ProxyAddressKey, m_proxyAddress);
    return true;
}

bool VuzeConfig::writeProxyPort()
{
    // The port is written as text, so 1080 becomes "1080"; parseProxyPort reads both text and
    // integers.
    if (m_proxyPort < 0)
        values().remove(ProxyPortKey);
    else
        values().insert(ProxyPortKey, QByteArray::number(m_proxyPort));
    return true;
}

bool VuzeConfig::writeDownloadPath()
{
    // An empty path removes the key, and parseDownloadPath reads that back as an empty path.
    if (m_downloadPath.isEmpty())
        values().remove(DownloadPathKey);
    else
        values().insert(DownloadPathKey, bytesFromPath(m_downloadPath));
    return true;
}

} // namespace Torrent::Client
