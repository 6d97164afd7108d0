/*
 * Keeps a config type and first-run flag for each torrent client in memory and mirrors them to an
 * INI file, one section per client named by its kind's key. read() loads an existing file or, when
 * none exists, creates one with user config and first run for every client; write() stores memory
 * back. Each error bit in m_errors is set before its operation and cleared only on success, so any
 * early return leaves it set. The object is a lazily made single instance, released by
 * freeInstance().
 */
#include "core/torrentsettings.h"

#include "torrent/client/clientkind.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace Core {

namespace {

const QString configTypeKey = QStringLiteral("config_type");
const QString firstRunKey = QStringLiteral("first_run");
const QString userValue = QStringLiteral("user");
const QString privacyValue = QStringLiteral("privacy");

QString sectionName(Torrent::Client::ClientType type)
{
    const Torrent::Client::ClientKind* kind = Torrent::Client::ClientKind::of(type);
    return kind ? kind->key() : QString();
}

} // namespace

TorrentSettings* TorrentSettings::s_instance = nullptr;

TorrentSettings* TorrentSettings::instance()
{
    if (!s_instance)
        s_instance = new TorrentSettings;
    return s_instance;
}

void TorrentSettings::freeInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

TorrentSettings::TorrentSettings()
{
    // Until a read succeeds every client holds UndefinedConfig, which writeSection() refuses to
    // store.
    resetClients(Torrent::Client::UndefinedConfig, false);
}

TorrentSettings::~TorrentSettings() = default;

bool TorrentSettings::read(const QString& path)
{
    // A second read starts like a fresh object: the old settings object, client values and error
    // bits are dropped first.
    if (m_settings) {
        m_settings.reset();
        resetClients(Torrent::Client::UndefinedConfig, false);
        m_errors = {};
    }
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);

    if (QFileInfo::exists(path)) {
        m_errors |= ReadError;
        // The first section that fails ends the read with ReadError still set; clients read before
        // it keep their file values, the rest stay UndefinedConfig.
        for (const Torrent::Client::ClientType type : Torrent::Client::ClientTypeArray) {
            if (!readSection(type))
                return false;
        }
        m_errors &= ~ConfigErrors(ReadError);
        return true;
    }

    // A missing file is created with every client on the user config and marked as first run.
    resetClients(Torrent::Client::UserConfig, true);
    m_errors |= WriteError;
    if (!writeSections() || !flush())
        return false;
    m_errors &= ~ConfigErrors(WriteError);
    return true;
}

bool TorrentSettings::write()
{
    m_errors |= WriteError;
    if (!m_settings)
        return false;
    // The settings class keeps its first error for good; after a failed flush a fresh
    // object tells whether this one succeeds (every section is set again from memory).
    if (m_settings->status() == QSettings::AccessError)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    if (!writeSections() || !flush())
        return false;
    m_errors &= ~ConfigErrors(WriteError);
    return true;
}

TorrentSettings::ClientParams TorrentSettings::clientParams(Torrent::Client::ClientType type) const
{
    return m_clients.value(type);
}

void TorrentSettings::setClientParams(Torrent::Client::ClientType type, const ClientParams& params)
{
    m_clients.insert(type, params);
}

QString TorrentSettings::errorsString() const
{
    // Spelled out rather than taken from the debug stream, so the log line stays the same
    // whatever form a Qt version gives that stream.
    QStringList bits;
    const uint value = uint(m_errors.toInt());
    // Visits each bit of an unsigned int in turn; shifting past the top bit gives zero and ends
    // the loop. A value of 5 gives "QFlags(0x1|0x4)".
    for (uint bit = 1; bit != 0; bit <<= 1) {
        if (value & bit)
            bits << QStringLiteral("0x") + QString::number(bit, 16);
    }
    return QStringLiteral("QFlags(") + bits.join(QLatin1Char('|')) + QLatin1Char(')');
}

void TorrentSettings::resetClients(Torrent::Client::ConfigType configType, bool firstRun)
{
    m_clients.clear();
    for (const Torrent::Client::ClientType type : Torrent::Client::ClientTypeArray)
        m_clients.insert(type, ClientParams{configType, firstRun});
}

bool TorrentSettings::readSection(Torrent::Client::ClientType type)
{
    m_settings->beginGroup(sectionName(type));
    // absent means the section has no keys at all, present that both keys exist; a section holding
    // just one key is neither and fails below.
    const bool absent = m_settings->childKeys().isEmpty() && m_settings->childGroups().isEmpty();
    const bool present = m_settings->contains(configTypeKey) && m_settings->contains(firstRunKey);
    const QVariant configValue = m_settings->value(configTypeKey);
    const bool firstRun = m_settings->value(firstRunKey).toBool();
    m_settings->endGroup();
    // A file written before the client was known: its own settings are in place, untouched.
    if (absent && Torrent::Client::ClientKind::of(type)->mayBeMissingFromClientsConf()) {
        m_clients.insert(type, ClientParams{Torrent::Client::UserConfig, true});
        return true;
    }
    // config_type must come back as a single string; a value the INI parser split into a list
    // fails here.
    if (!present || configValue.typeId() != QMetaType::QString)
        return false;

    const QString configText = configValue.toString();
    ClientParams params;
    if (configText == userValue)
        params.configType = Torrent::Client::UserConfig;
    else if (configText == privacyValue)
        params.configType = Torrent::Client::PrivacyConfig;
    else
        return false;
    params.firstRun = firstRun;
    m_clients.insert(type, params);
    return true;
}

bool TorrentSettings::writeSection(Torrent::Client::ClientType type)
{
    // Any config type other than user or privacy refuses the write before the client's section is
    // touched.
    const ClientParams params = clientParams(type);
    QString configText;
    if (params.configType == Torrent::Client::UserConfig)
        configText = userValue;
    else if (params.configType == Torrent::Client::PrivacyConfig)
        configText = privacyValue;
    else
        return false;
    m_settings->beginGroup(sectionName(type));
    m_settings->setValue(configTypeKey, configText);
    m_settings->setValue(firstRunKey, params.firstRun);
    m_settings->endGroup();
    return true;
}

bool TorrentSettings::writeSections()
{
    // Stops at the first client that cannot be written; sections already set stay set in the
    // settings object.
    for (const Torrent::Client::ClientType type : Torrent::Client::ClientTypeArray) {
        if (!writeSection(type))
            return false;
    }
    return true;
}

bool TorrentSettings::flush()
{
    m_settings->sync();
    // The settings class keeps an access error once set; write() swaps in a new object when it
    // finds one, so this check reports the current attempt.
    return m_settings->status() != QSettings::AccessError;
}

} // namespace Core
