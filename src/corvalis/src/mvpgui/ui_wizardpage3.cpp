/*
 * Builds the wizard's last page. A centred row of 240 × 80 logos comes first: one for each client
 * kind, keyed in logos by the kind's type, plus a bitcomet logo outside the map. Below it are a
 * rich-text client label, a launch button and a stacked widget with two button pages, atpage3 and
 * atpage4, shown first atpage3. Each logo's object name is its kind's key, and all logos share the
 * "clientLogo" property, so the style sheet can style them together and tell them apart.
 * retranslateUi sets four fixed texts; clientLabel and restoreLabel are left for the page to fill.
 */
#include "mvpgui/ui_wizardpage3.h"

#include "torrent/client/clientkind.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace MvpGui {

namespace {

// Takes a QString name because the names come from each ClientKind's key.
QWidget* addLogo(QWidget* page, const QString& name)
{
    auto* logo = new QWidget(page);
    logo->setObjectName(name);
    // A shared dynamic property, so one style-sheet rule can match every logo.
    logo->setProperty("clientLogo", true);
    logo->setFixedSize(240, 80);
    // A plain widget paints its style-sheet background (the logo) only when asked to.
    logo->setAttribute(Qt::WA_StyledBackground);
    return logo;
}

QLabel* addCentredLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QPushButton* addButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QHBoxLayout* centred(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

// Reparents both widgets, made on the page, into a new stack page. Buttons get a centred row of
// their own; other widgets span the width. The trailing stretch keeps them at the top.
QWidget* addButtonPage(QStackedWidget* stack, const char* name, QWidget* first, QWidget* second)
{
    auto* buttonPage = new QWidget(stack);
    buttonPage->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(buttonPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* widget : {first, second}) {
        widget->setParent(buttonPage);
        if (qobject_cast<QPushButton*>(widget))
            layout->addLayout(centred(widget));
        else
            layout->addWidget(widget);
    }
    layout->addStretch();
    stack->addWidget(buttonPage);
    return buttonPage;
}

} // namespace

void Ui_WizardPage3::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("WizardPage3"));

    auto* logoRow = new QHBoxLayout;
    logoRow->addStretch();
    // The logos follow the order of ClientKind::all(). insert replaces an earlier logo that has
    // the same type.
    for (const Torrent::Client::ClientKind* kind : Torrent::Client::ClientKind::all()) {
        QWidget* logo = addLogo(page, kind->key());
        logos.insert(kind->type(), logo);
        logoRow->addWidget(logo);
    }
    // Added after the loop, so it is last in the row and never in logos.
    bitcomet = addLogo(page, QStringLiteral("bitcomet"));
    logoRow->addWidget(bitcomet);
    logoRow->addStretch();

    clientLabel = addCentredLabel(page, "clientLabel");
    // The text is built by the page from the client's name, never from outside input.
    clientLabel->setTextFormat(Qt::RichText);
    launchClientButton = addButton(page, "launchClientButton");

    wizardButtons = new QStackedWidget(page);
    wizardButtons->setObjectName(QStringLiteral("wizardButtons"));
    hintLabel4 = addCentredLabel(page, "hintLabel4");
    finishButton = addButton(page, "finishButton");
    finishButton->setDefault(true);
    atpage3 = addButtonPage(wizardButtons, "atpage3", hintLabel4, finishButton);
    configureAgainButton = addButton(page, "configureAgainButton");
    restoreLabel = addCentredLabel(page, "restoreLabel");
    restoreLabel->setTextFormat(Qt::PlainText);
    atpage4 = addButtonPage(wizardButtons, "atpage4", configureAgainButton, restoreLabel);
    // atpage3 was added first, so it is also index 0; setting it explicitly states the start page.
    wizardButtons->setCurrentWidget(atpage3);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(60, 40, 60, 30);
    layout->setSpacing(18);
    layout->addLayout(logoRow);
    layout->addWidget(clientLabel);
    layout->addLayout(centred(launchClientButton));
    // The stack, with stretch 1, takes all spare height below the launch button.
    layout->addWidget(wizardButtons, 1);

    retranslateUi(page);
}

void Ui_WizardPage3::retranslateUi(QWidget* /*page*/)
{
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("WizardPage3", text);
    };
    hintLabel4->setText(tr("Corvalis will restart itself and securely configured torrent client"));
    finishButton->setText(tr("Finish and restart Corvalis"));
    configureAgainButton->setText(tr("Unlink torrent client"));
    launchClientButton->setText(tr("Launch this torrent client securely"));
}

} // namespace MvpGui
