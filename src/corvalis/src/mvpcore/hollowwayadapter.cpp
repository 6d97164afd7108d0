#include "mvpcore/hollowwayadapter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QThread>

#include <utility>

namespace {

// Guards the singleton pointer against the library's session thread.
QMutex g_instanceMutex;
HollowwayAdapter* g_instance = nullptr;

// The library's local forward belongs to the process, not to an adapter object: it outlives
// a freed adapter, and a later adapter must not try to start it a second time. GUI thread.
struct LocalForward
{
    bool started = false;
    int port = 26268;
};
LocalForward g_localForward;

} // namespace

HollowwayAdapter* HollowwayAdapter::instance()
{
    HollowwayAdapter* created = nullptr;
    {
        QMutexLocker locker(&g_instanceMutex);
        if (g_instance)
            return g_instance;
        created = g_instance = new HollowwayAdapter;
    }
    // Outside the instance lock: the library reports under its own lock and the report
    // takes the instance lock, so registering while holding it could deadlock.
    hollowway_set_status_callback(status_callback);
    hollowway_set_session_end_callback(session_end_callback);
    return created;
}

void HollowwayAdapter::freeInstance()
{
    HollowwayAdapter* adapter = nullptr;
    {
        QMutexLocker locker(&g_instanceMutex);
        adapter = g_instance;
    }
    delete adapter;
}

HollowwayAdapter::HollowwayAdapter()
    : m_lookup([](const QString& host, HollowwayAdapter* adapter) {
        return QHostInfo::lookupHost(host, adapter, &HollowwayAdapter::hostLookedUp);
    })
{
    qRegisterMetaType<HollowwayAdapter::Status>("HollowwayAdapter::Status");
    qRegisterMetaType<hollowway_end_reason>("hollowway_end_reason");
    m_statusMap.insert(HOLLOWWAY_STATUS_DISCONNECTED, Disconnected);
    m_statusMap.insert(HOLLOWWAY_STATUS_CONNECTING, Connecting);
    m_statusMap.insert(HOLLOWWAY_STATUS_CONNECTED, Connected);
    m_statusMap.insert(HOLLOWWAY_STATUS_RESERVED, Reserved);
    // The callbacks are registered by instance(), once this object is the singleton.
}

HollowwayAdapter::~HollowwayAdapter()
{
    {
        QMutexLocker locker(&g_instanceMutex);
        if (g_instance == this)
            g_instance = nullptr;
    }
    cancelLookup();
    // No signal at exit: nobody is left to hear it, and the end reaches no adapter.
    if (m_sessionLive)
        hollowway_stop_remote_forward(stop_callback);
}

void HollowwayAdapter::setHostLookup(HostLookup lookup)
{
    m_lookup = std::move(lookup);
}

bool HollowwayAdapter::setParams(const QString& host, int sshPort, int maxSessions,
                                 const QString& login, const QString& password)
{
    if (static_cast<unsigned int>(sshPort) >= 65536u) {
        m_errorString = QStringLiteral("setParams() : sshServerPort \"%1\" is not valid").arg(sshPort);
        return false;
    }
    m_host = host;
    m_sshPort = sshPort;
    m_maxSessions = maxSessions;
    m_login = login;
    m_password = password;
    return true;
}

bool HollowwayAdapter::setHostKeyPolicy(const QString& knownHostsPath, const QString& pinnedKey)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(knownHostsPath));
    const QByteArray key = pinnedKey.trimmed().toUtf8();
    if (hollowway_set_host_key_policy(path.constData(), key.isEmpty() ? nullptr : key.constData()) != 0) {
        m_errorString = QStringLiteral("Unable to set the host key policy: ")
            + QString::fromLocal8Bit(hollowway_last_error());
        return false;
    }
    return true;
}

bool HollowwayAdapter::forgetHostKey()
{
    const QByteArray host = m_address.toUtf8();
    if (host.isEmpty()
        || hollowway_forget_host_key(host.constData(), static_cast<unsigned short>(m_sshPort)) != 0) {
        m_errorString = QStringLiteral("Unable to forget the server's key: ")
            + QString::fromLocal8Bit(hollowway_last_error());
        return false;
    }
    return true;
}

void HollowwayAdapter::start()
{
    // One session at a time: the running one ends first, and this start follows its end
    // with the parameters set last.
    if (m_sessionLive) {
        m_startQueued = true;
        if (!m_stopping) {
            m_stopping = true;
            hollowway_stop_remote_forward(stop_callback);
        }
        return;
    }
    cancelLookup();
    m_startQueued = false;
    QHostAddress address;
    if (address.setAddress(m_host)) {
        continueStarting(m_host);
        return;
    }
    m_lookupId = m_lookup(m_host, this);
}

void HollowwayAdapter::cancelLookup()
{
    if (m_lookupId < 0)
        return;
    QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}

void HollowwayAdapter::hostLookedUp(const QHostInfo& host)
{
    // A stop, or a newer start, withdrew this lookup: its server is no longer wanted.
    if (host.lookupId() != m_lookupId || m_lookupId < 0)
        return;
    m_lookupId = -1;
    if (host.error() != QHostInfo::NoError || host.addresses().isEmpty()) {
        fail(HOLLOWWAY_END_UNREACHABLE, tr("Ssh server address lookup failed: ") + host.errorString()
                                            + tr(", probably there is no internet connection."));
        return;
    }
    continueStarting(host.addresses().constFirst().toString());
}

void HollowwayAdapter::continueStarting(const QString& address)
{
    m_address = address;
    // The server compares the bytes of UTF-8; ASCII stays as it is.
    const QByteArray host = address.toUtf8();
    const QByteArray login = m_login.toUtf8();
    const QByteArray password = m_password.toUtf8();
    if (hollowway_set_params(host.constData(), static_cast<unsigned short>(m_sshPort),
                             static_cast<unsigned short>(m_maxSessions), login.constData(),
                             password.constData())
        != 0) {
        fail(HOLLOWWAY_END_FAILED, QStringLiteral("setParams() : libhollowway internal error: ")
                                       + QString::fromLocal8Bit(hollowway_last_error()));
        return;
    }
    // Once the local forward exists, new parameters alone start the next SSH session.
    if (!g_localForward.started) {
        unsigned short port = 0;
        if (hollowway_start_local_forward(&port) != 0) {
            const QString error = QString::fromLocal8Bit(hollowway_last_error());
            fail(error.contains(QLatin1String("Local port in use")) ? HOLLOWWAY_END_LOCAL_PORT_IN_USE
                                                                     : HOLLOWWAY_END_FAILED,
                 QStringLiteral("start() : libhollowway internal error: ") + error);
            return;
        }
        g_localForward.port = port;
        g_localForward.started = true;
    }
    if (!beginSession())
        return;
    // Registered last: an already connected tunnel answers inside this call.
    hollowway_start_remote_forward(start_callback);
}

bool HollowwayAdapter::beginSession()
{
    const quint64 serial = hollowway_session_serial();
    if (serial == 0 || serial == m_session) {
        fail(HOLLOWWAY_END_FAILED, QStringLiteral("start() : libhollowway began no session"));
        return false;
    }
    m_session = serial;
    m_sessionLive = true;
    m_stopping = false;
    emit sessionBegan(serial);
    return true;
}

bool HollowwayAdapter::stop(bool emitStopped)
{
    m_startQueued = false;
    cancelLookup();
    if (!m_sessionLive)
        return true;
    m_emitStoppedOnEnd = emitStopped;
    if (m_stopping)
        return true;
    m_stopping = true;
    hollowway_stop_remote_forward(stop_callback);
    return true;
}

int HollowwayAdapter::proxyPort() const
{
    return g_localForward.port;
}

void HollowwayAdapter::fail(hollowway_end_reason reason, const QString& text)
{
    m_errorString = text;
    emit startFailed(reason, text);
}

void HollowwayAdapter::requestStatistics(unsigned long long* incoming, unsigned long long* outgoing)
{
    hollowway_traffic_stats(incoming, outgoing);
}

void HollowwayAdapter::startStatisticsGathering()
{
    hollowway_enable_traffic_stats();
}

void HollowwayAdapter::stopStatisticsGathering()
{
    hollowway_disable_traffic_stats();
}

void HollowwayAdapter::resetStatistics()
{
    hollowway_reset_traffic_stats();
}

void HollowwayAdapter::onStatus(hollowway_status status)
{
    m_status = m_statusMap.value(status, Disconnected);
    emit statusChanged(m_status);
}

void HollowwayAdapter::onStart(unsigned short port)
{
    m_listenPort = port;
    // Port 0 is the library's word for an ended session; the end itself comes with its
    // reason. A session asked to end is not announced as connected any more.
    if (port != 0 && m_sessionLive && !m_stopping)
        emit started(g_localForward.port, port);
}

void HollowwayAdapter::onSessionEnd(quint64 serial, hollowway_end_reason reason, const QString& detail)
{
    if (serial != m_session || !m_sessionLive) {
        qDebug() << "The end of an earlier tunnel session" << serial << "is ignored";
        return;
    }
    m_sessionLive = false;
    m_listenPort = 0;
    const bool asked = std::exchange(m_stopping, false);
    emit sessionEnded(serial, reason, detail);
    if (asked && std::exchange(m_emitStoppedOnEnd, false))
        emit stopped();
    if (std::exchange(m_startQueued, false))
        start();
}

template <typename Call>
void HollowwayAdapter::deliver(Call call)
{
    QMutexLocker locker(&g_instanceMutex);
    HollowwayAdapter* adapter = g_instance;
    if (!adapter)
        return;
    if (QThread::currentThread() == adapter->thread()) {
        locker.unlock();
        call(adapter);
        return;
    }
    // Queued to the adapter itself: dropped by Qt if the adapter is deleted meanwhile.
    QMetaObject::invokeMethod(adapter, [adapter, call] { call(adapter); }, Qt::QueuedConnection);
}

void HollowwayAdapter::status_callback(hollowway_status status)
{
    deliver([status](HollowwayAdapter* adapter) { adapter->onStatus(status); });
}

void HollowwayAdapter::start_callback(unsigned short port)
{
    deliver([port](HollowwayAdapter* adapter) { adapter->onStart(port); });
}

void HollowwayAdapter::stop_callback(unsigned short /*code*/)
{
    // Every end, asked for or not, arrives with its serial through the end callback.
}

void HollowwayAdapter::session_end_callback(unsigned long session, hollowway_end_reason reason,
                                            const char* detail)
{
    // The text is the library's only during this call.
    const QString text = QString::fromUtf8(detail ? detail : "");
    const quint64 serial = session;
    deliver([serial, reason, text](HollowwayAdapter* adapter) { adapter->onSessionEnd(serial, reason, text); });
}
