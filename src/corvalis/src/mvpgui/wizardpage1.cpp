/*
 * Builds the first wizard page from its form, starts every external client's button disabled and
 * applies the page's style sheet; clientButton and checkedClient read the form's button group.
 */
#include "mvpgui/wizardpage1.h"

#include "util/graphics/graphics.h"

#include <QEvent>
#include <QRadioButton>

namespace MvpGui {

using Torrent::Client::ClientType;

WizardPage1::WizardPage1(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // Starts each listed client's button disabled, so a client cannot be chosen until the caller
    // enables it.
    for (ClientType type : Torrent::Client::ClientTypeArray)
        clientButton(type)->setEnabled(false);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/wizardpage1.qss"), this);
}

WizardPage1::~WizardPage1() = default;

QRadioButton* WizardPage1::clientButton(ClientType type) const
{
    return ui.clientButtons.button(type);
}

ClientType WizardPage1::checkedClient() const
{
    return ui.clientButtons.checked();
}

void WizardPage1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}

} // namespace MvpGui
