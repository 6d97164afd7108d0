/*
 * Loads the application's INI settings into per-group value structs, checks each value as it goes,
 * and writes the structs back. read resets everything to defaults, then lets each readX step
 * overwrite what it can parse and note through noteReset what had to stay at the default. Any
 * noted key, or a file the parser rejects, makes read rewrite the whole file from memory, after a
 * damaged file has been copied aside. One shared object lives between instance() and
 * freeInstance(). The readX and writeSections steps expect read or write to have opened the
 * settings object first.
 */
#include "core/applicationsettings.h"

#include "torrent/client/clientkind.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>


namespace Core {

namespace {

// Each group is one INI section; readX and writeSections use the same names so that a written file
// reads back.
const QString generalGroup = QStringLiteral("general_settings");
const QString connectionGroup = QStringLiteral("connection_settings");
const QString clientGroup = QStringLiteral("client_settings");
const QString torrentsGroup = QStringLiteral("torrents_settings");
const QString statisticsGroup = QStringLiteral("statistics_settings");
const QString miscGroup = QStringLiteral("misc_settings");
const QString desktopGroup = QStringLiteral("desktop_settings");

const QString lastUpdateKey = QStringLiteral("last_update");
const QString updateModeKey = QStringLiteral("update_mode");
const QString launchAtStartupKey = QStringLiteral("launch_at_startup");
const QString silentStartKey = QStringLiteral("silent_start");
const QString showTrayNotificationsKey = QStringLiteral("show_tray_notifications");
const QString showConnectionErrorsKey = QStringLiteral("show_connection_errors");
const QString useBuiltinClientKey = QStringLiteral("use_builtin_client");
const QString useTunnelKey = QStringLiteral("use_tunnel");
const QString serverSelectionKey = QStringLiteral("server_selection");
const QString serverRowKey = QStringLiteral("server_row");
const QString selectedClientKey = QStringLiteral("selected_client");
const QString wizardCompletedKey = QStringLiteral("wizard_completed");
const QString savePathKey = QStringLiteral("save_path");
const QString statisticsEnabledKey = QStringLiteral("statistics_enabled");
const QString firstRunKey = QStringLiteral("first_run");
const QString closeDialogAlwaysAskKey = QStringLiteral("close_dialog_always_ask");
const QString clientRestartDialogAlwaysAskKey = QStringLiteral("client_restart_dialog_always_ask");
const QString defaultTorrentHandlerKey = QStringLiteral("default_torrent_handler");
const QString previousMagnetHandlerKey = QStringLiteral("previous_magnet_handler");
const QString previousTorrentFileHandlerKey = QStringLiteral("previous_torrent_file_handler");

// Appended to the settings path for the copy of a damaged file, so a.ini is kept as a.ini.damaged.
const QString damagedSuffix = QStringLiteral(".damaged");

// The highest client type of this version; the types are numbered from 1 without a gap.
int lastClientType()
{
    // Starts at 0, so with no client kinds the only accepted selected_client is 0.
    int last = 0;
    for (const Torrent::Client::ClientKind* kind : Torrent::Client::ClientKind::all())
        last = qMax(last, int(kind->type()));
    return last;
}

// The settings class hands an unquoted value with commas back as a list.
QString textValue(const QSettings& settings, const QString& key)
{
    const QVariant value = settings.value(key);
    // For example, an unquoted save_path=a,b comes back as the list a and b and is rejoined as "a,
    // b".
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool isUsableFolder(const QString& path)
{
    // Empty and relative paths are refused outright, and nothing is created for them.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    // An existing folder is taken as it is; a missing one is created and checked again, so a path
    // that names a file fails.
    return QFileInfo(path).isDir() || (QDir().mkpath(path) && QFileInfo(path).isDir());
}

// Opens a settings group for one scope and closes it on every way out, so an early return in a
// readX step never leaves later keys inside the wrong section.
class GroupScope
{
public:
    GroupScope(QSettings& settings, const QString& group) : m_settings(settings) { m_settings.beginGroup(group); }
    ~GroupScope() { m_settings.endGroup(); }
    GroupScope(const GroupScope&) = delete;
    GroupScope& operator=(const GroupScope&) = delete;

private:
    QSettings& m_settings;
};

} // namespace

ApplicationSettings* ApplicationSettings::s_instance = nullptr;

ApplicationSettings* ApplicationSettings::instance()
{
    // Created on first use; after freeInstance the next call makes a fresh, unread object.
    if (!s_instance)
        s_instance = new ApplicationSettings;
    return s_instance;
}

void ApplicationSettings::freeInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

QString ApplicationSettings::defaultSavePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QDir::separator()
        + QStringLiteral("Downloads");
}

ApplicationSettings::ApplicationSettings() = default;
ApplicationSettings::~ApplicationSettings() = default;

bool ApplicationSettings::read(const QString& path)
{
    // A second read starts clean: the old file is let go and the values return to their defaults
    // before the new file is opened.
    if (m_settings) {
        m_settings.reset();
        m_errorString.clear();
        resetToDefaults();
    }
    m_resetKeys.clear();
    m_damagedValue = false;
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);

    // A missing file skips reading and goes straight to writing every default, which creates it.
    const bool existed = QFileInfo::exists(path);
    if (existed) {
        // A file the INI reader cannot take apart reads as empty; what it held is kept aside.
        // (The file is parsed at the first access.)
        m_settings->allKeys();
        if (m_settings->status() == QSettings::FormatError)
            m_damagedValue = true;
        // Defaults come first, so any key a readX step leaves alone keeps its default.
        resetToDefaults();
        readSections();
        // A file read without any reset or damage is left on disk exactly as it is.
        if (m_resetKeys.isEmpty() && !m_damagedValue)
            return true;
        qWarning().noquote() << "Application settings reset to their defaults:" << m_resetKeys.join(QStringLiteral(", "));
        // The file would be rewritten without what could not be read: the user's file is
        // kept beside it first, or not rewritten at all.
        if (m_damagedValue && !keepDamagedCopy(path)) {
            qWarning().noquote() << "Application settings file left as it is:" << m_errorString;
            // Still true: the values in memory hold defaults in place of what could not be read,
            // while the file on disk keeps the user's text.
            return true;
        }
    }
    // Rewrites every key from memory, which fills in missing keys and replaces damaged ones.
    writeSections();
    if (!flush())
        qWarning() << "Unable to write application settings file" << path;
    // Every path returns true: a failed write is only logged, and the start carries on with the
    // values in memory.
    return true;
}

bool ApplicationSettings::write()
{
    m_errorString.clear();
    if (!m_settings) {
        m_errorString = QStringLiteral("Application settings file is not open");
        return false;
    }
    // The settings class keeps its first error for good; after a failed flush a fresh
    // object tells whether this one succeeds (every key is set again from memory).
    if (m_settings->status() == QSettings::AccessError)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    writeSections();
    return flush();
}

void ApplicationSettings::resetToDefaults()
{
    // Each struct's own initial values are the defaults; read uses this both when reopening and
    // just before reading sections.
    m_general = GeneralParams();
    m_connection = ConnectionParams();
    m_client = ClientParams();
    m_torrents = TorrentsParams();
    m_statistics = StatisticsParams();
    m_misc = MiscParams();
    m_desktop = DesktopParams();
}

void ApplicationSettings::readSections()
{
    readGeneral();
    readConnection();
    readClient();
    readTorrents();
    readStatistics();
    readMisc();
    readDesktop();
}

void ApplicationSettings::noteReset(const QString& key, bool damaged)
{
    m_resetKeys << key;
    // Damage is sticky for the whole read: one damaged key is enough to keep a copy of the file
    // before it is rewritten.
    m_damagedValue = m_damagedValue || damaged;
}

void ApplicationSettings::readBool(const QString& key, bool* value, bool required)
{
    // A missing key leaves *value untouched; it counts as a reset only when required, and never as
    // damage.
    if (!m_settings->contains(key)) {
        if (required)
            noteReset(key, false);
        return;
    }
    const QVariant raw = m_settings->value(key);
    // Values this process stored come back as they were set.
    if (raw.typeId() == QMetaType::Bool) {
        *value = raw.toBool();
        return;
    }
    // Only a truth value counts: the variant's own conversion would take any text but "0"
    // and "false" as true.
    const QString text = raw.typeId() == QMetaType::QString ? raw.toString().trimmed().toLower() : QString();
    // For example, " TRUE " trims and lowers to "true" and reads as true, while "yes" or a comma
    // list reads as damage and the default stays.
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        *value = true;
    else if (text == QLatin1String("false") || text == QLatin1String("0"))
        *value = false;
    else
        noteReset(key, true);
}

void ApplicationSettings::readInt(const QString& key, int* value, int minimum, int maximum)
{
    if (!m_settings->contains(key)) {
        noteReset(key, false);
        return;
    }
    const QVariant raw = m_settings->value(key);
    // A comma-separated value arrives as a list and is refused as damaged without any conversion.
    bool ok = raw.typeId() != QMetaType::QStringList;
    // The variant's own int conversion wraps values beyond the int range
    // (selected_client=4294967297 would become 1); go through 64 bits instead.
    const qlonglong number = ok ? raw.toLongLong(&ok) : 0;
    // An out-of-range value, such as selected_client=7 when the last client type is 5, keeps the
    // default and marks the file damaged.
    if (!ok || number < minimum || number > maximum) {
        noteReset(key, true);
        return;
    }
    *value = int(number);
}

void ApplicationSettings::readGeneral()
{
    const GroupScope scope(*m_settings, generalGroup);
    GeneralParams& params = m_general;
    if (!m_settings->contains(lastUpdateKey)) {
        noteReset(lastUpdateKey, false);
    } else {
        // A value that is no date-time reads as the default rather than as an invalid time.
        const QDateTime lastUpdate = m_settings->value(lastUpdateKey).toDateTime();
        // An unparsable date is neither noted nor counted as damage, so on its own it never causes
        // a rewrite.
        if (lastUpdate.isValid())
            params.lastUpdate = lastUpdate;
    }
    readInt(updateModeKey, &params.updateMode);
    readBool(launchAtStartupKey, &params.launchAtStartup);
    readBool(silentStartKey, &params.silentStart);
    readBool(showTrayNotificationsKey, &params.showTrayNotifications);
    readBool(showConnectionErrorsKey, &params.showConnectionErrors);
    // Passed false, so a file without these two keys is neither noted nor rewritten for them.
    readBool(useBuiltinClientKey, &params.useBuiltinClient, false);
    readBool(useTunnelKey, &params.useTunnel, false);
}

void ApplicationSettings::readConnection()
{
    const GroupScope scope(*m_settings, connectionGroup);
    readInt(serverSelectionKey, &m_connection.serverSelection);
    readInt(serverRowKey, &m_connection.serverRow);
}

void ApplicationSettings::readClient()
{
    const GroupScope scope(*m_settings, clientGroup);
    // A client type this version does not know reads as damaged (older versions read the
    // types added after them so too).
    readInt(selectedClientKey, &m_client.selectedClient, 0, lastClientType());
    readBool(wizardCompletedKey, &m_client.wizardCompleted);
}

void ApplicationSettings::readTorrents()
{
    const GroupScope scope(*m_settings, torrentsGroup);
    const QString defaultPath = defaultSavePath();
    // Built from a fresh struct, so entries from an earlier read never mix in; this section notes
    // no reset, so nothing here causes a rewrite by itself.
    TorrentsParams params;
    params.savePath = textValue(*m_settings, savePathKey);
    // A relative path would depend on the folder the program happens to start in.
    if (!isUsableFolder(params.savePath)) {
        params.savePath = defaultPath;
        // The default folder is created when missing; whether that succeeds is not checked.
        QDir().mkpath(defaultPath);
    }
    const QStringList keys = m_settings->childKeys();
    // Every other key in the section is a per-torrent save path, and an empty value falls back to
    // the default folder.
    for (const QString& key : keys) {
        if (key == savePathKey)
            continue;
        const QString path = textValue(*m_settings, key);
        params.torrentSavePaths.insert(key, path.isEmpty() ? defaultPath : path);
    }
    m_torrents = params;
}

void ApplicationSettings::readStatistics()
{
    const GroupScope scope(*m_settings, statisticsGroup);
    readBool(statisticsEnabledKey, &m_statistics.statisticsEnabled);
}

void ApplicationSettings::readMisc()
{
    const GroupScope scope(*m_settings, miscGroup);
    readBool(firstRunKey, &m_misc.firstRun);
    readBool(closeDialogAlwaysAskKey, &m_misc.closeDialogAlwaysAsk);
    readBool(clientRestartDialogAlwaysAskKey, &m_misc.clientRestartDialogAlwaysAsk);
}

void ApplicationSettings::readDesktop()
{
    // Optional: a file of a version before these values chose no default program.
    const GroupScope scope(*m_settings, desktopGroup);
    readBool(defaultTorrentHandlerKey, &m_desktop.defaultTorrentHandler, false);
    m_desktop.previousMagnetHandler = textValue(*m_settings, previousMagnetHandlerKey);
    m_desktop.previousTorrentFileHandler = textValue(*m_settings, previousTorrentFileHandlerKey);
}

void ApplicationSettings::writeSections()
{
    QSettings& s = *m_settings;
    {
        const GroupScope scope(s, generalGroup);
        s.setValue(lastUpdateKey, m_general.lastUpdate);
        s.setValue(updateModeKey, m_general.updateMode);
        s.setValue(launchAtStartupKey, m_general.launchAtStartup);
        s.setValue(silentStartKey, m_general.silentStart);
        s.setValue(showTrayNotificationsKey, m_general.showTrayNotifications);
        s.setValue(showConnectionErrorsKey, m_general.showConnectionErrors);
        s.setValue(useBuiltinClientKey, m_general.useBuiltinClient);
        s.setValue(useTunnelKey, m_general.useTunnel);
    }
    {
        const GroupScope scope(s, connectionGroup);
        s.setValue(serverSelectionKey, m_connection.serverSelection);
        s.setValue(serverRowKey, m_connection.serverRow);
    }
    {
        const GroupScope scope(s, clientGroup);
        s.setValue(selectedClientKey, m_client.selectedClient);
        s.setValue(wizardCompletedKey, m_client.wizardCompleted);
    }
    {
        const GroupScope scope(s, torrentsGroup);
        // Clears the section first, so per-torrent entries removed from memory do not survive in
        // the file.
        s.remove(QString());
        s.setValue(savePathKey, m_torrents.savePath);
        for (auto it = m_torrents.torrentSavePaths.cbegin(); it != m_torrents.torrentSavePaths.cend(); ++it) {
            // Such keys could never be read back as entries of this section.
            if (it.key().isEmpty() || it.key() == savePathKey || it.key().contains(QLatin1Char('/'))
                || it.key().contains(QLatin1Char('\\'))) {
                continue;
            }
            s.setValue(it.key(), it.value());
        }
    }
    {
        const GroupScope scope(s, statisticsGroup);
        s.setValue(statisticsEnabledKey, m_statistics.statisticsEnabled);
    }
    {
        const GroupScope scope(s, miscGroup);
        s.setValue(firstRunKey, m_misc.firstRun);
        s.setValue(closeDialogAlwaysAskKey, m_misc.closeDialogAlwaysAsk);
        s.setValue(clientRestartDialogAlwaysAskKey, m_misc.clientRestartDialogAlwaysAsk);
    }
    {
        const GroupScope scope(s, desktopGroup);
        s.setValue(defaultTorrentHandlerKey, m_desktop.defaultTorrentHandler);
        s.setValue(previousMagnetHandlerKey, m_desktop.previousMagnetHandler);
        s.setValue(previousTorrentFileHandlerKey, m_desktop.previousTorrentFileHandler);
    }
}

bool ApplicationSettings::flush()
{
    m_settings->sync();
    // Only an access error after sync counts as a failed write; a format error from reading does
    // not.
    if (m_settings->status() == QSettings::AccessError) {
        m_errorString = QStringLiteral("Unable to write application settings file");
        return false;
    }
    return true;
}

bool ApplicationSettings::keepDamagedCopy(const QString& path)
{
    const QString damagedPath = path + damagedSuffix;
    // QFile::copy does not overwrite an existing file, so an older damaged copy is removed first
    // and only the newest one is kept.
    if (QFileInfo::exists(damagedPath) && !QFile::remove(damagedPath)) {
        m_errorString = QStringLiteral("Unable to replace %1").arg(damagedPath);
        return false;
    }
    if (!QFile::copy(path, damagedPath)) {
        m_errorString = QStringLiteral("Unable to keep the damaged file as %1").arg(damagedPath);
        return false;
    }
    return true;
}

} // namespace Core
