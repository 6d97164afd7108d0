/*
 * Sends real mouse clicks through QTest to a button or to a cell of an item view, aiming where the
 * widget takes the click.
 */
#include "support/formdriver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace TestSupport {

void clickButton(QAbstractButton* button)
{
    // On failure QVERIFY records it and returns from this function, so no click is sent.
    QVERIFY(button);
    QStyleOptionButton option;
    option.initFrom(button);
    QPoint point = button->rect().center();
    // The indicator rect comes from the widget's own style, with an option initialised from the
    // button.
    if (qobject_cast<QCheckBox*>(button))
        point = button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button).center();
    else if (qobject_cast<QRadioButton*>(button))
        point = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button).center();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, point);
}

void clickCell(QAbstractItemView* view, int row, int column, Qt::KeyboardModifiers modifiers)
{
    QVERIFY(view && view->model());
    const QRect cell = view->visualRect(view->model()->index(row, column));
    // Invalid when the index does not exist or the cell is not laid out.
    QVERIFY2(cell.isValid(), qPrintable(QStringLiteral("no cell %1, %2").arg(row).arg(column)));
    // Item views receive mouse events on their viewport, and visualRect() is given in its
    // coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, cell.center());
}

} // namespace TestSupport
