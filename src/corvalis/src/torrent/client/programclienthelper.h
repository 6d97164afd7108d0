#pragma once

#include "torrent/client/clienthelper.h"
#include "torrent/client/clientplaces.h"

#include <QStringList>

namespace Torrent::Client {

// A client of this platform: a program found on the search path (or, failing that, the one
// that runs now), with its settings file in the user's configuration folder (XDG). Its
// processes are recognised by their programs' file names, whatever their folders and
// arguments, and only those of this user that keep their settings in this user's
// configuration folder. Subclasses give the names.
class ProgramClientHelper : public ClientHelper
{
public:
    struct Names
    {
        QString clientName;       // "qBittorrent"
        QStringList programs;     // started, the first one found: "qbittorrent-nox"
        QStringList processes;    // programs whose processes hold the settings
        QString settingsFolder;   // inside the configuration folder: "qBittorrent"
        QString settingsFileName; // "qBittorrent.conf"
        QStringList arguments;    // the started program's arguments
    };

    QList<int> pidsIn(const Sys::ProcessProber& listing) const override;

protected:
    ProgramClientHelper(const ClientPlaces& places, Names names);

    bool populateData() override;
    QStringList programArguments() const override { return m_names.arguments; }

    // The programs in the order they are tried; a subclass may prefer one.
    virtual QStringList programsToStart() const { return m_names.programs; }

private:
    QString findProgram();
    // The user's configuration folder (XDG), where the client's settings folder lies.
    static QString configHomePath();

    QStringList m_programFolders;
    Names m_names;
};

} // namespace Torrent::Client
