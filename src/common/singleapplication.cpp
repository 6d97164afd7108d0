#include "common/singleapplication.h"

#include "common/instancemessage.h"

#include <QDebug>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace Common {

namespace {

constexpr char ackByte = '\x06';
constexpr int connectProbeMs = 1000;
// A later start says what it has to say at once; a connection that stays silent or half-said
// this long is dropped rather than kept open.
constexpr int messageTimeoutMs = 10000;

bool canConnect(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    return probe.waitForConnected(connectProbeMs);
}

} // namespace

SingleApplication::SingleApplication(const QString& id, int& argc, char** argv,
                                     const std::function<QString()>& lockFolder)
    : QApplication(argc, argv), m_id(id)
{
    // The socket lives in the per-user runtime folder, so each user (and each test
    // environment with its own XDG_RUNTIME_DIR) has its own instance.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_socketPath = dir + QLatin1Char('/') + id + QLatin1String(".instance");
    claim(lockFolder ? lockFolder() : QString());
}

SingleApplication::~SingleApplication() = default;

void SingleApplication::claim(const QString& lockFolder)
{
    // Serialise the check-and-listen step: two starts at the same moment must not both
    // think they are first, nor remove each other's socket. A start that holds the folder's
    // lock listens before it lets go of this one, so a start that finds the folder locked
    // and no socket answering knows the holder is not in this session.
    QLockFile startLock(m_socketPath + QLatin1String(".lock"));
    startLock.setStaleLockTime(10000);
    startLock.tryLock(5000);

    if (canConnect(m_socketPath)) {
        m_running = true;
        return;
    }
    if (!lockFolder.isEmpty() && !claimLock(lockFolder) && m_running) {
        m_reachable = false;
        return;
    }
    listen();
}

bool SingleApplication::claimLock(const QString& lockFolder)
{
    if (!QDir().mkpath(lockFolder)) {
        qWarning().noquote() << "Instance lock: cannot make the folder" << lockFolder;
        return false;
    }
    auto lock = std::make_unique<QLockFile>(QDir(lockFolder).filePath(m_id + QLatin1String(".lock")));
    // Held for the whole run: only a lock whose process is gone is stale, however old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_instanceLock = std::move(lock);
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        m_running = true;
        return false;
    }
    // A folder where no lock can be made (read-only, full) decides nothing; the settings in
    // it will tell the user what is wrong.
    qWarning().noquote() << "Instance lock: cannot lock" << lock->fileName();
    return false;
}

void SingleApplication::listen()
{
    QLocalServer::removeServer(m_socketPath); // stale socket of a crashed instance
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qWarning() << "Unable to listen for other instances:" << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleApplication::handleConnection);
}

bool SingleApplication::sendMessage(const QString& message, int timeoutMs)
{
    return sendMessage(QStringList{message}, timeoutMs);
}

bool SingleApplication::sendMessage(const QStringList& items, int timeoutMs)
{
    if (!m_running || !m_reachable)
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(InstanceMessage::encode(items));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char ack = 0;
    return socket.getChar(&ack) && ack == ackByte;
}

void SingleApplication::handleConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        QTimer::singleShot(messageTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void SingleApplication::readMessage(QLocalSocket* socket)
{
    QByteArray buffer = socket->peek(socket->bytesAvailable());
    const qsizetype received = buffer.size();
    QStringList items;
    switch (InstanceMessage::decode(&buffer, &items)) {
    case InstanceMessage::Result::Incomplete:
        return; // wait for the rest
    case InstanceMessage::Result::Invalid:
        qWarning("Ignoring a malformed message from another start");
        socket->abort();
        return;
    case InstanceMessage::Result::Complete:
        break;
    }
    socket->read(received - buffer.size());
    socket->putChar(ackByte);
    socket->flush();
    // Handled once the socket's signal is over: a receiver may ask the user (a dialog's own
    // event loop), during which the sender hangs up and its socket is deleted under the
    // signal that is still being sent.
    QMetaObject::invokeMethod(
        this,
        [this, items] {
            deliver(items);
            if (m_activateOnMessage)
                activateWindow();
        },
        Qt::QueuedConnection);
}

void SingleApplication::deliver(const QStringList& items)
{
    if (m_delivering)
        emit messageReceived(items);
    else
        m_undelivered.append(items);
}

void SingleApplication::startDelivering()
{
    m_delivering = true;
    for (const QStringList& items : std::exchange(m_undelivered, {}))
        emit messageReceived(items);
}

void SingleApplication::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    m_activationWindow = window;
    m_activateOnMessage = activateOnMessage;
}

QWidget* SingleApplication::activationWindow() const
{
    return m_activationWindow;
}

void SingleApplication::activateWindow()
{
    if (!m_activationWindow)
        return;
    m_activationWindow->setWindowState(m_activationWindow->windowState() & ~Qt::WindowMinimized);
    m_activationWindow->raise();
    m_activationWindow->activateWindow();
}

} // namespace Common
