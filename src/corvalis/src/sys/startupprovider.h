#pragma once

#include <QString>

namespace Sys {

// Registers the application to start (hidden) when the user logs in. An entry counts as the
// application's when it starts the application's path, whatever its arguments.
class StartupProvider
{
public:
    // The option of the program's command line with which the login item starts it: in the
    // tray, without its window.
    static constexpr char hiddenStartOption[] = "--hidden";

    StartupProvider(const QString& appName, const QString& appPath);

    bool isAppRegistered(bool* ok = nullptr) const;
    bool registerApp();
    // Removes every entry for the application path.
    bool removeApp();

private:
    QString m_appName;
    QString m_appPath;
};

} // namespace Sys
