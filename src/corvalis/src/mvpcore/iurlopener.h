#pragma once

class QUrl;

namespace MvpCore {

// Opens a web page of the service in the user's browser. The program hands the desktop's URL
// handler in; tests record the address instead, so no test ever starts a browser.
class IUrlOpener
{
public:
    virtual ~IUrlOpener();

    // Addresses carry the account's authorisation key: implementations never log them.
    virtual void openUrl(const QUrl& url) = 0;

protected:
    IUrlOpener() = default;
    IUrlOpener(const IUrlOpener&) = delete;
    IUrlOpener& operator=(const IUrlOpener&) = delete;
};

} // namespace MvpCore
