#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>

class QSettings;

namespace Core {

// The program's own preferences, kept in app.conf. Each value is read on its own: one that is
// missing or unreadable takes its default and is named in resetKeys(), and every other value
// of the file is kept. Reading never fails.
class ApplicationSettings
{
public:
    struct GeneralParams
    {
        QDateTime lastUpdate = QDateTime::fromMSecsSinceEpoch(0);
        int updateMode = 0;
        // Off until the user asks for it, as in the delivered file: a value lost must never
        // make the program start at login on its own.
        bool launchAtStartup = false;
        bool silentStart = false;
        bool showTrayNotifications = true;
        bool showConnectionErrors = false;
        bool useBuiltinClient = false;
        bool useTunnel = true;
    };

    struct ConnectionParams
    {
        int serverSelection = 0;
        int serverRow = 0;
    };

    struct ClientParams
    {
        int selectedClient = 0; // a Torrent::Client::ClientType value
        bool wizardCompleted = false;
    };

    struct TorrentsParams
    {
        QString savePath = ApplicationSettings::defaultSavePath();
        QMap<QString, QString> torrentSavePaths; // file key of a torrent -> its save path
    };

    struct StatisticsParams
    {
        bool statisticsEnabled = true;
    };

    struct MiscParams
    {
        bool firstRun = true;
        bool closeDialogAlwaysAsk = true;
        bool clientRestartDialogAlwaysAsk = true;
    };

    // The desktop's side: whether Corvalis is the user's default program for magnet links and
    // torrent files, and the programs that were before it, given back when it stops being.
    // Optional in the file: a file without them is one of a version that set none.
    struct DesktopParams
    {
        bool defaultTorrentHandler = false;
        QString previousMagnetHandler;  // a desktop entry ("name.desktop"), or empty
        QString previousTorrentFileHandler;
    };

    static ApplicationSettings* instance();
    static void freeInstance();

    // The documents folder + "/Downloads".
    static QString defaultSavePath();

    ApplicationSettings();
    ~ApplicationSettings();
    ApplicationSettings(const ApplicationSettings&) = delete;
    ApplicationSettings& operator=(const ApplicationSettings&) = delete;

    // Always true. A file with values reset is written back complete, keeping its mode;
    // when one of them was there but unreadable, the file as it was is first kept as
    // app.conf.damaged (when that is impossible, the file stays untouched and errorOccurred()
    // tells). errorOccurred() also tells when the completed file could not be written.
    bool read(const QString& path);
    bool write();

    // The keys ("statistics_enabled") whose values were missing or unreadable at the last
    // read and now hold their defaults; for the user to be told once.
    QStringList resetKeys() const { return m_resetKeys; }

    QString errorString() const { return m_errorString; }
    bool errorOccurred() const { return !m_errorString.isEmpty(); }

    GeneralParams generalParams() const { return m_general; }
    void setGeneralParams(const GeneralParams& params) { m_general = params; }
    ConnectionParams connectionParams() const { return m_connection; }
    void setConnectionParams(const ConnectionParams& params) { m_connection = params; }
    ClientParams clientParams() const { return m_client; }
    void setClientParams(const ClientParams& params) { m_client = params; }
    TorrentsParams torrentsParams() const { return m_torrents; }
    void setTorrentsParams(const TorrentsParams& params) { m_torrents = params; }
    StatisticsParams statisticsParams() const { return m_statistics; }
    void setStatisticsParams(const StatisticsParams& params) { m_statistics = params; }
    MiscParams miscParams() const { return m_misc; }
    void setMiscParams(const MiscParams& params) { m_misc = params; }
    DesktopParams desktopParams() const { return m_desktop; }
    void setDesktopParams(const DesktopParams& params) { m_desktop = params; }

private:
    void resetToDefaults();
    void readSections();
    void readGeneral();
    void readConnection();
    void readClient();
    void readTorrents();
    void readStatistics();
    void readMisc();
    void readDesktop();
    void writeSections();
    bool flush();
    bool keepDamagedCopy(const QString& path);

    // Each reads one key of the current group into `value` when it holds a readable value;
    // otherwise `value` keeps its default and the key is noted as reset (a missing key only
    // when `required`).
    void readBool(const QString& key, bool* value, bool required = true);
    void readInt(const QString& key, int* value, int minimum = std::numeric_limits<int>::min(),
                 int maximum = std::numeric_limits<int>::max());
    void noteReset(const QString& key, bool damaged);

    std::unique_ptr<QSettings> m_settings;
    QString m_errorString;
    QStringList m_resetKeys;
    bool m_damagedValue = false; // a reset value was there, but unreadable
    GeneralParams m_general;
    ConnectionParams m_connection;
    ClientParams m_client;
    TorrentsParams m_torrents;
    StatisticsParams m_statistics;
    MiscParams m_misc;
    DesktopParams m_desktop;

    static ApplicationSettings* s_instance;
};

} // namespace Core
