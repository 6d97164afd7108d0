#include "mvpcore/socksgreetingprobe.h"

#include "core/clock.h"
#include "core/clocktimer.h"

#include <QTcpSocket>

namespace MvpCore {

namespace {

constexpr char socksVersion = 0x05;
constexpr char noAuthentication = 0x00;
constexpr char usernamePassword = 0x02;
// Version 5, two methods offered: none, and username and password; the tunnel library's
// greeting, so that both levels call a proxy alive by the same answer.
const QByteArray greeting("\x05\x02\x00\x02", 4);

} // namespace

SocksGreetingProbe::SocksGreetingProbe(Core::Clock* clock, QObject* parent)
    : QObject(parent)
    , m_deadline(clock->createTimer(this))
{
    connect(m_deadline, &Core::ClockTimer::timeout, this,
            [this] { finish(false, tr("The proxy did not answer in time")); });
}

SocksGreetingProbe::~SocksGreetingProbe() = default;

void SocksGreetingProbe::start(const QString& host, quint16 port, int timeoutMs)
{
    abort();
    m_running = true;
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, m_socket, [this] { m_socket->write(greeting); });
    connect(m_socket, &QTcpSocket::readyRead, this, &SocksGreetingProbe::readAnswer);
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this] { finish(false, m_socket->errorString()); });
    // A proxy that hangs up before its answer has none; the rest of a short answer would
    // already have been read.
    connect(m_socket, &QTcpSocket::disconnected, this,
            [this] { finish(false, tr("The proxy closed the connection without an answer")); });
    m_deadline->start(timeoutMs);
    m_socket->connectToHost(host, port);
}

void SocksGreetingProbe::abort()
{
    m_deadline->stop();
    m_running = false;
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    // Later: the socket may be the one whose signal led here.
    m_socket->deleteLater();
    m_socket = nullptr;
}

void SocksGreetingProbe::readAnswer()
{
    if (m_socket->bytesAvailable() < 2)
        return;
    const QByteArray answer = m_socket->read(2);
    if (answer.at(0) != socksVersion) {
        finish(false, tr("The server's proxy does not speak SOCKS5"));
        return;
    }
    if (answer.at(1) != usernamePassword && answer.at(1) != noAuthentication) {
        finish(false, tr("The server's proxy refuses the login method"));
        return;
    }
    finish(true, QString());
}

void SocksGreetingProbe::finish(bool answered, const QString& detail)
{
    if (!m_running)
        return;
    abort();
    emit finished(answered, detail);
}

} // namespace MvpCore
