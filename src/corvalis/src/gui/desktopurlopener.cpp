#include "gui/desktopurlopener.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace Gui {

DesktopUrlOpener::DesktopUrlOpener() = default;

DesktopUrlOpener::~DesktopUrlOpener() = default;

void DesktopUrlOpener::openUrl(const QUrl& url)
{
    // Without the address: it carries the account's key.
    if (!QDesktopServices::openUrl(url))
        qWarning() << "Unable to open a page of the service in the browser";
}

} // namespace Gui
