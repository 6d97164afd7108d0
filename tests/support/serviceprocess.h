#pragma once

#include "support/serviceplace.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A server program started for a test, ready once its TCP port accepts (on 127.0.0.1 unless
// told otherwise), and stopped (terminate, then kill) when the object goes.
class ServiceProcess
{
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the program and waits, at most `timeoutMs`, until `port` of `host` accepts.
    bool start(const QString& program, const QStringList& arguments, quint16 port,
               int timeoutMs = 10000, const QString& host = QStringLiteral("127.0.0.1"));
    // The same at a place (loopback, or a namespace of the test's own), waiting until the
    // port of the place's address accepts there; the program dies with the test, so that a
    // crashed test leaves no server behind.
    bool start(const ServicePlace& place, const QString& program, const QStringList& arguments, quint16 port,
               int timeoutMs = 10000);
    // Starts the program and waits, at most `timeoutMs`, for an output line beginning with
    // `prefix` (a server that reports the port it took); the rest of that line in `rest`.
    bool startUntilLine(const QString& program, const QStringList& arguments,
                        const QByteArray& prefix, QByteArray* rest, int timeoutMs = 10000);
    // The same at a place; the program dies with the test.
    bool startUntilLine(const ServicePlace& place, const QString& program, const QStringList& arguments,
                        const QByteArray& prefix, QByteArray* rest, int timeoutMs = 10000);
    // A test that dies must not leave its servers holding ports: the program is killed
    // with the test process. Call before start.
    void killWithParent();
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    QString errorString() const { return m_error; }
    QProcess& process() { return m_process; }

private:
    bool startAt(const ServicePlace& place, const QString& program, const QStringList& arguments, quint16 port,
                 int timeoutMs);
    bool launch(const QString& program, const QStringList& arguments, int timeoutMs);

    QProcess m_process;
    QString m_error;
};

// Whether 127.0.0.1:port accepts a TCP connection now.
bool portAccepts(quint16 port, int timeoutMs = 200);
// Whether host:port accepts a TCP connection now.
bool portAccepts(const QString& host, quint16 port, int timeoutMs = 200);
// A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
quint16 freeTcpPort();

} // namespace TestSupport
