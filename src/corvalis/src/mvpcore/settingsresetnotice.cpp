/*
 * Builds the title and the comma-joined text of the settings-reset notice.
 */
#include "mvpcore/settingsresetnotice.h"

namespace MvpCore {

QString SettingsResetNotice::title()
{
    return tr("Settings reset");
}

QString SettingsResetNotice::text(const QStringList& resetKeys)
{
    // No reset keys give an empty string, which callers can test to skip the notice.
    if (resetKeys.isEmpty())
        return QString();
    return tr("Some settings could not be read and are back at their defaults: %1. Please check them.")
        .arg(resetKeys.join(QStringLiteral(", ")));
}

} // namespace MvpCore
