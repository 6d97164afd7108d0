/*
 * Builds the program's settings in a temporary home. The constructor frees all three singletons,
 * has them read app.conf and clients.conf from the config folder, and writes a user.conf with one
 * server. The store methods change the live singletons and write the files. The stored methods
 * read app.conf through a separate ApplicationSettings, so a test can compare what the singleton
 * holds with what reached disk. The destructor frees the singletons again, so the next test starts
 * without them.
 */
#include "support/tempprogramsettings.h"

#include "core/torrentsettings.h"

#include <QDir>
#include <QSettings>

namespace TestSupport {

using Core::ApplicationSettings;
using Core::UserSettings;

TempProgramSettings::TempProgramSettings()
{
    ApplicationSettings::freeInstance();
    UserSettings::freeInstance();
    Core::TorrentSettings::freeInstance();
    // Without the config folder no file can be written, so m_valid stays false.
    if (!m_home.isValid() || !QDir().mkpath(configDir()))
        return;
    m_valid = ApplicationSettings::instance()->read(appConfPath())
              && !ApplicationSettings::instance()->errorOccurred()
              && Core::TorrentSettings::instance()->read(clientsConfPath())
              && storeUserSettings({server(QStringLiteral("First"), QStringLiteral("127.0.0.1"), 22)}, {});
}

TempProgramSettings::~TempProgramSettings()
{
    ApplicationSettings::freeInstance();
    UserSettings::freeInstance();
    Core::TorrentSettings::freeInstance();
}

UserSettings::Server TempProgramSettings::server(const QString& name, const QString& host, int sshPort,
                                                 int proxyPort)
{
    UserSettings::Server record;
    record.names.insert(QLocale::C, name);
    record.address = QUrl(host);
    record.port = sshPort;
    record.proxyPort = proxyPort;
    return record;
}

bool TempProgramSettings::storeUserSettings(const QList<UserSettings::Server>& servers,
                                            const UserSettings::Account& account)
{
    {
        // The inner scope ends the writer's life before the singleton is freed and opens the same
        // file.
        UserSettings writer;
        writer.open(userConfPath());
        writer.setServerList(servers);
        writer.setService({QUrl("ftp://127.0.0.1"), QUrl("https://127.0.0.1:8443")});
        writer.setAccount(account);
        if (!writer.write())
            return false;
    }
    // Freeing the singleton makes instance() build a new one that reads the file just written,
    // rather than keep a copy holding older values.
    UserSettings::freeInstance();
    return UserSettings::instance()->open(userConfPath()) && UserSettings::instance()->read();
}

bool TempProgramSettings::storeGeneral(const ApplicationSettings::GeneralParams& general)
{
    ApplicationSettings::instance()->setGeneralParams(general);
    return ApplicationSettings::instance()->write();
}

bool TempProgramSettings::storeClient(int selectedClient, bool wizardCompleted)
{
    ApplicationSettings::instance()->setClientParams({selectedClient, wizardCompleted});
    return ApplicationSettings::instance()->write();
}

bool TempProgramSettings::storeConnection(int serverSelection, int serverRow)
{
    ApplicationSettings::instance()->setConnectionParams({serverSelection, serverRow});
    return ApplicationSettings::instance()->write();
}

ApplicationSettings::GeneralParams TempProgramSettings::storedGeneral() const
{
    // Uses a separate object instead of the singleton, so changes that are only in memory are not
    // returned.
    ApplicationSettings fresh;
    fresh.read(appConfPath());
    return fresh.generalParams();
}

ApplicationSettings::ClientParams TempProgramSettings::storedClient() const
{
    ApplicationSettings fresh;
    fresh.read(appConfPath());
    return fresh.clientParams();
}

ApplicationSettings::ConnectionParams TempProgramSettings::storedConnection() const
{
    ApplicationSettings fresh;
    fresh.read(appConfPath());
    return fresh.connectionParams();
}

ApplicationSettings::MiscParams TempProgramSettings::storedMisc() const
{
    ApplicationSettings fresh;
    fresh.read(appConfPath());
    return fresh.miscParams();
}

QString TempProgramSettings::storedConfigType(const QString& section) const
{
    // Reads the file directly as INI under the key "<section>/config_type"; a missing key gives an
    // empty string.
    QSettings file(clientsConfPath(), QSettings::IniFormat);
    return file.value(section + QStringLiteral("/config_type")).toString();
}

} // namespace TestSupport
