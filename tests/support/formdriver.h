#pragma once

#include <QDebug>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QAbstractItemView;

namespace TestSupport {

// The user's moves on a form's real widgets, found by their object names.

// The widget of that object name below `root`; null, with a warning that names it, when there
// is none of that type.
template <typename T = QWidget>
T* findWidget(const QWidget* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    if (!found)
        qWarning() << "No widget named" << name << "below" << root->objectName();
    return found;
}

// A left click where a user clicks the button: a radio button or check box on its indicator
// (it takes clicks only there and on its text), any other button in its middle.
void clickButton(QAbstractButton* button);
// A left click in the middle of the cell, with the keys held.
void clickCell(QAbstractItemView* view, int row, int column = 0,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace TestSupport
