#pragma once

#include "support/testenv.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace TestSupport {

// External clients installed in a throw-away home as the helpers look for them: a bundle in
// the applications folder whose executable is the fake client (tests/support/fakeclient.cpp),
// and a settings file in the data folder. Every fake client started while this object lives
// writes its process id into pidFile(); all of them are killed on destruction.
class FakeClients
{
public:
    struct Layout
    {
        QString bundle;     // inside the applications folder
        QString executable; // inside <bundle>/Contents/MacOS
        QString settings;   // inside the data folder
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
    QString bundlePath(int type) const;
    QString executablePath(int type) const;
    QString settingsPath(int type) const;

    // The bundle with the fake client as its executable.
    bool installBundle(int type) const;
    // The bundle and the settings file with `settings` in it.
    bool install(int type, const QByteArray& settings) const;

    QString pidFile() const { return m_pidFile; }
    QList<int> startedPids() const;
    // Fake clients started from now on ignore the interrupt signal.
    void setIgnoreInterrupt(bool ignore);
    void killAll();

private:
    QString m_home;
    QString m_dataHome;
    QString m_pidFile;
};

bool processAlive(qint64 pid);

} // namespace TestSupport
