/*
 * Lays out the Connection Settings form with layouts rather than fixed positions. The server group
 * box is on the left; on the right are the client group box, two check boxes, a hidden address
 * label and Cancel and Apply at the bottom. Radio buttons are parented to their own group box, so
 * Qt's auto-exclusivity keeps server choices apart from client choices. clientButtons receives the
 * client box and its layout after the built-in rows have been added. setupUi builds everything and
 * ends by calling retranslateUi, which only sets texts.
 */
#include "mvpgui/ui_connectionform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace MvpGui {

namespace {

// T must have a constructor taking the parent widget; the parent then owns and deletes the new
// widget.
template <typename T>
T* create(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A row of widgets that keep their natural width, pushed to the left.
QHBoxLayout* leftRow(std::initializer_list<QWidget*> widgets, int indent = 0)
{
    // The row is created without a parent; the layout it is added to takes it over. The trailing
    // stretch takes all slack, so the widgets keep their natural width. With an indent of
    // OptionIndent, 24 pixels of fixed space come first.
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (indent > 0)
        row->addSpacing(indent);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

// Indent of what belongs to a radio button: its indicator and the gap after it.
constexpr int OptionIndent = 24;

} // namespace

void Ui_ConnectionForm::setupUi(QWidget* form)
{
    form->setObjectName(QStringLiteral("ConnectionForm"));

    serverGroupBox = create<QGroupBox>(form, "serverGroupBox");
    // Both buttons are children of the group box, so they exclude each other.
    autoServerRadioButton = create<QRadioButton>(serverGroupBox, "autoServerRadioButton");
    recommendedServerLabel = create<QLabel>(serverGroupBox, "recommendedServerLabel");
    manualServerRadioButton = create<QRadioButton>(serverGroupBox, "manualServerRadioButton");
    serversComboBox = create<QComboBox>(serverGroupBox, "serversComboBox");
    // The combo box stays at least 200 wide even when its list is empty or short.
    serversComboBox->setMinimumWidth(200);
    askServerCheckButton = create<QCheckBox>(serverGroupBox, "askServerCheckButton");
    serverTableView = create<QTableView>(serverGroupBox, "serverTableView");

    auto* servers = new QVBoxLayout(serverGroupBox);
    // The style sheet's padding keeps the content clear of the title and the border.
    servers->setContentsMargins(0, 0, 0, 0);
    servers->setSpacing(10);
    servers->addLayout(leftRow({autoServerRadioButton, recommendedServerLabel}));
    servers->addLayout(leftRow({manualServerRadioButton, serversComboBox}));
    // The question at start-up is a kind of manual selection.
    servers->addLayout(leftRow({askServerCheckButton}, OptionIndent));
    servers->addSpacing(4);
    // The stretch factor 1 gives the table all spare height in the box, below the rows.
    servers->addWidget(serverTableView, 1);

    clientGroupBox = create<QGroupBox>(form, "clientGroupBox");
    clientHintLabel = create<QLabel>(clientGroupBox, "clientHintLabel");
    clientHintLabel->setWordWrap(true);
    // Children of the other group box, so they exclude each other and not the server buttons.
    builtinClientButton = create<QRadioButton>(clientGroupBox, "builtinClientButton");
    recommendedClientLabel = create<QLabel>(clientGroupBox, "recommendedClientLabel");

    auto* clients = new QVBoxLayout(clientGroupBox);
    clients->setContentsMargins(0, 0, 0, 0);
    clients->setSpacing(8);
    clients->addWidget(clientHintLabel);
    clients->addSpacing(4);
    clients->addWidget(builtinClientButton);
    clients->addLayout(leftRow({recommendedClientLabel}, OptionIndent));
    // Runs after the built-in client rows have been added to the client layout.
    clientButtons.create(clientGroupBox, clients);

    notificationsCheckBox = create<QCheckBox>(form, "notificationsCheckBox");
    launchCheckBox = create<QCheckBox>(form, "launchCheckBox");
    swarmAddressLabel = create<QLabel>(form, "swarmAddressLabel");
    swarmAddressLabel->setWordWrap(true);
    // Starts hidden; the stretch that follows it in the side column takes the room it would use.
    swarmAddressLabel->hide();
    cancelButton = create<QPushButton>(form, "cancelButton");
    applyButton = create<QPushButton>(form, "applyButton");
    // The default button is the one a dialog presses on Enter.
    applyButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(applyButton);

    auto* side = new QVBoxLayout;
    side->setSpacing(10);
    side->addWidget(clientGroupBox);
    side->addSpacing(8);
    side->addWidget(notificationsCheckBox);
    side->addWidget(launchCheckBox);
    side->addSpacing(8);
    side->addWidget(swarmAddressLabel);
    // Pushes the Cancel and Apply row to the bottom of the side column.
    side->addStretch();
    side->addLayout(buttons);

    auto* layout = new QHBoxLayout(form);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(serverGroupBox);
    // The side column, with stretch 1, gets all extra width; the server box keeps its size hint.
    layout->addLayout(side, 1);

    retranslateUi(form);
}

// The form is used only for the window title; all other texts go to members.
void Ui_ConnectionForm::retranslateUi(QWidget* form)
{
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("ConnectionForm", text);
    };
    form->setWindowTitle(tr("Connection Settings"));
    serverGroupBox->setTitle(tr("Server configuration"));
    autoServerRadioButton->setText(tr("Automatic selection of a server with optimal speed"));
    recommendedServerLabel->setText(tr("(recommended)"));
    manualServerRadioButton->setText(tr("Manual selection"));
    askServerCheckButton->setText(tr("Ask at startup"));
    notificationsCheckBox->setText(tr("Show notifications and messages"));
    launchCheckBox->setText(tr("Launch at operating system startup"));
    clientGroupBox->setTitle(tr("Torrent client"));
    clientHintLabel->setText(tr("Please select a torrent client. Corvalis will be linked to it "
                                "and you will be able to download anonymously and securely."));
    builtinClientButton->setText(tr("Built-in torrent client"));
    recommendedClientLabel->setText(tr("(recommended)"));
    applyButton->setText(tr("Apply"));
    cancelButton->setText(tr("Cancel"));
}

} // namespace MvpGui
