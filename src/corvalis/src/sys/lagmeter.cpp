#include "sys/lagmeter.h"

#include "util/processreaper.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <limits>
#include <utility>

namespace Sys {

namespace {

const QString pingProgram = QStringLiteral("ping");

} // namespace

LagMeter::LagMeter(QObject* parent)
    : QObject(parent)
{
}

LagMeter::~LagMeter()
{
    // Meters go with every refresh of the server table: none may wait for its ping.
    abandonProcess();
}

void LagMeter::ping(const QString& address)
{
    abandonProcess();
    m_received = false;
    m_address = address;
    m_process = new QProcess(this);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &LagMeter::readOutput);
    connect(m_process, &QProcess::finished, this, &LagMeter::processFinished);
    // A start failure ends in finished() as well, but only when the process had started.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            processFinished();
    });
    // An address that ping would read as an option is never handed to it.
    if (address.isEmpty() || address.startsWith(QLatin1Char('-'))) {
        QTimer::singleShot(0, m_process, [this] { processFinished(); });
        return;
    }
    m_process->start(pingProgram, {QStringLiteral("-c4"), address}, QIODevice::ReadWrite);
}

bool LagMeter::parseLag(const QString& output, int* msec)
{
    // On a reply line ("64 bytes from 10.1.2.3: icmp_seq=1 ttl=53 time=23.456 ms") the time is
    // the number after the third '=' that follows the first colon. A header line before it in
    // the same chunk has no colon.
    static const QRegularExpression reply(
        QStringLiteral("^[^:]*:.*?=\\s*\\d+.*?=\\s*\\d+.*?=\\s*([\\d\\.]+)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = reply.match(output);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const double value = QLocale::c().toDouble(match.capturedView(1), &ok);
    if (!ok || !std::isfinite(value) || value > std::numeric_limits<int>::max())
        return false;
    *msec = int(std::lround(value)); // halves away from zero
    return true;
}

void LagMeter::readOutput()
{
    const QString chunk = QString::fromLocal8Bit(m_process->readAllStandardOutput()).trimmed();
    int msec = -1;
    if (m_received || !parseLag(chunk, &msec))
        return;
    m_received = true;
    m_process->kill();
    emit lagReceived(msec);
}

void LagMeter::processFinished()
{
    if (m_received)
        return;
    // One report per measurement, also when start failure and finish both arrive.
    m_received = true;
    emit lagReceived(-1);
}

void LagMeter::abandonProcess()
{
    // Reaped in the background: neither a new measurement nor the end of the meter waits
    // for the old ping to end.
    Util::ProcessReaper::release(std::exchange(m_process, nullptr), this);
}

} // namespace Sys
