#pragma once

#include <QFrame>
#include <QLatin1String>
#include <QRect>
#include <QWidget>

namespace Gui {

// Creates a child widget as a designer form lays it out: named (the style sheets find it by
// that name) and at a fixed place on its fixed-size page.
template <typename Widget>
Widget* placeWidget(QWidget* parent, const char* objectName, const QRect& geometry)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(objectName));
    widget->setGeometry(geometry);
    return widget;
}

// A separator line, horizontal (QFrame::HLine) or vertical (QFrame::VLine).
inline QFrame* placeLine(QWidget* parent, const char* objectName, QFrame::Shape shape,
                         const QRect& geometry)
{
    QFrame* line = placeWidget<QFrame>(parent, objectName, geometry);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace Gui
