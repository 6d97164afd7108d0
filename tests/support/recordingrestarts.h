#pragma once

#include "mvpcore/clientmodel.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace TestSupport {

// Probes for a client model under test: clients' copies in the test's folder, and a restart
// that only records what the launcher would have been given and that the program would quit.
struct RecordingRestarts
{
    struct Launch
    {
        QStringList processes;
        QString application;
        QStringList arguments;
    };

    // `programFolders`: where the clients' programs are looked for (the PATH when empty).
    MvpCore::ClientModel::Probes probes(const QString& appConfigDirPath, const QStringList& programFolders = QStringList())
    {
        MvpCore::ClientModel::Probes probes = MvpCore::ClientModel::Probes::system();
        probes.appConfigDirPath = appConfigDirPath;
        probes.programFolders = programFolders;
        probes.startLauncher = [this](const QStringList& processes, const QString& application,
                                      const QStringList& arguments) {
            launches << Launch{processes, application, arguments};
            return true;
        };
        probes.quitApplication = [this] { ++quits; };
        return probes;
    }

    QList<Launch> launches;
    int quits = 0;
};

} // namespace TestSupport
