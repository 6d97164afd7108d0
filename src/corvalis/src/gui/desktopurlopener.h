#pragma once

#include "mvpcore/iurlopener.h"

namespace Gui {

// Opens pages in the user's default browser through the desktop's URL handler.
class DesktopUrlOpener final : public MvpCore::IUrlOpener
{
public:
    DesktopUrlOpener();
    ~DesktopUrlOpener() override;

    void openUrl(const QUrl& url) override;
};

} // namespace Gui
