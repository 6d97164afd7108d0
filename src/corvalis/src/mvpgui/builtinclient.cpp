/*
 * Builds the designer page and applies its style sheet. On a language change the designer texts
 * are set again before the base class handles the event.
 */
#include "mvpgui/builtinclient.h"

#include "util/graphics/graphics.h"

#include <QEvent>

namespace MvpGui {

BuiltinClient::BuiltinClient(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/builtinclient.qss"), this);
}

BuiltinClient::~BuiltinClient() = default;

void BuiltinClient::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}

} // namespace MvpGui
