#pragma once

#include <QString>
#include <QStringList>

namespace Core {

// The updater's names and folders, and the restart of the client next to it.
class Global
{
public:
    static constexpr char ClientAppFile[] = "qvclient";

    static QString statusFileName();
    // The folder of the update account that holds the status file.
    static QString qvRootDir();
    // This run's own folder (Util::PrivateTempDir) and the paths in it; empty until
    // prepareTempStorage() made it.
    static QString appTempDirPath();
    static QString appTempRepoPath();
    static QString statusFilePath();
    // Makes a fresh folder of this run's own, private, with its repository folder. It is
    // removed by removeTempStorage(), and at the latest when the program ends, also through
    // std::exit().
    static bool prepareTempStorage();
    static void removeTempStorage();
    static bool runClientApp(const QStringList& args);
    // Starts the client with "-wu", so it does not look for an update again.
    static bool runClientAppWoUpdate();
};

} // namespace Core
