/*
 * An HTTPS test server that replies the same way to every request. start loads a PEM certificate
 * chain and an EC or RSA key into a QSslServer listening on localhost. Each accepted socket's
 * bytes are buffered in m_received until a whole request has arrived, meaning the headers plus the
 * body their Content-Length gives. The socket is then answered with the body set by setReply and
 * closed. baseUrl has a port only after start succeeds; setReply may change the reply between
 * requests.
 */
#include "support/cannedhttpsserver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace TestSupport {

namespace {

// Requests here are small; anything larger is no request of the program.
constexpr qsizetype maxRequestSize = 1024 * 1024;

// An unreadable file yields empty data, which start reports as "no certificate or key".
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length of the whole request when `data` holds it: headers and the body their
// Content-Length announces; -1 while it is incomplete.
qsizetype completeRequestLength(const QByteArray& data)
{
    // Suppose the headers end at index 100 and say "Content-Length: 20". The total is then 100 + 4
    // + 20 = 124, so with 123 bytes buffered the result is still -1.
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return -1;
    qsizetype bodyLength = 0;
    for (const QByteArray& line : data.left(headerEnd).split('\n')) {
        const QByteArray header = line.trimmed();
        if (header.toLower().startsWith("content-length:"))
            bodyLength = header.mid(int(sizeof("content-length:")) - 1).trimmed().toLongLong();
    }
    const qsizetype total = headerEnd + 4 + bodyLength;
    return data.size() >= total ? total : -1;
}

} // namespace

CannedHttpsServer::CannedHttpsServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, &CannedHttpsServer::accept);
}

CannedHttpsServer::~CannedHttpsServer() = default;

bool CannedHttpsServer::start(const QString& certificatePath, const QString& keyPath)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromData(fileContent(certificatePath));
    // The key file is parsed both as EC and as RSA. EC is used when it parses; otherwise RSA is
    // used.
    const QSslKey key(fileContent(keyPath), QSsl::Ec);
    const QSslKey rsaKey(fileContent(keyPath), QSsl::Rsa);
    if (chain.isEmpty() || (key.isNull() && rsaKey.isNull())) {
        m_error = QStringLiteral("no certificate or key in %1, %2").arg(certificatePath, keyPath);
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key.isNull() ? rsaKey : key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients show no certificate
    m_server.setSslConfiguration(configuration);
    // Listening on LocalHost with no port picks a free one; baseUrl reads it from serverPort.
    if (!m_server.listen(QHostAddress::LocalHost)) {
        m_error = m_server.errorString();
        return false;
    }
    return true;
}

void CannedHttpsServer::setReply(const QByteArray& body, const QByteArray& contentType)
{
    m_body = body;
    m_contentType = contentType;
}

QUrl CannedHttpsServer::baseUrl() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()));
}

void CannedHttpsServer::accept()
{
    // Every queued connection is drained on each signal. Anything that is not a QSslSocket is
    // skipped.
    while (m_server.hasPendingConnections()) {
        auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
        if (!socket)
            continue;
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // deleteLater is used because this slot runs inside the socket's own signal. Removing the
        // entry first keeps m_received from holding a dangling key.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            m_received.remove(socket);
            socket->deleteLater();
        });
        // Read once straight away, since data may have arrived before readyRead was connected.
        readRequest(socket);
    }
}

void CannedHttpsServer::readRequest(QSslSocket* socket)
{
    // operator[] creates an empty buffer the first time a socket is seen.
    QByteArray& data = m_received[socket];
    data += socket->readAll();
    // Past 1 MiB the connection is dropped without a reply, and it is not counted.
    if (data.size() > maxRequestSize) {
        socket->abort();
        return;
    }
    const qsizetype length = completeRequestLength(data);
    if (length < 0)
        return;
    // The request is removed from the buffer and counted before the reply is written. ";
    // charset=utf-8" is appended to whatever content type was set.
    data.remove(0, length);
    ++m_requests;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + m_contentType
                  + "; charset=utf-8\r\nContent-Length: " + QByteArray::number(m_body.size())
                  + "\r\nConnection: close\r\n\r\n" + m_body);
    // disconnectFromHost closes only after the pending reply has been written, so the client
    // receives the whole body.
    socket->disconnectFromHost();
}

} // namespace TestSupport
