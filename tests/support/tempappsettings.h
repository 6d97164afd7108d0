#pragma once

#include "support/testenv.h"

#include <QString>

namespace TestSupport {

// A throw-away home with an app.conf of defaults, read by the application settings
// singleton, which is freed again on destruction: presenters read and write their settings
// there and nowhere else.
class TempAppSettings
{
public:
    TempAppSettings();
    ~TempAppSettings();
    TempAppSettings(const TempAppSettings&) = delete;
    TempAppSettings& operator=(const TempAppSettings&) = delete;

    bool isValid() const { return m_valid; }
    QString appConfPath() const { return m_home.path() + "/app.conf"; }
    const TempHome& home() const { return m_home; }
    TempHome& home() { return m_home; }

private:
    TempHome m_home;
    bool m_valid = false;
};

} // namespace TestSupport
