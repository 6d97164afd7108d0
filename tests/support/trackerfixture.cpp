/*
 * Runs opentracker in a temporary folder on a free port, keeps its whitelist file there, and
 * checks what it serves by sending announces over plain HTTP. start() must come first; allow()
 * rewrites the whitelist with every hash allowed so far, sends SIGHUP and polls serves() until
 * each given hash is answered; the destructor stops the process.
 */
#include "support/trackerfixture.h"

#include "support/files.h"
#include "support/waits.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <csignal>

namespace TestSupport {

namespace {

constexpr char whitelistName[] = "whitelist";

// A one-shot HTTP GET, blocking and bounded; the whole answer or empty.
QByteArray httpGet(const QString& host, quint16 port, const QByteArray& target, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(host), port);
    if (!socket.waitForConnected(timeoutMs))
        return QByteArray();
    socket.write("GET " + target + " HTTP/1.0\r\nHost: tracker\r\n\r\n");
    QByteArray answer;
    // HTTP/1.0 has the server close after answering, so reading goes on until no data comes for
    // timeoutMs; a failed connect returns empty.
    while (socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer + socket.readAll();
}

} // namespace

TrackerFixture::~TrackerFixture()
{
    stop();
}

bool TrackerFixture::start(const ServicePlace& place, const QString& hostName)
{
    m_place = place;
    m_hostName = hostName;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The tracker drops to the user "nobody" and reads its whitelist inside this folder,
    // which becomes its root.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                            | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::ExeOther);
    // The whitelist starts empty, so the tracker serves no hash until allow() adds some.
    if (!writeFile(m_dir.filePath(whitelistName), QByteArray())) {
        m_error = QStringLiteral("cannot write the whitelist");
        return false;
    }
    // The port is picked before launch and goes both to the tracker's -p and to m_process.start().
    m_port = freeTcpPort();
    m_process.process().setWorkingDirectory(m_dir.path());
    const QStringList arguments{QStringLiteral("-i"), place.address, QStringLiteral("-p"),
                                QString::number(m_port), QStringLiteral("-d"), m_dir.path(),
                                QStringLiteral("-w"), QString::fromLatin1(whitelistName)};
    if (!m_process.start(place, QStringLiteral("/usr/bin/opentracker"), arguments, m_port)) {
        m_error = m_process.errorString();
        return false;
    }
    return true;
}

void TrackerFixture::stop()
{
    m_process.stop();
}

QString TrackerFixture::announceUrl() const
{
    return QStringLiteral("http://%1:%2/announce")
        .arg(m_hostName.isEmpty() ? m_place.address : m_hostName)
        .arg(m_port);
}

bool TrackerFixture::allow(const QStringList& infoHashes)
{
    // Hashes are kept lower-case and without duplicates, so allowing a hash twice writes it once;
    // the whole list is rewritten, one hash per line.
    for (const QString& hash : infoHashes) {
        if (!m_allowed.contains(hash.toLower()))
            m_allowed.append(hash.toLower());
    }
    if (!writeFile(m_dir.filePath(whitelistName), m_allowed.join(QLatin1Char('\n')).toLatin1() + '\n')) {
        m_error = QStringLiteral("cannot write the whitelist");
        return false;
    }
    if (::kill(pid_t(m_process.pid()), SIGHUP) != 0) {
        m_error = QStringLiteral("cannot signal the tracker");
        return false;
    }
    // The tracker reloads in a thread of its own.
    const bool served = waitUntil([&] {
        for (const QString& hash : infoHashes) {
            if (!serves(hash))
                return false;
        }
        return true;
    }, 10000);
    // With an empty list the check is true at once; otherwise all hashes get up to 10000 ms
    // together.
    if (!served)
        m_error = QStringLiteral("the tracker does not serve the allowed info-hashes");
    return served;
}

// Asks as a peer that leaves at once, so that nothing is recorded.
bool TrackerFixture::serves(const QString& infoHash)
{
    // The 40 hex digits become the 20 raw bytes the announce carries, percent-encoded.
    const QByteArray hash = QByteArray::fromHex(infoHash.toLatin1());
    const QByteArray target = "/announce?info_hash=" + hash.toPercentEncoding()
        + "&peer_id=-TF0000-000000000000&port=9&uploaded=0&downloaded=0&left=0&compact=1&event=stopped";
    QByteArray answer;
    // The request is made inside m_place.within(), the same place the tracker was started for.
    m_place.within([&] { answer = httpGet(m_place.address, m_port, target, 2000); });
    // A served hash gets a dictionary with complete or interval; an answer carrying a failure
    // reason does not count.
    return answer.contains("d8:complete") || (answer.contains("interval") && !answer.contains("failure reason"));
}

} // namespace TestSupport
