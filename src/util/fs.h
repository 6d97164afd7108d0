#pragma once

#include <QString>

namespace Util {

class Fs
{
public:
    // Removes the directory and everything below it, read-only entries included. A symbolic
    // link is removed as a link and never followed, neither into a folder nor to change the
    // mode of what it points at: the folders removed may hold links that someone else
    // planted. A link in place of `dirPath` itself is removed alone.
    static bool rmrf(const QString& dirPath);
};

} // namespace Util
