/*
 * Copies the delivered user.conf into a temporary folder and makes it owner read-write. The freed
 * singleton then opens and reads it and writes the given account into it. Any failed step leaves
 * the object invalid.
 */
#include "support/tempusersettings.h"

#include <QFile>

namespace TestSupport {

using Core::UserSettings;

TempUserSettings::TempUserSettings(const UserSettings::Account& account)
{
    UserSettings::freeInstance();
    if (!m_dir.isValid()
        || !QFile::copy(QStringLiteral(CORVALIS_TESTS_DIR "/../resources/config/user.conf"),
                        userConfPath())
        || !QFile::setPermissions(userConfPath(), QFile::ReadOwner | QFile::WriteOwner))
        return;
    UserSettings* settings = UserSettings::instance();
    if (!settings->open(userConfPath()) || !settings->read())
        return;
    settings->setAccount(account);
    m_valid = settings->write();
}

TempUserSettings::~TempUserSettings()
{
    UserSettings::freeInstance();
}

UserSettings::Account TempUserSettings::storedAccount() const
{
    // Reads through its own object, so it reports the file rather than the singleton's memory.
    UserSettings stored;
    if (!stored.open(userConfPath()))
        return {};
    stored.read();
    return stored.account();
}

} // namespace TestSupport
