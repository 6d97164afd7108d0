/*
 * Builds a private HOME in a temporary folder, creates its XDG data, config, state and runtime
 * folders, and points the environment at them. Each change first records the variable's old value,
 * or the fact that it was absent. The destructor then puts the saved values back and unsets the
 * variables that were added.
 */
#include "support/testenv.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

TempHome::TempHome()
{
    // With no temporary folder, nothing is created or changed, so the destructor has nothing to
    // restore.
    if (!m_dir.isValid())
        return;
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    QDir().mkpath(stateHome());
    QDir().mkpath(runtimeDir());
    // Qt insists that the runtime folder is private.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setVariable("HOME", path());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("XDG_CONFIG_HOME", configHome());
    setVariable("XDG_STATE_HOME", stateHome());
    setVariable("XDG_RUNTIME_DIR", runtimeDir());
}

TempHome::~TempHome()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it)
        qputenv(it.key().constData(), it.value());
    for (const QByteArray& name : m_unset)
        qunsetenv(name.constData());
}

void TempHome::isolateDesktop()
{
    for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX"})
        unsetVariable(variable);
    setVariable("XDG_DATA_DIRS", path() + "/system-share");
    setVariable("XDG_CONFIG_DIRS", path() + "/system-config");
}

void TempHome::unsetVariable(const char* name)
{
    // A variable that was never set is neither recorded nor touched, so the destructor does not
    // create it.
    if (!qEnvironmentVariableIsSet(name))
        return;
    m_saved.insert(name, qgetenv(name));
    qunsetenv(name);
}

void TempHome::setVariable(const char* name, const QString& value)
{
    if (qEnvironmentVariableIsSet(name))
        m_saved.insert(name, qgetenv(name));
    else
        m_unset << name;
    qputenv(name, value.toLocal8Bit());
}

} // namespace TestSupport
