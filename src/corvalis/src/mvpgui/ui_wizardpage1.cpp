/*
 * Builds the wizard's first page. A group box offers the built-in client, checked from the start
 * and followed by a "(recommended)" label, then the buttons clientButtons adds to the same layout.
 * A Continue button sits at the right below the box. setupUi ends by calling retranslateUi for all
 * texts.
 */
#include "mvpgui/ui_wizardpage1.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace MvpGui {

namespace {

// Parenting to the box makes the button auto-exclusive with every other radio button in it.
QRadioButton* addClientButton(QGroupBox* box, const char* name)
{
    auto* button = new QRadioButton(box);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

void Ui_WizardPage1::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("WizardPage1"));

    groupBox = new QGroupBox(page);
    groupBox->setObjectName(QStringLiteral("groupBox"));

    // All the buttons are children of the group box, so they exclude each other.
    qvClientButton = addClientButton(groupBox, "qvClientButton");
    // Starts checked, so a choice exists before the user makes one; checking another button in the
    // box unchecks it.
    qvClientButton->setChecked(true);
    recommendedLabel = new QLabel(groupBox);
    recommendedLabel->setObjectName(QStringLiteral("recommendedLabel"));

    auto* builtinRow = new QHBoxLayout;
    // There is no gap between the button and the label, because the label's translated text begins
    // with its own space.
    builtinRow->setSpacing(0);
    builtinRow->addWidget(qvClientButton);
    builtinRow->addWidget(recommendedLabel);
    builtinRow->addStretch();

    auto* choices = new QVBoxLayout(groupBox);
    // Room below the title, which style sheets may draw inside the box's border.
    choices->setContentsMargins(16, 24, 16, 12);
    choices->setSpacing(10);
    choices->addLayout(builtinRow);
    clientButtons.create(groupBox, choices);

    nextButton = new QPushButton(page);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    nextButton->setDefault(true);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(nextButton);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(60, 40, 60, 40);
    layout->setSpacing(20);
    layout->addWidget(groupBox);
    layout->addLayout(buttonRow);
    // The trailing stretch keeps the box and the button at the top of the page.
    layout->addStretch();

    retranslateUi(page);
}

// The page is unused; the texts go to members filled by setupUi.
void Ui_WizardPage1::retranslateUi(QWidget* /*page*/)
{
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("WizardPage1", text);
    };
    groupBox->setTitle(tr("Please link a torrent client to Corvalis to start your secure downloads"));
    qvClientButton->setText(tr("Built-in torrent client"));
    recommendedLabel->setText(tr(" (recommended)"));
    nextButton->setText(tr("Continue"));
}

} // namespace MvpGui
