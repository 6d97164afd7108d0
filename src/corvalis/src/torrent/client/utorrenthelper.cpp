#include "torrent/client/utorrenthelper.h"

#include "sys/pathprober.h"
#include "torrent/bencode/bencodewriter.h"
#include "torrent/client/privatesavefile.h"
#include "torrent/client/utorrentconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace Torrent::Client {

UTorrentHelper::UTorrentHelper(const QString& appConfigDirPath, const QString& initialConfigFilePath)
    : UBitTorrentHelperBase(appConfigDirPath, QStringLiteral("uTorrent"))
    , m_initialConfigFilePath(initialConfigFilePath)
{
    if (m_initialConfigFilePath.isEmpty()) {
        const QString above = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absoluteFilePath();
        m_initialConfigFilePath = QDir::cleanPath(above) + QStringLiteral("/SharedSupport/")
            + QStringLiteral("utorrentconfig/") + m_settingsFileName;
    }
}

QByteArray UTorrentHelper::initialSettings()
{
    // What a fresh uTorrent needs of its own settings: the port it listens on, away from the
    // ports of the well-known services and of the other clients' defaults.
    Bencode::Dictionary settings;
    settings.insert(UTorrentConfig::ListenPortKey, qlonglong(QRandomGenerator::system()->bounded(20000, 60000)));
    bool ok = false;
    return Bencode::BencodeWriter().makeContent(settings, &ok);
}

bool UTorrentHelper::checkConfigFile()
{
    const QString folder = Sys::PathProber().appDataPath() + QStringLiteral("/uTorrent");
    const QString settings = folder + QLatin1Char('/') + m_settingsFileName;
    if (QFileInfo::exists(settings))
        return true;
    if (!QDir().mkpath(folder)) {
        qWarning() << "Unable to copy inner initial config file for uTorrent";
        return false;
    }
    if (QFileInfo::exists(m_initialConfigFilePath)) {
        if (!QFile::copy(m_initialConfigFilePath, settings)) {
            qWarning() << "Unable to copy inner initial config file for uTorrent";
            return false;
        }
        return true;
    }
    // No file ships beside this program: the initial settings are made here instead.
    QString why;
    if (!PrivateSaveFile::write(settings, initialSettings(), 0600, &why)) {
        qWarning().noquote() << "Unable to make the initial config file for uTorrent:" << why;
        return false;
    }
    return true;
}

} // namespace Torrent::Client
