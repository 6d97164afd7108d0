// The whole program as its user meets it: the real qvclient on a private display with a tray
// host, signed in through its login form against the service stand-in, connected through one
// of the three delayed tunnel servers, downloading from the peers behind them.

#include "support/guitest.h"
#include "support/netnamespace.h"
#include "support/programfixture.h"
#include "support/waits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

using TestSupport::ProgramDriver;
using TestSupport::ProgramFixture;
using Place = ProgramDriver::Place;
using Status = ProgramDriver::Status;

namespace {

QByteArray digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

bool s_isolated = false;
QString s_isolationProblem;

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mainJob();

private:
    ProgramFixture m_fixture;
};

void TestProgram::initTestCase()
{
    if (!s_isolated)
        QSKIP(qPrintable(QStringLiteral("needs root and a network namespace of its own: ") + s_isolationProblem));
    ProgramFixture::Options options;
    options.programPath = QStringLiteral(CORVALIS_QVCLIENT);
    QVERIFY2(m_fixture.start(options), qPrintable(m_fixture.errorString()));
}

void TestProgram::cleanupTestCase()
{
    m_fixture.stop();
}

void TestProgram::mainJob()
{
    ProgramDriver& driver = m_fixture.driver();
    QVERIFY2(m_fixture.startProgram(), qPrintable(m_fixture.errorString()));
    QVERIFY2(driver.waitForMainWindow(30000), qPrintable(driver.errorString()));
    QVERIFY2(driver.signIn(m_fixture.account().name, m_fixture.account().password),
             qPrintable(driver.errorString()));
    QVERIFY2(driver.linkBuiltinClient(), qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForStatus(Status::Connected, 60000), qPrintable(driver.errorString()));
    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    QVERIFY2(driver.addTorrentFile(demo.torrentPath, m_fixture.downloadFolder()),
             qPrintable(driver.errorString()));
    const QString data = QDir(m_fixture.downloadFolder()).filePath(QFileInfo(demo.contentPath).fileName());
    const QByteArray expected = digest(demo.contentPath);
    QVERIFY(TestSupport::waitUntil([&] { return digest(data) == expected; }, 120000));
    QVERIFY2(driver.chooseExit(true), qPrintable(driver.errorString()));
    const int exitCode = m_fixture.waitForProgramEnd(30000);
    if (exitCode != 0)
        qWarning().noquote() << "running:" << m_fixture.programRunning() << m_fixture.programOutput();
    QCOMPARE(exitCode, 0);
}

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread of the process lives in it.
    s_isolated = TestSupport::NetworkNamespace::enterPrivateNamespace(&s_isolationProblem);
    return TestSupport::runOnXvfb(
        argc, argv,
        [](int count, char** arguments) {
            QApplication app(count, arguments);
            TestProgram test;
            return QTest::qExec(&test, count, arguments);
        },
        TestSupport::DisplayExtras::TrayHost);
}

#include "tst_program.moc"
