#pragma once

#include "sys/processprober.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace Torrent::Client {

// Where an external client and its settings file live, whether it is installed and
// running, how to start it, and the swap of its settings file between the user's own copy
// and the privacy copy.
class ClientHelper
{
public:
    // The two copies of the settings file.
    static constexpr char UserConfigFileExt[] = "user";
    static constexpr char PrivacyConfigFileExt[] = "priv";

    virtual ~ClientHelper();
    ClientHelper(const ClientHelper&) = delete;
    ClientHelper& operator=(const ClientHelper&) = delete;

    virtual bool init();
    virtual QString configFilePath() const { return m_configFilePath; }
    virtual QString processName() const { return m_processName; }
    virtual QString appFilePath() const { return m_appFilePath; }
    virtual QString appDirPath() const { return m_appDirPath; }
    virtual bool isAppExecuted();
    virtual bool isAppInstalled() const;
    virtual QString clientName() const { return m_clientName; }
    virtual bool execClient();
    // The processes of this client that are running now, by a fresh process list: those that
    // may hold its settings in memory. Empty (error 4) when the list cannot be read.
    QList<int> runningPids();
    // The processes of this client in a process list read elsewhere (Sys::ProcessListing,
    // which does not wait for the list).
    virtual QList<int> pidsIn(const Sys::ProcessProber& listing) const;
    // The process this helper started, while it runs; 0 otherwise.
    qint64 ownProcessId() const;
    // Kills the process this helper started, if it still runs, and waits for it (at most 30 s).
    void endOwnProcess() { stopOwnProcess(); }
    // Saves the file in place as the `current` copy and puts the `wanted` copy in its place.
    // On any failure both the settings file and the copies stay as they were. The privacy
    // copy, and the file in place while it is the privacy copy, hold the tunnel's password:
    // they are created readable by the owner only; the user's copy keeps the mode of the
    // user's file, which it gives back when restored.
    virtual bool setConfig(int current, int wanted);

    QString userConfigFilePath();
    QString privacyConfigFilePath();
    QString customConfigFilePath(const QString& extension);
    // The folder of this client's two copies inside the application's configuration folder.
    QString configsDirPath() const;

    int error() const { return m_error; }
    QString errorString() const { return m_errorString; }

protected:
    // The arguments the client's program is started with.
    virtual QStringList programArguments() const { return QStringList(); }
    // The environment the client's program is started with, from this program's own; false
    // (with the error set) when the client may not be started.
    virtual bool prepareEnvironment(QProcessEnvironment& /*environment*/) { return true; }

    // `appConfigDirPath` is the application's configuration folder; `folderName` names this
    // client's folder of copies inside it.
    ClientHelper(const QString& appConfigDirPath, const QString& folderName);

    virtual bool checkConfigFile() { return true; }
    virtual bool populateData() = 0;

    void setError(int code, const QString& message);

    QString m_configFileName;
    QString m_configFilePath;
    QString m_appFilePath;
    QString m_appDirPath;
    QString m_clientName;
    QString m_processName;
    int m_error = 0;
    QString m_errorString;
    std::unique_ptr<Sys::ProcessProber> m_processProber;
    std::unique_ptr<QProcess> m_process;

private:
    bool firstUse(const QString& userCopy, const QString& privacyCopy);
    void stopOwnProcess();

    QString m_configsDirPath;
};

} // namespace Torrent::Client
