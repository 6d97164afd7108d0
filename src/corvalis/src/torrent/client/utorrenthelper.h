#pragma once

#include "torrent/client/ubittorrenthelperbase.h"

namespace Torrent::Client {

// uTorrent, whose initial settings file ships with this application (or, without one, is
// made at first use), so that a uTorrent that has never run can still be set up.
class UTorrentHelper : public UBitTorrentHelperBase
{
public:
    // An empty `initialConfigFilePath` means the file inside this application's own
    // bundle: <bundle>/Contents/SharedSupport/utorrentconfig/settings.dat.
    explicit UTorrentHelper(const QString& appConfigDirPath, const QString& initialConfigFilePath = QString());

    QString initialConfigFilePath() const { return m_initialConfigFilePath; }
    // The settings file a uTorrent starts from when none ships with this application.
    static QByteArray initialSettings();

protected:
    bool checkConfigFile() override;

private:
    QString m_initialConfigFilePath;
};

} // namespace Torrent::Client
