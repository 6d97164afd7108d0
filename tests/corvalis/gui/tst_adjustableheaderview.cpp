// The header view whose size hint takes a given width and height.
#include "gui/adjustableheaderview.h"

#include <QStandardItemModel>
#include <QTest>

using Gui::AdjustableHeaderView;

class TestAdjustableHeaderView : public QObject
{
    Q_OBJECT

private slots:
    void sizeHint_data();
    void sizeHint();
};

void TestAdjustableHeaderView::sizeHint_data()
{
    // The value -2 means the setter is left uncalled. The last row uses 0 because 0 is a real
    // size: it must replace the plain header's hint on both axes and must not fall back to it.
    QTest::addColumn<int>("width");  // -2: not set
    QTest::addColumn<int>("height"); // -2: not set

    QTest::newRow("nothing set") << -2 << -2;
    QTest::newRow("width") << 640 << -2;
    QTest::newRow("height") << -2 << 30;
    QTest::newRow("both") << 640 << 30;
    QTest::newRow("set to nothing") << 0 << 0;
}

void TestAdjustableHeaderView::sizeHint()
{
    QFETCH(int, width);
    QFETCH(int, height);

    QStandardItemModel model(3, 4);
    model.setHorizontalHeaderLabels({"Name", "Latency", "Load", "Country"});
    // A plain QHeaderView on the same model gives the base hint, and each axis that is not set
    // must match it. For the row "width" the expected hint is QSize(640, base.height()); for
    // "nothing set" it is base itself.
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(&model);
    AdjustableHeaderView header(Qt::Horizontal);
    header.setModel(&model);
    if (width != -2)
        header.setWidth(width);
    if (height != -2)
        header.setHeight(height);

    const QSize base = plain.sizeHint();
    // An invalid base would make every fallback comparison below meaningless, so it is checked
    // first.
    QVERIFY(base.isValid());
    QCOMPARE(header.sizeHint(), QSize(width != -2 ? width : base.width(),
                                      height != -2 ? height : base.height()));
}

QTEST_MAIN(TestAdjustableHeaderView)
#include "tst_adjustableheaderview.moc"
