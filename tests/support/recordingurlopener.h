#pragma once

#include "mvpcore/iurlopener.h"

#include <QList>
#include <QUrl>

namespace TestSupport {

// The browser for tests: remembers every address it was asked to open and opens nothing.
class RecordingUrlOpener : public MvpCore::IUrlOpener
{
public:
    void openUrl(const QUrl& url) override { urls << url; }

    QList<QUrl> urls;
};

} // namespace TestSupport
