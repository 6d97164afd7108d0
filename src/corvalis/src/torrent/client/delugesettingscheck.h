#pragma once

#include "torrent/client/settingscheck.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <memory>

namespace Torrent::Client {

// Reads the Deluge daemon's effective settings with deluge-console ("config KEY..."),
// connected to the daemon on 127.0.0.1 with the daemon's own account for programs of the same
// user (its "localclient" in the "auth" file, which deluge-console reads from a private
// folder: never a password on a command line).
class DelugeSettingsCheck : public SettingsCheck
{
    Q_OBJECT

public:
    // `expected`: by deluge-console's names, "proxy.type" for a member of "proxy".
    DelugeSettingsCheck(const QString& consoleProgram, const QString& delugeConfigDir, int daemonPort,
                        const QVariantMap& expected, QObject* parent = nullptr);
    ~DelugeSettingsCheck() override;

    void start() override;

    // What deluge-console printed for "config KEY...", flattened as `expected` names it.
    static QVariantMap readConsoleOutput(const QByteArray& output);

private:
    void ask();
    void answered();
    void retryOrGiveUp(const QString& why);

    QString m_console;
    QString m_delugeConfigDir;
    int m_daemonPort;
    QVariantMap m_expected;
    std::unique_ptr<QTemporaryDir> m_consoleDir;
    QProcess m_process;
    QDeadlineTimer m_deadline;
    QTimer m_retry;
    QTimer m_attemptLimit;
};

} // namespace Torrent::Client
