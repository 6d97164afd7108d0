#pragma once

#include "hollowway/hollowway.h"

#include <QHostInfo>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

// The main program's only gateway to the tunnel library: keeps the parameters of the next
// start, resolves the server's host, drives the library's C interface and turns its
// callbacks, which come on the library's session thread, into signals on this object's
// (the GUI) thread.
//
// One session at a time: a start while a session runs or ends waits, without blocking, for
// that end and then starts with the parameters set last; a stop withdraws a waiting start and
// a host lookup under way. Every session that began ends with sessionEnded(), carrying its
// serial, so that a receiver never takes an old session's end for its new one's.
class HollowwayAdapter : public QObject
{
    Q_OBJECT

public:
    enum Status { Disconnected = 0, Connecting = 1, Connected = 2, Reserved = 3 };
    Q_ENUM(Status)

    // Starts an asynchronous lookup of `host` whose result reaches adapter->hostLookedUp();
    // answers the lookup's identifier, which the result carries.
    using HostLookup = std::function<int(const QString& host, HollowwayAdapter* adapter)>;

    static HollowwayAdapter* instance();
    static void freeInstance();
    ~HollowwayAdapter() override;

    void init() {}
    // The system's resolver unless set; tests hold the answer with their own.
    void setHostLookup(HostLookup lookup);
    bool setParams(const QString& host, int sshPort, int maxSessions, const QString& login,
                   const QString& password);
    // Host-key checking for the sessions that follow: the program's own known_hosts file and
    // the key the service publishes for the server (empty: the key met first is trusted).
    // False with errorString() for a path or key the library refuses; the policy stays.
    bool setHostKeyPolicy(const QString& knownHostsPath, const QString& pinnedKey);
    // Forgets the recorded key of the server the last session went to: the user trusts the
    // key it showed.
    bool forgetHostKey();
    // Returns before the tunnel is up; the outcome comes as signals.
    void start();
    // Ends the session (stopped() at its end when `emitStopped`), a lookup under way and a
    // waiting start.
    bool stop(bool emitStopped);

    QString errorString() const { return m_errorString; }
    // A session began and has not ended yet.
    bool isStarted() const { return m_sessionLive; }
    // The serial of the session begun last; 0 before any.
    quint64 session() const { return m_session; }
    // A start is under way: looking up the host, or waiting for the previous session's end.
    bool isStarting() const { return m_lookupId >= 0 || m_startQueued; }
    int proxyPort() const;
    int listenPort() const { return m_listenPort; }
    Status status() const { return m_status; }

    void requestStatistics(unsigned long long* incoming, unsigned long long* outgoing);
    void startStatisticsGathering();
    void stopStatisticsGathering();
    void resetStatistics();

signals:
    // The session is connected: its server's proxy answered through it.
    void started(int proxyPort, int listenPort);
    // The end of a session that stop(true) ended.
    void stopped();
    // No session began: the host did not resolve (HOLLOWWAY_END_UNREACHABLE), or the library
    // refused the start; `detail` is errorString().
    void startFailed(hollowway_end_reason reason, const QString& detail);
    void statusChanged(HollowwayAdapter::Status status);
    void sessionBegan(quint64 serial);
    // Once per session that began; `detail` as the library gives it.
    void sessionEnded(quint64 serial, hollowway_end_reason reason, const QString& detail);

public slots:
    // The end of a lookup started by start(); results of withdrawn lookups are ignored.
    void hostLookedUp(const QHostInfo& host);

private:
    HollowwayAdapter();

    void cancelLookup();
    void continueStarting(const QString& address);
    bool beginSession();
    void fail(hollowway_end_reason reason, const QString& text);
    void onStatus(hollowway_status status);
    void onStart(unsigned short port);
    void onSessionEnd(quint64 serial, hollowway_end_reason reason, const QString& detail);

    static void status_callback(hollowway_status status);
    static void start_callback(unsigned short port);
    static void stop_callback(unsigned short code);
    static void session_end_callback(unsigned long session, hollowway_end_reason reason,
                                     const char* detail);
    // Runs `call` on the adapter's thread: at once when already there, else queued. Does
    // nothing once the adapter is gone, so a late callback never creates a new one.
    template <typename Call>
    static void deliver(Call call);

    HostLookup m_lookup;
    Status m_status = Disconnected;
    QString m_host;
    int m_sshPort = 0;
    int m_maxSessions = 0;
    QString m_login;
    QString m_password;
    // The address the last session went to, as the library knows the server.
    QString m_address;
    QMap<hollowway_status, Status> m_statusMap;
    QString m_errorString;
    int m_listenPort = 0;
    int m_lookupId = -1;
    quint64 m_session = 0;
    bool m_sessionLive = false;
    // The live session was asked to end.
    bool m_stopping = false;
    bool m_emitStoppedOnEnd = false;
    bool m_startQueued = false;
};

Q_DECLARE_METATYPE(HollowwayAdapter::Status)
Q_DECLARE_METATYPE(hollowway_end_reason)
