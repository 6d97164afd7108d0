#pragma once

#include "support/testenv.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace TestSupport {

// External clients installed in a throw-away home as the helpers look for them: for the clients
// of the other platform a bundle in the applications folder and a settings file in the data
// folder, for those of this platform a program in programFolder() (pass it to the helpers as
// their search path) and a settings file in the configuration folder; the program is the fake
// client (tests/support/fakeclient.cpp) either way. Every fake client started while this
// object lives writes its process id into pidFile(); all of them are killed on destruction.
class FakeClients
{
public:
    struct Layout
    {
        QString bundle;     // inside the applications folder; empty for a program
        QString executable; // inside <bundle>/Contents/MacOS, or in programFolder()
        QString settings;   // inside the data folder, or for a program the configuration folder
        QString copies;     // the folder of its copies inside the configuration folder
        QString fileName;   // of the settings file
    };
    static Layout layout(int type);
    // The fake client program.
    static QString program();

    explicit FakeClients(const TempHome& home);
    ~FakeClients();
    FakeClients(const FakeClients&) = delete;
    FakeClients& operator=(const FakeClients&) = delete;

    QString applications() const;
    // Where the programs of this platform's clients lie.
    QString programFolder() const;
    QString bundlePath(int type) const;
    QString executablePath(int type) const;
    QString settingsPath(int type) const;

    // The bundle (or program) with the fake client as its executable.
    bool installBundle(int type) const;
    // The fake client under another program name in programFolder(): "transmission-gtk".
    bool installProgram(const QString& name) const;
    // The bundle and the settings file with `settings` in it.
    bool install(int type, const QByteArray& settings) const;

    QString pidFile() const { return m_pidFile; }
    QList<int> startedPids() const;
    // Fake clients started from now on ignore the interrupt signal, and the termination signal.
    void setIgnoreInterrupt(bool ignore);
    void setIgnoreTermination(bool ignore);
    // Fake clients started from now on keep `settingsPath` in memory and write it back as they
    // end; empty: they do not.
    void setWritesSettingsAtExit(const QString& settingsPath);
    // Fake clients started from now on go into the background: the process started ends at
    // once, and the one that goes on is nobody's child.
    void setDaemonizes(bool daemonizes);
    void killAll();

private:
    bool installExecutable(const QString& path) const;

    QString m_home;
    QString m_dataHome;
    QString m_configHome;
    QString m_pidFile;
};

bool processAlive(qint64 pid);

} // namespace TestSupport
