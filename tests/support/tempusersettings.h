#pragma once

#include "core/usersettings.h"

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A throw-away configuration folder with the delivered user.conf (its server list and service
// section) plus the given account, opened and read by the user settings singleton, which is
// freed again on destruction. The folder also takes the service's "service-ca.pem"
// (ServiceFixture::installCa) for requests that should trust the stand-in.
class TempUserSettings
{
public:
    explicit TempUserSettings(const Core::UserSettings::Account& account = {});
    ~TempUserSettings();
    TempUserSettings(const TempUserSettings&) = delete;
    TempUserSettings& operator=(const TempUserSettings&) = delete;

    bool isValid() const { return m_valid; }
    QString configDir() const { return m_dir.path(); }
    QString userConfPath() const { return m_dir.path() + QStringLiteral("/user.conf"); }
    // What user.conf now holds of the account (the key is never stored).
    Core::UserSettings::Account storedAccount() const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

} // namespace TestSupport
