/*
 * Shows the connection settings: how a server is selected, a server table and a combo box kept on
 * the same row, the torrent client buttons, and the startup and notification switches. The
 * presenter supplies the server model through setServerTableModel and reads and writes the
 * controls through the getters and setters. Apply, cancel and a non-spontaneous show reach it as
 * signals on m_viewSignals. The table and the combo box follow each other's selection, and the
 * combo box is rebuilt from the model's first column when rows are added or removed or the model
 * is reset.
 */
#include "mvpgui/connectionform.h"

#include "gui/adjustableheaderview.h"
#include "util/graphics/graphics.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTableView>

namespace MvpGui {

using MvpCore::ConnectionModel;
using Torrent::Client::ClientType;

namespace {

// Pixel sizes. The two column widths, with the frame and a scroll bar, fix the table's width.
constexpr int NameColumnWidth = 405;
constexpr int LagColumnWidth = 89;
constexpr int RowHeight = 27;
constexpr int HeaderHeight = 30;

} // namespace

ConnectionForm::ConnectionForm(QWidget* parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/connectionform.qss"), this);

    QTableView* table = ui.serverTableView;
    // The table lays its header out by the header's size hint; this one keeps the height.
    auto* header = new Gui::AdjustableHeaderView(Qt::Horizontal, table);
    // AdjustableHeaderView keeps this height whatever the header's size hint says.
    header->setHeight(HeaderHeight);
    table->setHorizontalHeader(header);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter); // as the cells below
    header->setHighlightSections(false);
    // The two columns fill the table exactly, with room for a vertical scroll bar.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Polished first, so frameWidth and the scroll bar width come from the style sheet applied
    // above. With a 1-pixel frame and a 16-pixel bar the width is 405 + 89 + 2 + 16 = 512.
    table->ensurePolished();
    table->setFixedWidth(NameColumnWidth + LagColumnWidth + 2 * table->frameWidth()
                         + table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                       table->verticalScrollBar()));

    // The designer's connections: the table is for manual selection only.
    connect(ui.autoServerRadioButton, &QRadioButton::toggled, table, &QWidget::setDisabled);
    connect(ui.manualServerRadioButton, &QRadioButton::toggled, table, &QWidget::setEnabled);
    connectSelectionButtons();
    // Combo box to table here; table to combo box is connected in setServerTableModel once a model
    // exists.
    connect(ui.serversComboBox, &QComboBox::currentIndexChanged, this,
            &ConnectionForm::followServersComboBox);
    connect(ui.applyButton, &QPushButton::clicked, &m_viewSignals,
            &MvpCore::ConnectionViewSignals::applyPressed);
    connect(ui.cancelButton, &QPushButton::clicked, &m_viewSignals,
            &MvpCore::ConnectionViewSignals::cancelPressed);

    // Starts with automatic selection and the built-in client checked. Every client button of
    // ClientTypeArray stays disabled until the presenter lists the installed clients.
    setServerSelection(ConnectionModel::Automatic);
    ui.builtinClientButton->setChecked(true);
    setClientTypeList({});
}

ConnectionForm::~ConnectionForm() = default;

// Server selection ---------------------------------------------------------------------------

void ConnectionForm::connectSelectionButtons()
{
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui.autoServerRadioButton),
                                    static_cast<QAbstractButton*>(ui.manualServerRadioButton),
                                    static_cast<QAbstractButton*>(ui.askServerCheckButton)}) {
        // All three toggles share one slot that works from the buttons' current states, so the
        // order in which the two radios report does not matter.
        connect(button, &QAbstractButton::toggled, this, &ConnectionForm::processSelectionToggle);
    }
}

void ConnectionForm::processSelectionToggle(bool checked)
{
    // Automatic turns off the question and the combo box; manual turns them on. With neither radio
    // checked nothing changes.
    if (ui.autoServerRadioButton->isChecked()) {
        ui.askServerCheckButton->setEnabled(false);
        ui.serversComboBox->setEnabled(false);
    } else if (ui.askServerCheckButton->isChecked() || ui.manualServerRadioButton->isChecked()) {
        ui.askServerCheckButton->setEnabled(true);
        ui.serversComboBox->setEnabled(true);
    }
    // A manual choice always names a server.
    if (checked && ui.serversComboBox->currentIndex() < 0 && serverCount() > 0)
        setCurrentServerRow(0);
}

ConnectionModel::ServerSelection ConnectionForm::serverSelection() const
{
    // Automatic ignores the question box. Manual with the question checked gives AskAtStartup,
    // manual alone gives Manual.
    if (!ui.manualServerRadioButton->isChecked())
        return ConnectionModel::Automatic;
    return ui.askServerCheckButton->isChecked() ? ConnectionModel::AskAtStartup
                                                : ConnectionModel::Manual;
}

void ConnectionForm::setServerSelection(ConnectionModel::ServerSelection selection)
{
    switch (selection) {
    case ConnectionModel::Automatic:
        // Automatic disables the question and the combo box but keeps their checked state and
        // current row.
        ui.autoServerRadioButton->setChecked(true);
        ui.manualServerRadioButton->setChecked(false);
        ui.askServerCheckButton->setEnabled(false);
        ui.serversComboBox->setEnabled(false);
        break;
    case ConnectionModel::Manual:
    case ConnectionModel::AskAtStartup:
        ui.serversComboBox->setEnabled(true);
        ui.manualServerRadioButton->setChecked(true);
        ui.askServerCheckButton->setEnabled(true);
        // Manual clears a question left checked by edits that were cancelled.
        ui.askServerCheckButton->setChecked(selection == ConnectionModel::AskAtStartup);
        break;
    }
}

int ConnectionForm::currentServerRow() const
{
    // The combo box index is the server row, because both are filled from the model rows in order;
    // -1 means no server is chosen.
    return ui.serversComboBox->currentIndex();
}

void ConnectionForm::setCurrentServerRow(int row)
{
    const int count = serverCount();
    // Rows out of range, and any row while there is no model, are refused with a warning and
    // change nothing.
    if (row < 0 || row >= count) {
        qWarning() << "Attempt to select unavailable server index" << row << "when row count ="
                   << count;
        return;
    }
    // Table first, then combo box; the follow slots then try to match each other to this row,
    // which both already show.
    ui.serverTableView->selectRow(row);
    ui.serversComboBox->setCurrentIndex(row);
}

bool ConnectionForm::serverTableEnabled() const
{
    return ui.serverTableView->isEnabled();
}

void ConnectionForm::setServerTableEnabled(bool enabled)
{
    ui.serverTableView->setEnabled(enabled);
}

void ConnectionForm::setProxyStarted(bool started)
{
    // The flag is always kept, but it locks the table only under AskAtStartup.
    m_proxyStarted = started;
    if (serverSelection() == ConnectionModel::AskAtStartup)
        ui.serverTableView->setEnabled(!m_proxyStarted);
}

void ConnectionForm::enableServerCombobox()
{
    ui.serversComboBox->setEnabled(true);
}

void ConnectionForm::setSwarmAddressText(const QString& text)
{
    ui.swarmAddressLabel->setText(text);
    // An empty text hides the label.
    ui.swarmAddressLabel->setVisible(!text.isEmpty());
}

// Server table -------------------------------------------------------------------------------

void ConnectionForm::setServerTableModel(QAbstractTableModel* model)
{
    QTableView* table = ui.serverTableView;
    if (m_serverModel)
        m_serverModel->disconnect(this);
    QItemSelectionModel* previous = table->selectionModel();
    table->setModel(model);
    // The view leaves the selection model of its previous table behind.
    if (previous && previous != table->selectionModel())
        previous->deleteLater();
    // Stored before initServerTable, which fills the combo box from it. A null model leaves the
    // combo box empty and connects nothing.
    m_serverModel = model;
    initServerTable();
    if (!model)
        return;

    // Connected to the new selection model, since any old one was scheduled for deletion above.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ConnectionForm::followTableSelection);
    // A reset brings back the table settings and widths and refills the combo box.
    connect(model, &QAbstractItemModel::modelReset, this, &ConnectionForm::initServerTable);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ConnectionForm::fillServersComboBox);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ConnectionForm::fillServersComboBox);
    // Data changes only rename combo box items; the rows stay the same.
    connect(model, &QAbstractItemModel::dataChanged, this, &ConnectionForm::renameServers);
}

QItemSelectionModel* ConnectionForm::serverTableConnectionModel() const
{
    return ui.serverTableView->selectionModel();
}

void ConnectionForm::initServerTable()
{
    QTableView* table = ui.serverTableView;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSortingEnabled(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(RowHeight);
    // A reset of the model forgets the widths, so they are set again after each.
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // Each width is set only when its column exists.
    if (header->count() > 0)
        table->setColumnWidth(0, NameColumnWidth);
    if (header->count() > 1)
        table->setColumnWidth(1, LagColumnWidth);
    fillServersComboBox();
}

int ConnectionForm::serverCount() const
{
    // 0 without a model, so the loops and range checks also work with none.
    return m_serverModel ? m_serverModel->rowCount() : 0;
}

QString ConnectionForm::serverName(int row) const
{
    return m_serverModel->index(row, 0).data(Qt::DisplayRole).toString();
}

void ConnectionForm::fillServersComboBox()
{
    QComboBox* combo = ui.serversComboBox;
    // The current row is kept and the box is refilled with its signals blocked, so clearing does
    // not reach followServersComboBox. The row then comes back through setCurrentServerRow: row 3
    // with only 2 rows left stays -1.
    const int current = combo->currentIndex();
    {
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (int row = 0; row < serverCount(); ++row)
            combo->addItem(serverName(row));
        // No server is chosen until one is set or picked.
        combo->setCurrentIndex(-1);
    }
    if (current >= 0 && current < serverCount())
        setCurrentServerRow(current);
}

void ConnectionForm::renameServers(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Latency updates announce every row; only the names matter here.
    if (topLeft.column() > 0)
        return;
    QComboBox* combo = ui.serversComboBox;
    // Stops at the combo box's count, so rows it does not hold yet are skipped until the next
    // refill.
    for (int row = topLeft.row(); row <= bottomRight.row() && row < combo->count(); ++row) {
        const QString name = serverName(row);
        // Only changed names are set, so items that did not change are left alone.
        if (combo->itemText(row) != name)
            combo->setItemText(row, name);
    }
}

void ConnectionForm::followTableSelection(const QItemSelection& selected)
{
    // An empty selection, as on a deselection, leaves the combo box as it is.
    if (!selected.isEmpty())
        ui.serversComboBox->setCurrentIndex(selected.indexes().first().row());
}

void ConnectionForm::followServersComboBox(int row)
{
    // -1 from a cleared combo box leaves the table's selection as it is.
    if (row >= 0 && row < serverCount())
        ui.serverTableView->selectRow(row);
}

// Client and switches ------------------------------------------------------------------------

QAbstractButton* ConnectionForm::clientButton(ClientType type) const
{
    // UndefinedClient stands for the built-in client, whose button is not among clientButtons.
    if (type == Torrent::Client::UndefinedClient)
        return ui.builtinClientButton;
    return ui.clientButtons.button(type);
}

void ConnectionForm::setClientTypeList(const QList<ClientType>& types)
{
    // A type is enabled only if the presenter listed it; an empty list disables them all.
    for (ClientType type : Torrent::Client::ClientTypeArray)
        clientButton(type)->setEnabled(types.contains(type));
}

void ConnectionForm::setSelectedClient(ClientType type)
{
    // A type without a button is only warned about.
    if (QAbstractButton* button = clientButton(type))
        button->setChecked(true);
    else
        qWarning() << "ConnectionForm: unknown torrent client type" << int(type);
}

ClientType ConnectionForm::selectedClient() const
{
    // UndefinedClient when no external client button is checked; the built-in button is not among
    // them.
    return ui.clientButtons.checked();
}

bool ConnectionForm::launchAtStartup() const
{
    return ui.launchCheckBox->isChecked();
}

void ConnectionForm::setLaunchAtStartup(bool launch)
{
    ui.launchCheckBox->setChecked(launch);
}

bool ConnectionForm::showTrayNotifications() const
{
    return ui.notificationsCheckBox->isChecked();
}

void ConnectionForm::setShowTrayNotifications(bool show)
{
    ui.notificationsCheckBox->setChecked(show);
}

// Events -------------------------------------------------------------------------------------

void ConnectionForm::showEvent(QShowEvent* event)
{
    // The base class handles the event first.
    QWidget::showEvent(event);
    // The window system's own show events (a window brought back) leave the edits alone.
    if (!event->spontaneous())
        emit m_viewSignals.showEventReceived();
}

void ConnectionForm::changeEvent(QEvent* event)
{
    // The designer texts are set again in the new language before the base class handles the
    // event.
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}

} // namespace MvpGui
