/*
 * Shows the configured client on the wizard's last page: setClientName shows that client's logo
 * alone and names it in two labels, while the stacked widget switches between the finish buttons
 * and the unlink buttons. The launch button follows the stacked widget's page through
 * currentChanged, and a language change writes the name again after the form's fixed texts.
 */
#include "mvpgui/wizardpage3.h"

#include "util/graphics/graphics.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace MvpGui {

using Torrent::Client::ClientType;

WizardPage3::WizardPage3(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // Launching a linked client is finishing the set-up again: the same restart with it.
    connect(ui.launchClientButton, &QPushButton::clicked, ui.finishButton, &QPushButton::click);
    connect(ui.wizardButtons, &QStackedWidget::currentChanged, this,
            &WizardPage3::updateLaunchButton);
    // currentChanged fires only on a change, so the first page needs this call to set the launch
    // button's visibility.
    updateLaunchButton();
    setClientName(Torrent::Client::UndefinedClient);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/wizardpage3.qss"), this);
}

WizardPage3::~WizardPage3() = default;

void WizardPage3::setClientName(ClientType type)
{
    m_client = type;
    for (auto it = ui.logos.cbegin(); it != ui.logos.cend(); ++it)
        it.value()->setVisible(it.key() == type);
    ui.bitcomet->setVisible(false); // no client type of ours has this logo

    const QString name = Torrent::Client::clientNameString(type);
    // Only this label's text is rich text, so only here is the name escaped.
    ui.clientLabel->setText(tr("<font size=4>Corvalis is now suscessfully configured for "
                               "anonymous<br>and secure downloading with <b>%1</b></font>")
                                .arg(name.toHtmlEscaped()));
    ui.restoreLabel->setText(tr("This will restore your previous configuration for ") + name);
}

void WizardPage3::showButtonPage(ButtonPage page)
{
    ui.wizardButtons->setCurrentWidget(page == UnlinkButtons ? ui.atpage4 : ui.atpage3);
}

WizardPage3::ButtonPage WizardPage3::buttonPage() const
{
    return ui.wizardButtons->currentWidget() == ui.atpage4 ? UnlinkButtons : FinishButtons;
}

void WizardPage3::updateLaunchButton()
{
    ui.launchClientButton->setVisible(buttonPage() == UnlinkButtons);
}

void WizardPage3::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        // retranslateUi resets the labels' texts, so the client's name is written again from
        // m_client.
        setClientName(m_client);
    }
    QWidget::changeEvent(event);
}

} // namespace MvpGui
