/*
 * Drives a Python seeder process over its standard input and output: request() writes one command
 * line and reads back one answer line. start() launches the seeder at the place and waits for its
 * "ready" line. addTorrent() then has it make a torrent, gets the tracker to allow the hash and,
 * if asked, calls seed(). Each failure leaves its text in m_error. stop() sends quit and kills the
 * process if it has not ended within five seconds.
 */
#include "support/seederfixture.h"

#include "support/serviceprocess.h"
#include "support/trackerfixture.h"

#include <QDeadlineTimer>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

QString TestTorrent::magnetUri(const QStringList& extraTrackers) const
{
    // The name is percent-encoded so that blanks and '&' cannot break the query; the info hash is
    // hex already.
    QString uri = QStringLiteral("magnet:?xt=urn:btih:%1&dn=%2").arg(infoHash,
                                                                     QString::fromLatin1(QUrl::toPercentEncoding(name)));
    // The fixture's own tracker always comes first, followed by the extra trackers in the order
    // given.
    for (const QString& tracker : QStringList{trackerUrl} + extraTrackers)
        uri += QStringLiteral("&tr=") + QString::fromLatin1(QUrl::toPercentEncoding(tracker));
    return uri;
}

SeederFixture::SeederFixture(TrackerFixture* tracker)
    : m_tracker(tracker)
{
}

SeederFixture::~SeederFixture()
{
    stop();
}

bool SeederFixture::start(const ServicePlace& place)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString script = QStringLiteral(CORVALIS_TESTS_DIR "/support/torrentpeer.py");
    const QString program = QStringLiteral("/usr/bin/python3");
    const QString listen = place.address + QLatin1Char(':') + QString::number(freeTcpPort());
    // The seeder's diagnostics go to a log in its temporary folder, which keeps standard output
    // free for the command protocol alone.
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("seeder.log")));
    // Runs in the child before exec: the kernel kills the seeder when the test process dies, so no
    // seeder outlives a crashed test.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QStringList arguments{script, QStringLiteral("seed"), QStringLiteral("--dir"), m_dir.path(),
                          QStringLiteral("--listen"), listen};
    if (m_offersDht)
        arguments << QStringLiteral("--dht");
    m_process.start(place.program(program), place.arguments(program, arguments));
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("seeder: ") + m_process.errorString();
        return false;
    }
    // An empty command writes nothing and only reads the seeder's first line, which must be
    // "ready".
    const QString ready = request(QString(), 20000);
    if (ready != QLatin1String("ready")) {
        m_error = QStringLiteral("seeder did not start: ") + ready;
        stop();
        return false;
    }
    return true;
}

void SeederFixture::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // "quit" asks for an orderly end; closing the write channel also ends the seeder's input in
    // case it stops reading commands.
    m_process.write("quit\n");
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString SeederFixture::request(const QString& command, int timeoutMs)
{
    if (!command.isEmpty())
        m_process.write(command.toUtf8() + '\n');
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        // On failure this returns a descriptive text rather than an empty one, so callers can put
        // the answer straight into m_error.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return QStringLiteral("no answer to \"%1\"").arg(command);
        // At least 1 ms, so a deadline that has only just run out never passes 0 or a negative
        // wait.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return QString::fromUtf8(m_process.readLine()).trimmed();
}

bool SeederFixture::addTorrent(const QString& name, qint64 bytes, int files, TestTorrent* torrent, bool seedIt,
                               int pieceKib)
{
    // The name is sent as hex so that blanks and non-ASCII characters survive the space-separated
    // command; the trackers go as one comma-separated word.
    const QString command = QStringLiteral("make %1 %2 %3 %4 %5")
                                .arg(QString::fromLatin1(name.toUtf8().toHex()))
                                .arg(bytes)
                                .arg(files)
                                .arg(pieceKib)
                                .arg((QStringList{m_tracker->announceUrl()} + m_extraTrackers).join(QLatin1Char(',')));
    // Random content is written at disk speed: a few seconds for the largest torrents.
    const QString answer = request(command, 120000);
    const QStringList words = answer.split(QLatin1Char(' '));
    // Expected answer: "made <hash> <torrent file> <content path>", where the content path may
    // itself split into several words.
    if (words.size() < 4 || words.first() != QLatin1String("made")) {
        m_error = QStringLiteral("seeder: ") + answer;
        return false;
    }
    torrent->name = name;
    torrent->infoHash = words.at(1);
    torrent->torrentPath = words.at(2);
    // The content path ends in the name, which may hold blanks.
    torrent->contentPath = words.mid(3).join(QLatin1Char(' '));
    torrent->trackerUrl = m_tracker->announceUrl();
    // The tracker has to allow the new hash before seeding, or it would not list the seeder.
    if (!m_tracker->allow({torrent->infoHash})) {
        m_error = m_tracker->errorString();
        return false;
    }
    // With seedIt false the torrent is only made and allowed, and the call succeeds.
    return !seedIt || seed(*torrent);
}

bool SeederFixture::seed(const TestTorrent& torrent)
{
    const QString answer = request(QStringLiteral("seed ") + torrent.torrentPath, 60000);
    // Success is exactly "seeding " followed by this torrent's hash; any other line, including a
    // timeout text, is an error.
    if (answer != QStringLiteral("seeding ") + torrent.infoHash) {
        m_error = QStringLiteral("seeder: ") + answer;
        return false;
    }
    return true;
}

bool SeederFixture::limitUpload(const TestTorrent& torrent, qint64 bytesPerSecond)
{
    const QString answer = request(QStringLiteral("limit %1 %2").arg(torrent.infoHash).arg(bytesPerSecond), 10000);
    if (answer != QStringLiteral("limited ") + torrent.infoHash) {
        m_error = QStringLiteral("seeder: ") + answer;
        return false;
    }
    return true;
}

} // namespace TestSupport
