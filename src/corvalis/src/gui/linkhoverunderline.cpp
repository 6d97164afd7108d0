/*
 * Installs itself as an event filter on each watched button and sets the underline on Enter and
 * Leave. It returns the base filter's answer, so the events still reach the button.
 */
#include "gui/linkhoverunderline.h"

#include "util/graphics/graphics.h"

#include <QAbstractButton>
#include <QEvent>

namespace Gui {

LinkHoverUnderline::LinkHoverUnderline(QObject* parent)
    : QObject(parent)
{
}

LinkHoverUnderline::~LinkHoverUnderline() = default;

void LinkHoverUnderline::watch(QAbstractButton* button)
{
    // underMouse covers a button that is watched while the pointer is already over it.
    Util::Graphics::setWidgetUnderlined(button, !button->underMouse());
    button->installEventFilter(this);
}

bool LinkHoverUnderline::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto* button = qobject_cast<QAbstractButton*>(watched))
            Util::Graphics::setWidgetUnderlined(button, event->type() == QEvent::Leave);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Gui
