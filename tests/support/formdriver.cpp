#include "support/formdriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>

namespace TestSupport {

void clickButton(QAbstractButton* button)
{
    QVERIFY(button);
    const bool indicator = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
    const QPoint point = indicator ? QPoint(8, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, point);
}

void clickCell(QAbstractItemView* view, int row, int column, Qt::KeyboardModifiers modifiers)
{
    QVERIFY(view && view->model());
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QVERIFY2(cell.isValid(), qPrintable(QStringLiteral("no cell %1, %2").arg(row).arg(column)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
}

} // namespace TestSupport
