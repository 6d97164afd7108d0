#pragma once

#include <QString>

#include <string>

namespace MvpCore {

// Tracker and web seed addresses as the log may show them. A private tracker puts the user's
// passkey into its announce address (in the path or the query, sometimes a user name too),
// and the log is a file that users attach to support questions: it names scheme and host only.
class LoggedUrl
{
public:
    // "https://tracker.example:8443" for "https://tracker.example:8443/<passkey>/announce";
    // "(address)" for one that does not parse.
    static QString of(const QString& url);
    static QString of(const std::string& url);
    // The text with every address in it cut down as of() does; what follows an address up to
    // the next blank goes with it.
    static QString scrubbed(const QString& text);
    static QString scrubbed(const std::string& text);
};

} // namespace MvpCore
