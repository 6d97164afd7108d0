#pragma once

#include "core/servertablemodel.h"
#include "core/usersettings.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QHostInfo;

namespace Sys {
class LagMeter;
}

namespace MvpCore {

// The Connection Settings page's values and the server table behind them. The table is built
// from the server list of user.conf; host names are resolved in the background and every row
// is measured by a latency meter of its own, whose results land in the table's Ping column.
// Launch at startup keeps the login item in line with the value whenever it is set.
class ConnectionModel : public QObject
{
    Q_OBJECT

public:
    // Stored as server_selection in app.conf. Anything else stored there counts as Automatic.
    enum ServerSelection : int { Automatic = 0, Manual = 1, AskAtStartup = 3 };
    Q_ENUM(ServerSelection)

    // What the model asks of the system. Tests start from system() and put in their own meters
    // (to script latencies), lookups (to decide when and in which order names resolve) or
    // program path; every member must be set.
    struct Probes
    {
        // A new latency meter for one row; the model takes it over.
        std::function<Sys::LagMeter*()> createLagMeter;
        // Starts an asynchronous lookup of `host` whose result reaches model->setServerIp();
        // answers the lookup's identifier, which the result carries.
        std::function<int(const QString& host, ConnectionModel* model)> lookupHost;
        // The program the login item starts: an executable, never a folder, since the desktop
        // starts whatever the entry's Exec names.
        QString executablePath;

        // The system's ping, the system's resolver and the running executable.
        static Probes system();
    };

    explicit ConnectionModel(QObject* parent = nullptr);
    explicit ConnectionModel(Probes probes, QObject* parent = nullptr);
    ~ConnectionModel() override;

    // Loads the model from the settings files: the server choice and the two switches from
    // app.conf (the login item follows launch_at_startup at once), the server table from the
    // servers and the SSH account of user.conf. Then resolves the hosts and measures them.
    // A second call starts over; results of the earlier lookups and meters are dropped.
    void init();

    // One table row for a server of user.conf: its name in `language` (the neutral name when
    // it has none in that language), the account's SSH login and password, no latency yet.
    static Core::ServerTableModel::ServerInfo serverInfo(const Core::UserSettings::Server& server,
                                                         const Core::UserSettings::Account& account,
                                                         QLocale::Language language);
    // A stored server_selection as the program reads it.
    static ServerSelection serverSelectionFromInt(int value);

    Core::ServerTableModel* serverTableModel() const { return m_serverTable; }
    ServerSelection serverSelection() const { return m_serverSelection; }
    void setServerSelection(ServerSelection selection) { m_serverSelection = selection; }
    int currentServerRow() const { return m_currentServerRow; }
    void setCurrentServerRow(int row) { m_currentServerRow = row; }

    // Address literals are measured at once; names after their lookup has found an address.
    void resolveServerHosts();
    // Measures the row anew with a new meter when it has an address; a row without one keeps
    // its last latency. A measurement still running is left to finish instead.
    void refreshServer(int row);

    // Whether a host lookup or a latency measurement has yet to report. Once none has, a row
    // without a latency is one that cannot be reached, not one still being measured.
    bool hasPendingMeasurements() const
    {
        return !m_pendingLookups.isEmpty() || !m_measuring.isEmpty();
    }

    bool launchAtStartup() const { return m_launchAtStartup; }
    // Stores the value and adds or removes the login item to match; a login item that cannot
    // be changed is reported through errorOccurred().
    void setLaunchAtStartup(bool launch);
    bool showTrayNotifications() const { return m_showTrayNotifications; }
    void setShowTrayNotifications(bool show) { m_showTrayNotifications = show; }

public slots:
    void refreshServers();
    // The program needs no firewall rule on this platform.
    void addFirewallException();
    // The end of a host lookup started by resolveServerHosts(); unknown identifiers (lookups
    // of an earlier init()) are ignored.
    void setServerIp(const QHostInfo& info);
    // A meter's result for `row`: milliseconds, or -1 without an answer.
    void processLag(int row, int msec);

signals:
    // Reachability of the stored server while the torrent client runs without the tunnel.
    void serverStatus(bool reachable);
    // The last lookup or measurement under way has reported (see hasPendingMeasurements()).
    void measurementsSettled();
    void errorOccurred(const QString& text);

private:
    void dropMeasurements();
    void announceIfSettled();
    void dropMeter(int row);
    void setRowAddress(int row, const QHostAddress& address);
    bool bringLoginItemInLine(bool launch);

    Probes m_probes;
    Core::ServerTableModel* m_serverTable = nullptr;
    ServerSelection m_serverSelection = Automatic;
    int m_currentServerRow = 0;
    QHash<int, int> m_pendingLookups;  // lookup identifier -> row
    QHash<int, Sys::LagMeter*> m_meters; // row -> its meter, a child of this model
    QSet<int> m_measuring;               // rows whose meter has not reported yet
    bool m_launchAtStartup = true;
    bool m_showTrayNotifications = true;
};

} // namespace MvpCore
