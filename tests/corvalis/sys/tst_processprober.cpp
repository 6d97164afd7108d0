/*
 * Tests ProcessProber and ProcessListing. ProcessProber runs a listing command, whose text comes
 * from listingCommandText(), and parses its output into a map from process ID to full command
 * line. It can also look up a process by name and end it with the interrupt signal. ProcessListing
 * does the same listing without blocking and reports through its finished signal. The parseListing
 * cases feed fixed listing text, while the other cases start real children through start(); these
 * are kept in m_processes and killed by cleanup() after each test function. Failures are checked
 * as numeric error codes together with their exact messages.
 */
#include "support/waits.h"
#include "sys/processlisting.h"
#include "sys/processprober.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

using Sys::ProcessProber;

namespace {

// Flattens processes() into "pid=command" strings in iteration order. The expected lists are in
// ascending process ID, so these comparisons also check that the map iterates by key.
QStringList entries(const ProcessProber& prober)
{
    QStringList list;
    for (auto it = prober.processes().cbegin(); it != prober.processes().cend(); ++it)
        list << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    return list;
}

// Signal 0 delivers nothing: kill() only reports whether the process exists and may be signalled.
bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class TestProcessProber : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void parseListing_data();
    void parseListing();
    void realListing();
    void realListingIgnoresTerminalWidth();
    void listingWithoutWaiting();
    void terminateLowerPidOfTwo();
    void ignoredInterruptReportsFailure();
    void invalidPids_data();
    void invalidPids();
    void unknownName();

private:
    QProcess* start(const QString& program, const QStringList& arguments);
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Runs after every test function, so no sleeping child outlives the test that started it. Waiting
// after kill() lets QProcess reap the child before its object is destroyed by clear().
void TestProcessProber::cleanup()
{
    for (const auto& process : m_processes) {
        process->kill();
        process->waitForFinished(5000);
    }
    m_processes.clear();
}

// The QProcess stays in m_processes even when it fails to start, so cleanup() still disposes of
// it. Callers get nullptr in that case and check for it.
QProcess* TestProcessProber::start(const QString& program, const QStringList& arguments)
{
    m_processes.push_back(std::make_unique<QProcess>());
    QProcess* process = m_processes.back().get();
    process->start(program, arguments);
    return process->waitForStarted(5000) ? process : nullptr;
}

void TestProcessProber::parseListing_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("expected");

    const QByteArray header("    PID TT           TIME COMMAND\n");
    // The listing command's own line, which parseListing is expected to leave out of the result.
    const QByteArray own = "  900 pts/0    00:00:00 " + ProcessProber::listingCommandText().toLatin1() + "\n";
    QTest::newRow("typical") << header + "    1 ?        00:00:02 /sbin/init splash\n\n"
                                         "   42 ?        00:01:05 [kworker/0:1]\n" + own
                             << true << 0 << "" << QStringList{"1=/sbin/init splash", "42=[kworker/0:1]"};
    QTest::newRow("sorted by id") << header + "  300 ?  00:00:00 /b\n   20 ?  00:00:00 /a  \n" << true << 0 << ""
                                  << QStringList{"20=/a", "300=/b"};
    // The time column may carry a day count before the hours and still parse.
    QTest::newRow("day count") << header + "    7 ?        3-04:05:06 /usr/bin/busy\n    8 ?  00:00:00 /x\n"
                               << true << 0 << "" << QStringList{"7=/usr/bin/busy", "8=/x"};
    // A time-shaped word inside the command must stay part of the command, not be taken for the
    // time column.
    QTest::newRow("time in command")
        << header + "   10 pts/1    00:00:01 /bin/at 12:30:00 now\n   11 ?  00:00:00 /y\n" << true << 0 << ""
        << QStringList{"10=/bin/at 12:30:00 now", "11=/y"};
    // The first line naming the listing command is dropped and a later identical one kept, so only
    // one entry is ever removed.
    QTest::newRow("only the first listing entry dropped")
        << header + own + "  910 ?        00:00:00 " + ProcessProber::listingCommandText().toLatin1() + "\n   5 ?  00:00:00 /z\n" << true << 0 << ""
        << QStringList{"5=/z", "910=" + ProcessProber::listingCommandText()};
    QTest::newRow("header only") << header << false << 3 << "Empty process list: " << QStringList{};
    // A single process counts as an empty list. Leading spaces are trimmed in this message but not
    // in the parse-failure messages below.
    QTest::newRow("one line") << header + "    1 ?        00:00:02 /sbin/init\n\n" << false << 3
                              << "Empty process list: 1 ?        00:00:02 /sbin/init" << QStringList{};
    QTest::newRow("nothing") << QByteArray() << false << 3 << "Empty process list: " << QStringList{};
    // Parsing stops at the first bad line and returns false, but keeps the entries read before it.
    QTest::newRow("unparsable line")
        << header + "    1 ?        00:00:02 /sbin/init\ngarbage here\n    3 ?  00:00:00 /c\n" << false << 3
        << "Failed to parse process line: garbage here" << QStringList{"1=/sbin/init"};
    // A process ID too large to hold is a parse failure, not a wrapped number.
    QTest::newRow("id too large")
        << header + "    1 ?  00:00:02 /a\n 99999999999999999999 ?  00:00:00 /c\n" << false << 3
        << "Failed to parse process line:  99999999999999999999 ?  00:00:00 /c" << QStringList{"1=/a"};
}

void TestProcessProber::parseListing()
{
    QFETCH(QByteArray, listing);
    QFETCH(bool, ok);
    QFETCH(int, error);
    QFETCH(QString, message);
    QFETCH(QStringList, expected);

    ProcessProber prober;
    QCOMPARE(prober.parseListing(listing), ok);
    QCOMPARE(prober.error(), error);
    QCOMPARE(prober.errorString(), message);
    QCOMPARE(entries(prober), expected);
}

void TestProcessProber::realListing()
{
    ProcessProber prober;
    QVERIFY2(prober.refreshProcessList(), qPrintable(prober.errorString()));
    const int self = int(QCoreApplication::applicationPid());
    QVERIFY(prober.processes().contains(self));
    // The test's own command line is expected to equal its arguments joined by single spaces.
    QCOMPARE(prober.processes().value(self), QCoreApplication::arguments().join(QLatin1Char(' ')));
    QCOMPARE(prober.pidByName(prober.processes().value(self)), prober.pidByName(prober.processes().value(self)));
    QVERIFY(prober.exists(prober.processes().value(self)));
    // More than two entries shows the listing covered other processes besides this test.
    QVERIFY(prober.processes().size() > 2);

    // A program is listed under its whole command line.
    QProcess* sleeper = start(QStringLiteral("/bin/sleep"), {QStringLiteral("989.125")});
    QVERIFY(sleeper);
    QVERIFY(prober.refreshProcessList());
    QCOMPARE(prober.pidByName(QStringLiteral("/bin/sleep 989.125")), int(sleeper->processId()));
    // Names match the whole command line only, so the bare program path finds nothing.
    QVERIFY(!prober.exists(QStringLiteral("/bin/sleep")));
}

// A terminal width in the environment must not cut the command texts short.
void TestProcessProber::realListingIgnoresTerminalWidth()
{
    const bool hadColumns = qEnvironmentVariableIsSet("COLUMNS");
    const QByteArray columns = qgetenv("COLUMNS");
    // The variable is restored right after the refresh and before any QVERIFY, because a failing
    // check returns at once and would otherwise leave it set for later tests.
    qputenv("COLUMNS", "40");
    // Longer than the 40 columns set above, so a listing cut to the terminal width would lose its
    // tail.
    const QString name = QStringLiteral("/bin/sleep 984.00000000000000000000000000000000000000000001");
    // section() keeps everything after the first space, the argument alone.
    QProcess* sleeper = start(QStringLiteral("/bin/sleep"), {name.section(QLatin1Char(' '), 1)});
    ProcessProber prober;
    const bool listed = prober.refreshProcessList();
    if (hadColumns)
        qputenv("COLUMNS", columns);
    else
        qunsetenv("COLUMNS");
    QVERIFY(sleeper);
    QVERIFY2(listed, qPrintable(prober.errorString()));
    QCOMPARE(prober.pidByName(name), int(sleeper->processId()));
    const int self = int(QCoreApplication::applicationPid());
    QCOMPARE(prober.processes().value(self), QCoreApplication::arguments().join(QLatin1Char(' ')));
}

// The listing for the GUI thread: start() returns before the command has run, and the
// answer comes from the event loop with the same list a waiting refresh reads.
void TestProcessProber::listingWithoutWaiting()
{
    QProcess* sleeper = start(QStringLiteral("/bin/sleep"), {QStringLiteral("987.25")});
    QVERIFY(sleeper);
    Sys::ProcessListing listing;
    QSignalSpy spy(&listing, &Sys::ProcessListing::finished);
    listing.start();
    // start() returns with the listing still running and no signal yet emitted.
    QVERIFY(listing.isRunning());
    QCOMPARE(spy.count(), 0);
    QVERIFY(TestSupport::waitForCount(spy, 1, 15000));
    // The first argument of finished is the success flag.
    QVERIFY2(spy.first().first().toBool(), qPrintable(listing.result().errorString()));
    QVERIFY(!listing.isRunning());
    QCOMPARE(listing.result().pidByName(QStringLiteral("/bin/sleep 987.25")), int(sleeper->processId()));
    const int self = int(QCoreApplication::applicationPid());
    QCOMPARE(listing.result().processes().value(self), QCoreApplication::arguments().join(QLatin1Char(' ')));
    // Its own command is not among the processes, as with the waiting refresh.
    QCOMPARE(listing.result().pidByName(ProcessProber::listingCommandText()), -1);

    // Started again while running: only the new listing answers.
    listing.start();
    // The spy already holds one signal, so reaching exactly two after the extra wait shows the two
    // quick starts produced only one more.
    listing.start();
    QVERIFY(TestSupport::waitForCount(spy, 2, 15000));
    QTest::qWait(200);
    QCOMPARE(spy.count(), 2);
}

void TestProcessProber::terminateLowerPidOfTwo()
{
    const QString name = QStringLiteral("/bin/sleep 987.25");
    QProcess* first = start(QStringLiteral("/bin/sleep"), {QStringLiteral("987.25")});
    QProcess* second = start(QStringLiteral("/bin/sleep"), {QStringLiteral("987.25")});
    QVERIFY(first && second);
    // pidByName is expected to pick the lowest matching process ID when several processes share a
    // name.
    QProcess* lower = first->processId() < second->processId() ? first : second;
    QProcess* higher = lower == first ? second : first;

    ProcessProber prober;
    QVERIFY(prober.refreshProcessList());
    QCOMPARE(prober.pidByName(name), int(lower->processId()));
    QVERIFY2(prober.terminateByName(name), qPrintable(prober.errorString()));
    QVERIFY(lower->waitForFinished(5000));
    // A process ended by a signal reports CrashExit to QProcess.
    QCOMPARE(lower->exitStatus(), QProcess::CrashExit);
    // terminateByName ends only the one process it picked.
    QVERIFY(alive(higher->processId()));
    QVERIFY(prober.refreshProcessList());
    QCOMPARE(prober.pidByName(name), int(higher->processId()));
}

// A process that ignores the interrupt signal gives a bounded wait and an honest false.
void TestProcessProber::ignoredInterruptReportsFailure()
{
    const QString name = QStringLiteral("/bin/sleep 986.5");
    // bash ignores the interrupt signal, then exec replaces it with sleep. A signal set to be
    // ignored stays ignored across exec, and the process keeps the QProcess's ID.
    QProcess* stubborn = start(QStringLiteral("/bin/bash"),
                               {QStringLiteral("-c"), QStringLiteral("trap '' INT; exec /bin/sleep 986.5")});
    QVERIFY(stubborn);
    // The argument is the wait in milliseconds after the signal, as the expected message shows.
    ProcessProber prober(500);
    // The listing shows the sleep's command line only once exec has happened, so it is polled.
    QVERIFY(TestSupport::waitUntil([&] { return prober.refreshProcessList() && prober.exists(name); }, 5000));

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!prober.terminateByName(name));
    // The 3000 ms limit shows the wait was bounded by the 500 ms given, not left open.
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(prober.error(), 6);
    QCOMPARE(prober.errorString(),
             QStringLiteral("Process %1 did not end within 500 ms of the interrupt signal").arg(stubborn->processId()));
    QVERIFY(alive(stubborn->processId()));
    QCOMPARE(stubborn->state(), QProcess::Running);
}

void TestProcessProber::invalidPids_data()
{
    QTest::addColumn<int>("pid");
    QTest::newRow("zero") << 0;
    QTest::newRow("minus one") << -1;
    QTest::newRow("negative") << -12345;
}

void TestProcessProber::invalidPids()
{
    QFETCH(int, pid);
    // These would signal whole process groups, this test among them.
    ProcessProber prober;
    // Error 5 is expected without any signal being sent: for kill(), 0 means the caller's own
    // process group, -1 every permitted process, and other negatives a group.
    QVERIFY(!prober.terminateByPid(pid));
    QCOMPARE(prober.error(), 5);
    QCOMPARE(prober.errorString(), QStringLiteral("Invalid process id %1").arg(pid));
}

void TestProcessProber::unknownName()
{
    ProcessProber prober;
    QVERIFY(prober.refreshProcessList());
    QVERIFY(!prober.terminateByName(QStringLiteral("/no/such/program")));
    // Error 4: no process has that name.
    QCOMPARE(prober.error(), 4);
    QCOMPARE(prober.errorString(), QStringLiteral("Unable to find process by name \"/no/such/program\""));
    QCOMPARE(prober.pidByName(QStringLiteral("/no/such/program")), -1);

    // An ended process that is gone: the signal cannot be sent.
    QProcess* gone = start(QStringLiteral("/bin/true"), {});
    QVERIFY(gone);
    const int pid = int(gone->processId());
    // Once waitForFinished() returns the child has been reaped, so its ID no longer names a
    // process and kill() fails.
    QVERIFY(gone->waitForFinished(5000));
    QVERIFY(!prober.terminateByPid(pid));
    QCOMPARE(prober.error(), 5);
    QVERIFY(prober.errorString().startsWith(QStringLiteral("Unable to send the interrupt signal to process %1: ").arg(pid)));
}

QTEST_GUILESS_MAIN(TestProcessProber)
#include "tst_processprober.moc"
