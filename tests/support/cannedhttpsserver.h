#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslServer>
#include <QString>
#include <QUrl>

class QSslSocket;

namespace TestSupport {

// An HTTPS server on a free port of 127.0.0.1 that answers every request with "200 OK" and the
// body it was given, whatever was asked: a service that replies what no real one would (no
// XML, missing elements, markup in its texts). It shows the certificate and key it is started
// with, e.g. the service stand-in's (ServiceFixture::serverCertificatePath), so the program
// trusts it as it trusts the stand-in. Runs in the test's event loop.
class CannedHttpsServer : public QObject
{
    Q_OBJECT

public:
    explicit CannedHttpsServer(QObject* parent = nullptr);
    ~CannedHttpsServer() override;

    bool start(const QString& certificatePath, const QString& keyPath);
    void setReply(const QByteArray& body, const QByteArray& contentType = "text/xml");

    // "https://127.0.0.1:<port>".
    QUrl baseUrl() const;
    // Requests answered so far.
    int requestCount() const { return m_requests; }
    QString errorString() const { return m_error; }

private:
    void accept();
    void readRequest(QSslSocket* socket);

    QSslServer m_server;
    QByteArray m_body;
    QByteArray m_contentType = "text/xml";
    QHash<QSslSocket*, QByteArray> m_received;
    int m_requests = 0;
    QString m_error;
};

} // namespace TestSupport
