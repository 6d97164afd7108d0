// The latency meter: its reading of ping's output (recorded outputs), the real ping on
// 127.0.0.1, and an address of a namespace of the test's own where nothing answers.
#include "sys/lagmeter.h"

#include "support/files.h"
#include "support/netnamespace.h"
#include "support/vethlink.h"
#include "support/waits.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using Sys::LagMeter;

namespace {

// Puts a folder holding a stand-in "ping" script first on the search path, for as long as
// the object lives.
class FakePing
{
public:
    explicit FakePing(const QByteArray& script)
        : m_path(qgetenv("PATH"))
    {
        const QString file = m_dir.path() + "/ping";
        TestSupport::writeFile(file, "#!/bin/sh\n" + script);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_path);
    }
    ~FakePing() { qputenv("PATH", m_path); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace

class TestLagMeter : public QObject
{
    Q_OBJECT

private slots:
    void parseLag_data();
    void parseLag();
    void loopbackAnswers();
    void eachChunkIsReadOnItsOwn();
    void recordedUnreachableOutputGivesMinusOne();
    void silentAddressGivesMinusOne();
    void missingPingProgramGivesMinusOne();
    void optionLikeAddressNeverReachesPing();
    void newMeasurementAbandonsTheRunningOne();
    void destroyedMeterLeavesItsPingToBeReaped();
};

void TestLagMeter::parseLag_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("msec"); // -1: nothing read

    const QString header = QStringLiteral("PING 10.1.2.3 (10.1.2.3) 56(84) bytes of data.");
    QTest::newRow("reply") << "64 bytes from 10.1.2.3: icmp_seq=0 ttl=53 time=23.456 ms" << 23;
    QTest::newRow("half rounds up") << "64 bytes from 10.1.2.3: icmp_seq=0 ttl=53 time=0.5 ms" << 1;
    QTest::newRow("rounds down") << "64 bytes from 10.1.2.3: icmp_seq=0 ttl=53 time=12.4 ms" << 12;
    QTest::newRow("whole number") << "64 bytes from 10.1.2.3: icmp_seq=1 ttl=64 time=7 ms" << 7;
    QTest::newRow("header alone") << header << -1;
    QTest::newRow("header and reply") << header + "\n64 bytes from 10.1.2.3: icmp_seq=1 ttl=53 time=31.9 ms" << 32;
    QTest::newRow("host name") << "64 bytes from localhost (127.0.0.1): icmp_seq=1 ttl=64 time=0.030 ms" << 0;
    QTest::newRow("IPv6") << "64 bytes from ::1: icmp_seq=1 ttl=64 time=0.041 ms" << 0;
    QTest::newRow("first half of a line") << "64 bytes from 10.1.2.3: icmp_seq=1 ttl=5" << -1;
    QTest::newRow("second half of a line") << "3 time=23.4 ms" << -1;
    QTest::newRow("unreachable") << "From 198.18.7.1 icmp_seq=1 Destination Host Unreachable" << -1;
    QTest::newRow("statistics")
        << "--- 10.1.2.3 ping statistics ---\n4 packets transmitted, 0 received, 100% packet loss, time 3050ms"
        << -1;
    QTest::newRow("summary with times") << "rtt min/avg/max/mdev = 0.030/0.040/0.050/0.010 ms" << -1;
    QTest::newRow("not a number") << "64 bytes from 10.1.2.3: icmp_seq=1 ttl=53 time=1.2.3 ms" << -1;
    QTest::newRow("too large") << "64 bytes from 10.1.2.3: icmp_seq=1 ttl=53 time=99999999999 ms" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestLagMeter::parseLag()
{
    QFETCH(QString, output);
    QFETCH(int, msec);
    int read = -1;
    QCOMPARE(LagMeter::parseLag(output, &read), msec != -1);
    QCOMPARE(read, msec);
}

void TestLagMeter::loopbackAnswers()
{
    LagMeter meter;
    meter.setId(4);
    QSignalSpy spy(&meter, &LagMeter::lagReceived);
    meter.ping("127.0.0.1");
    QCOMPARE(meter.address(), QString("127.0.0.1"));
    QCOMPARE(meter.id(), 4);
    QVERIFY(TestSupport::waitForCount(spy, 1, 10000));
    QVERIFY(spy.first().first().toInt() >= 0);
    // The meter stops ping after the first reply; its end brings no second report.
    QTest::qWait(300);
    QCOMPARE(spy.count(), 1);
}

void TestLagMeter::eachChunkIsReadOnItsOwn()
{
    // A reply split across two reads yields nothing; the next whole reply counts.
    const FakePing ping("printf 'PING 10.1.2.3 (10.1.2.3) 56(84) bytes of data.\\n'\n"
                        "printf '64 bytes from 10.1.2.3: icmp_seq=1 ttl=5'; sleep 0.3\n"
                        "printf '3 time=40.2 ms\\n'; sleep 0.3\n"
                        "printf '64 bytes from 10.1.2.3: icmp_seq=2 ttl=53 time=12.5 ms\\n'\n"
                        "exec sleep 30\n");
    LagMeter meter;
    QSignalSpy spy(&meter, &LagMeter::lagReceived);
    meter.ping("10.1.2.3");
    QVERIFY(TestSupport::waitForCount(spy, 1, 5000));
    QCOMPARE(spy.first().first().toInt(), 13);
}

void TestLagMeter::recordedUnreachableOutputGivesMinusOne()
{
    const FakePing ping("echo 'PING 198.18.7.9 (198.18.7.9) 56(84) bytes of data.'\n"
                        "echo 'From 198.18.7.1 icmp_seq=1 Destination Host Unreachable'\n"
                        "echo\necho '--- 198.18.7.9 ping statistics ---'\n"
                        "echo '4 packets transmitted, 0 received, +4 errors, 100% packet loss, time 3050ms'\n"
                        "exit 1\n");
    LagMeter meter;
    QSignalSpy spy(&meter, &LagMeter::lagReceived);
    meter.ping("198.18.7.9");
    QVERIFY(TestSupport::waitForCount(spy, 1, 5000));
    QCOMPARE(spy.first().first().toInt(), -1);
}

void TestLagMeter::silentAddressGivesMinusOne()
{
    if (geteuid() != 0)
        QSKIP("a network namespace needs root");
    TestSupport::NetworkNamespace network;
    TestSupport::VethLink link;
    QVERIFY2(network.create(), qPrintable(network.errorString()));
    QVERIFY2(link.create(network), qPrintable(link.errorString()));
    // The probes go into the test's own namespace link and nowhere else.
    QVERIFY(link.routesThrough(link.unusedAddress()));
    LagMeter meter;
    QSignalSpy spy(&meter, &LagMeter::lagReceived);
    meter.ping(link.unusedAddress());
    QVERIFY(TestSupport::waitForCount(spy, 1, 20000));
    QCOMPARE(spy.first().first().toInt(), -1);
}

void TestLagMeter::missingPingProgramGivesMinusOne()
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    LagMeter meter;
    QSignalSpy spy(&meter, &LagMeter::lagReceived);
    meter.ping("127.0.0.1");
    qputenv("PATH", path);
    QVERIFY(TestSupport::waitForCount(spy, 1, 5000));
    QCOMPARE(spy.first().first().toInt(), -1);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
}

void TestLagMeter::optionLikeAddressNeverReachesPing()
{
    const FakePing ping("echo ran > \"$(dirname \"$0\")/ran\"\n");
    LagMeter meter;
    QSignalSpy spy(&meter, &LagMeter::lagReceived);
    meter.ping("-oProxyCommand=x");
    QCOMPARE(spy.count(), 0); // reported from the event loop, as a real run is
    QVERIFY(TestSupport::waitForCount(spy, 1, 5000));
    QCOMPARE(spy.first().first().toInt(), -1);
    QVERIFY(!QFile::exists(QString::fromLocal8Bit(qgetenv("PATH")).section(':', 0, 0) + "/ran"));
}

void TestLagMeter::newMeasurementAbandonsTheRunningOne()
{
    const FakePing ping("sleep 0.5; echo \"64 bytes from $2: icmp_seq=1 ttl=64 time=5 ms\"; exec sleep 30\n");
    LagMeter meter;
    QSignalSpy spy(&meter, &LagMeter::lagReceived);
    meter.ping("10.0.0.1");
    meter.ping("10.0.0.2");
    QCOMPARE(meter.address(), QString("10.0.0.2"));
    QVERIFY(TestSupport::waitForCount(spy, 1, 5000));
    QTest::qWait(300);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), 5);
}

// Meters are dropped while their ping runs (a new refresh of the server table, the end of
// the program): the meter goes at once, and its process object only after the child has
// ended and been reaped, so nothing ever waits for a child in a destructor.
void TestLagMeter::destroyedMeterLeavesItsPingToBeReaped()
{
    const FakePing ping("exec sleep 30\n");
    auto* meter = new LagMeter;
    QSignalSpy spy(meter, &LagMeter::lagReceived);
    meter->ping("10.0.0.1");
    QPointer<QProcess> process = meter->findChild<QProcess*>();
    QVERIFY(process);
    QVERIFY(TestSupport::waitUntil([&] { return process->state() == QProcess::Running; }, 5000));
    bool finishedBeforeDeletion = false;
    connect(process, &QProcess::finished, this, [&] { finishedBeforeDeletion = true; });
    connect(process, &QObject::destroyed, this, [&] { QVERIFY(finishedBeforeDeletion); });

    delete meter;
    QVERIFY(process); // not deleted with the meter: that would wait for the child
    QVERIFY(TestSupport::waitUntil([&] { return process.isNull(); }, 5000));
    QVERIFY(finishedBeforeDeletion);
    QCOMPARE(spy.count(), 0);
}

QTEST_GUILESS_MAIN(TestLagMeter)
#include "tst_lagmeter.moc"
