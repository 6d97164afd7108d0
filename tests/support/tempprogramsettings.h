#pragma once

#include "core/applicationsettings.h"
#include "core/usersettings.h"
#include "support/testenv.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A throw-away home with all three settings files of the program, read by the three settings
// singletons (freed again on destruction): app.conf with its defaults, clients.conf with every
// client on its own settings, user.conf with the servers and the account the test gives.
class TempProgramSettings
{
public:
    TempProgramSettings();
    ~TempProgramSettings();
    TempProgramSettings(const TempProgramSettings&) = delete;
    TempProgramSettings& operator=(const TempProgramSettings&) = delete;

    bool isValid() const { return m_valid; }
    const TempHome& home() const { return m_home; }
    // The folder of the three files, which also holds the clients' settings copies.
    QString configDir() const { return m_home.path() + QStringLiteral("/config"); }
    QString appConfPath() const { return configDir() + QStringLiteral("/app.conf"); }
    QString userConfPath() const { return configDir() + QStringLiteral("/user.conf"); }
    QString clientsConfPath() const { return configDir() + QStringLiteral("/clients.conf"); }

    // A server of user.conf at `host` (an address) with the given ports.
    static Core::UserSettings::Server server(const QString& name, const QString& host, int sshPort,
                                             int proxyPort = 1080);
    // Writes user.conf and has the singleton read it again.
    bool storeUserSettings(const QList<Core::UserSettings::Server>& servers,
                           const Core::UserSettings::Account& account);
    // Changes memory and writes app.conf.
    bool storeGeneral(const Core::ApplicationSettings::GeneralParams& general);
    bool storeClient(int selectedClient, bool wizardCompleted);
    bool storeConnection(int serverSelection, int serverRow);
    // What a fresh read of the files finds now.
    Core::ApplicationSettings::GeneralParams storedGeneral() const;
    Core::ApplicationSettings::ClientParams storedClient() const;
    Core::ApplicationSettings::ConnectionParams storedConnection() const;
    Core::ApplicationSettings::MiscParams storedMisc() const;
    // The config_type of the client's section in clients.conf ("user" or "privacy").
    QString storedConfigType(const QString& section) const;

private:
    TempHome m_home;
    bool m_valid = false;
};

} // namespace TestSupport
