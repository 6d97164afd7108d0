// The statistics table: its shape, its texts and its change announcements.
#include "core/statisticstablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using Core::StatisticsTableModel;

class TestStatisticsTableModel : public QObject
{
    Q_OBJECT

private slots:
    void behavesAsATableModel();
    void shape();
    void captions();
    void values_data();
    void values();
    void everyCellLeftAndVerticallyCentred();
    void changesAnnounceTheValueColumn_data();
    void changesAnnounceTheValueColumn();
};

void TestStatisticsTableModel::behavesAsATableModel()
{
    StatisticsTableModel model;
    // The tester checks the model's invariants after every change and reports any breach as a
    // QtTest failure, so both setStatistics and clear run under it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The figures are running time in seconds, downloaded bytes and speed, in the order values()
    // passes them.
    model.setStatistics({61, 1536, 2048});
    model.clear();
}

void TestStatisticsTableModel::shape()
{
    StatisticsTableModel model;
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 2);
    // The table is flat: an item has no children, there are no headers, and a fourth row gives an
    // invalid value.
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.data(model.index(3, 1)).isValid());
}

void TestStatisticsTableModel::captions()
{
    StatisticsTableModel model;
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Total running time"));
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Total downloaded data"));
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("Current connection speed"));
}

void TestStatisticsTableModel::values_data()
{
    QTest::addColumn<qint64>("runningTime");
    QTest::addColumn<quint64>("downloaded");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("runningTimeText");
    QTest::addColumn<QString>("downloadedText");
    QTest::addColumn<QString>("speedText");

    // Zero figures show as "0 sec", "0 B" and "0 B/s".
    QTest::newRow("nothing yet") << qint64(0) << quint64(0) << 0.0 << "0 sec" << "0 B" << "0 B/s";
    // 61 s is one minute and one second; 1536 B is 1.5 × 1024 B, and 2048 B/s is 2 KiB/s.
    QTest::newRow("a minute") << qint64(61) << quint64(1536) << 2048.0 << "1 min 1 sec"
                              << "1.5 KiB" << "2 KiB/s";
    // 1023.99 B/s shows as 1023, and 1023 B stays below the 1024 needed for KiB; 3600 s shows only
    // the hours, without zero minutes or seconds.
    QTest::newRow("speed is cut, not rounded") << qint64(3600) << quint64(1023) << 1023.99
                                               << "1 hours" << "1023 B" << "1023 B/s";
    QTest::newRow("a negative speed reads 0") << qint64(1) << quint64(0) << -5.0 << "1 sec"
                                              << "0 B" << "0 B/s";
    // 90061 s is 86400 + 3600 + 60 + 1; the largest quint64 and a speed of 1e30 both show as 2^24
    // TiB, which is 2^64 B.
    QTest::newRow("a speed beyond 64 bits is clamped")
        << qint64(90061) << ~quint64(0) << 1e30 << "1 days 1 hours 1 min 1 sec"
        << "16777216 TiB" << "16777216 TiB/s";
}

void TestStatisticsTableModel::values()
{
    QFETCH(qint64, runningTime);
    QFETCH(quint64, downloaded);
    QFETCH(double, speed);
    QFETCH(QString, runningTimeText);
    QFETCH(QString, downloadedText);
    QFETCH(QString, speedText);

    StatisticsTableModel model;
    model.setStatistics({runningTime, downloaded, speed});
    QCOMPARE(model.index(0, 1).data().toString(), runningTimeText);
    QCOMPARE(model.index(1, 1).data().toString(), downloadedText);
    QCOMPARE(model.index(2, 1).data().toString(), speedText);
    // statistics() returns the downloaded count unchanged, even at the 64-bit maximum.
    QCOMPARE(model.statistics().downloaded, downloaded);
}

void TestStatisticsTableModel::everyCellLeftAndVerticallyCentred()
{
    StatisticsTableModel model;
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column)
            QCOMPARE(model.index(row, column).data(Qt::TextAlignmentRole).toInt(), 129);
    }
}

void TestStatisticsTableModel::changesAnnounceTheValueColumn_data()
{
    QTest::addColumn<bool>("clear");
    QTest::newRow("new figures") << false;
    QTest::newRow("cleared") << true;
}

void TestStatisticsTableModel::changesAnnounceTheValueColumn()
{
    QFETCH(bool, clear);
    StatisticsTableModel model;
    model.setStatistics({5, 10, 15});
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    if (clear)
        model.clear();
    else
        model.setStatistics({6, 11, 16});
    // Both cases send a single dataChanged from (0, 1) to (2, 1): only the value column, all three
    // rows.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>(), model.index(0, 1));
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>(), model.index(2, 1));
    if (clear)
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("0 sec"));
}

QTEST_GUILESS_MAIN(TestStatisticsTableModel)
#include "tst_statisticstablemodel.moc"
