/*
 * Frees the settings singleton before and after use, so it reads only this temporary app.conf and
 * no later test finds it still loaded.
 */
#include "support/tempappsettings.h"

#include "core/applicationsettings.h"

namespace TestSupport {

TempAppSettings::TempAppSettings()
{
    Core::ApplicationSettings::freeInstance();
    m_valid = m_home.isValid() && Core::ApplicationSettings::instance()->read(appConfPath())
              && !Core::ApplicationSettings::instance()->errorOccurred();
}

TempAppSettings::~TempAppSettings()
{
    Core::ApplicationSettings::freeInstance();
}

} // namespace TestSupport
