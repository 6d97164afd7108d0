/*
 * Tests the server table model on a fresh instance for each test. init builds a two-row model, one
 * row with an unmeasured lag and one with a lag of 35, and attaches an item model tester; cleanup
 * drops both. The tests read cells, headers and records by row. They check that setServer reports
 * through dataChanged and that addServers and clear report through modelReset. They also check
 * that a row or section out of range only logs a warning and changes nothing.
 */
#include "core/servertablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using Core::ServerTableModel;
using ServerInfo = Core::ServerTableModel::ServerInfo;

class TestServerTableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordFieldsInConstructorOrder();
    void cells_data();
    void cells();
    void headers();
    void unknownHeaderSectionWarns();
    void outOfRangeRowGivesADefaultRecord_data();
    void outOfRangeRowGivesADefaultRecord();
    void measuredLagChangesThePingCell();
    void outOfRangeSetServerChangesNothing();
    void addAndClearResetTheModel();

private:
    // m_tester watches m_model, so it is created after it in init and released before it in
    // cleanup.
    std::unique_ptr<ServerTableModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Runs before each test slot, so every test starts from the same two rows.
void TestServerTableModel::init()
{
    m_model = std::make_unique<ServerTableModel>();
    // Checks every change below against the item model rules, failing the test on a breach.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Row 0 has lag -1, never measured, and row 1 has lag 35; the cell tests below depend on these
    // two rows and their order.
    m_model->addServers({ServerInfo("Amsterdam", -1, "10.0.0.1", 22, 1080, 5, "u", "p"),
                         ServerInfo("Zürich", 35, "vpn.example.org", 2222, 1081, 3, "u", "p")});
}

void TestServerTableModel::cleanup()
{
    // The tester goes first, while the model it watches still exists.
    m_tester.reset();
    m_model.reset();
}

void TestServerTableModel::recordFieldsInConstructorOrder()
{
    const ServerInfo info("name", 12, "host", 2222, 1081, 7, "login", "password");
    QCOMPARE(info.name, QString("name"));
    QCOMPARE(info.lag, 12);
    QCOMPARE(info.host, QString("host"));
    QCOMPARE(info.port, 2222);
    QCOMPARE(info.proxyPort, 1081);
    QCOMPARE(info.maxSessions, 7);
    QCOMPARE(info.login, QString("login"));
    QCOMPARE(info.password, QString("password"));
    // The address is not a constructor argument and stays null.
    QVERIFY(info.address.isNull());
    const ServerInfo empty;
    QCOMPARE(empty.lag, -1);
    QCOMPARE(empty.maxSessions, 5);
}

void TestServerTableModel::cells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("name") << 1 << 0 << int(Qt::DisplayRole) << QVariant("Zürich");
    // A lag of -1 is shown as text instead of a time, while row 1's 35 is shown as "35ms".
    QTest::newRow("not measured") << 0 << 1 << int(Qt::DisplayRole) << QVariant("inaccessible");
    QTest::newRow("measured") << 1 << 1 << int(Qt::DisplayRole) << QVariant("35ms");
    QTest::newRow("alignment of the name") << 0 << 0 << int(Qt::TextAlignmentRole) << QVariant(129);
    QTest::newRow("alignment of the lag") << 0 << 1 << int(Qt::TextAlignmentRole) << QVariant(129);
    // Only the lag column has a tool tip; the name column and unhandled roles give an invalid
    // QVariant.
    QTest::newRow("lag tool tip") << 0 << 1 << int(Qt::ToolTipRole) << QVariant("Connection time");
    QTest::newRow("no name tool tip") << 0 << 0 << int(Qt::ToolTipRole) << QVariant();
    QTest::newRow("other role") << 0 << 0 << int(Qt::DecorationRole) << QVariant();
}

void TestServerTableModel::cells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QCOMPARE(m_model->data(m_model->index(row, column), role), value);
}

void TestServerTableModel::headers()
{
    QCOMPARE(m_model->columnCount(), 2);
    QCOMPARE(m_model->headerData(0, Qt::Horizontal), QVariant("Server"));
    QCOMPARE(m_model->headerData(1, Qt::Horizontal), QVariant("Ping"));
    QCOMPARE(m_model->headerData(1, Qt::Horizontal, Qt::ToolTipRole), QVariant("Connection time"));
    QCOMPARE(m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole), QVariant());
    QCOMPARE(m_model->headerData(0, Qt::Vertical), QVariant());
    QCOMPARE(m_model->data(QModelIndex()), QVariant());
}

void TestServerTableModel::unknownHeaderSectionWarns()
{
    // Section 2 equals the column count, the first section past the end, and the warning names it.
    QTest::ignoreMessage(QtWarningMsg, "Unknown section in server table; section #2");
    QCOMPARE(m_model->headerData(2, Qt::Horizontal), QVariant());
}

void TestServerTableModel::outOfRangeRowGivesADefaultRecord_data()
{
    QTest::addColumn<int>("row");
    // -1 and 2, the row count, are the nearest rows on either side of the valid range 0..1.
    QTest::newRow("-1") << -1;
    QTest::newRow("row count") << 2;
}

void TestServerTableModel::outOfRangeRowGivesADefaultRecord()
{
    QFETCH(int, row);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("server index is out of range; index = %1; size = 2").arg(row)));
    const ServerInfo info = m_model->at(row);
    QCOMPARE(info.lag, -1);
    QVERIFY(info.name.isEmpty());
}

void TestServerTableModel::measuredLagChangesThePingCell()
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    ServerInfo info = m_model->at(0);
    info.lag = 35;
    m_model->setServer(info, 0);
    QCOMPARE(m_model->data(m_model->index(0, 1)), QVariant("35ms"));
    QCOMPARE(m_model->at(0).lag, 35);
    // setServer sends exactly one dataChanged, and it spans (0,0) to (1,1), the whole 2x2 table
    // rather than row 0's ping cell alone.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>(), m_model->index(0, 0));
    QCOMPARE(changed.first().at(1).value<QModelIndex>(), m_model->index(1, 1));
}

void TestServerTableModel::outOfRangeSetServerChangesNothing()
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    QTest::ignoreMessage(QtWarningMsg, "ServerTableModel: index 2 is unavailable");
    // Index 2 is not appended: setServer only replaces an existing row, so here it warns, adds no
    // row and sends no signal.
    m_model->setServer(ServerInfo("x", 1, "h", 1, 1, 1, "", ""), 2);
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(changed.count(), 0);
}

void TestServerTableModel::addAndClearResetTheModel()
{
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    // addServers appends to the existing rows, 2 + 1 = 3. Both it and clear reset the model, which
    // gives two modelReset signals in all.
    m_model->addServers({ServerInfo("Third", 7, "10.0.0.3", 22, 1080, 5, "u", "p")});
    QCOMPARE(m_model->rowCount(), 3);
    QCOMPARE(m_model->serverList().last().host, QString("10.0.0.3"));
    m_model->clear();
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(reset.count(), 2);
}

QTEST_GUILESS_MAIN(TestServerTableModel)
#include "tst_servertablemodel.moc"
