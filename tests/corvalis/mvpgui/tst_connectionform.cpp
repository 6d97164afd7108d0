// The Connection Settings form on its real widgets on a private display, in the program's look,
// driven by clicks and keys, with the program's own server table model behind its table.
#include "mvpgui/connectionform.h"

#include "core/servertablemodel.h"
#include "mvpcore/connectionstate.h"

#include "support/picturecheck.h"
#include "support/capitalstranslator.h"
#include "support/guitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <memory>

using Core::ServerTableModel;
using MvpCore::ConnectionModel;
using MvpCore::ConnectionViewSignals;
using MvpGui::ConnectionForm;
using Torrent::Client::ClientType;

namespace {

// Servers as the service names them, with latencies as the meters report them.
QList<ServerTableModel::ServerInfo> servers()
{
    // Every server gets the same fixed values after the host, so rows differ only in name, lag and
    // host. The list holds a negative lag and a non-ASCII name, and later tests compare "Zürich 3"
    // by exact text.
    const auto server = [](const QString& name, int lag, const QString& host) {
        return ServerTableModel::ServerInfo(name, lag, host, 22, 1080, 5, "user", "secret");
    };
    return {server("Amsterdam 1", 23, "127.0.0.2"), server("Frankfurt 2", 41, "127.0.0.3"),
            server("Stockholm 1", 87, "127.0.0.4"), server("Zürich 3", -1, "127.0.0.5"),
            server("New York 2", 112, "127.0.0.6")};
}

// Turns each widget's enabled flag into 1 or 0, in the order given. A whole group can then be
// checked in one QCOMPARE, and a failure prints the full pattern, such as {1, 0, 0, 0}.
QList<int> enabledStates(const std::initializer_list<QWidget*>& widgets)
{
    QList<int> states;
    for (QWidget* widget : widgets)
        states << (widget->isEnabled() ? 1 : 0);
    return states;
}

} // namespace

// Each private slot runs against a fresh model and form, because QtTest calls init before every
// test function and data row, and cleanup after it.
class TestConnectionForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialState();
    void widgetsAndTexts_data();
    void widgetsAndTexts();
    void serverSelectionByClicks_data();
    void serverSelectionByClicks();
    void togglesEnableTheManualChoice();
    void firstRowChosenWhenTurningOnWithoutChoice_data();
    void firstRowChosenWhenTurningOnWithoutChoice();
    void setServerSelection_data();
    void setServerSelection();
    void setCurrentServerRow_data();
    void setCurrentServerRow();
    void tableAndComboFollowEachOther();
    void tableSetup();
    void namesFollowTheModel();
    void proxyStartedLocksTheTableWhenAsking_data();
    void proxyStartedLocksTheTableWhenAsking();
    void clientButtonsByInstalledList_data();
    void clientButtonsByInstalledList();
    void selectedClientByClicks();
    void switchesAndButtons();
    void showEventReachesThePresenter();
    void languageChangeRenewsTheTexts();
    void screenshots();
    void swarmAddressLine();

private:
    // Looks up a child of the form by object name, as type T, which defaults to QWidget. Every
    // check in this file reaches widgets only this way, so a renamed object in the form shows up
    // here as a failed lookup.
    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        return TestSupport::findWidget<T>(m_form.get(), QString::fromLatin1(name));
    }
    // Clicks the named button as a user would, so the form's own signal connections run rather
    // than setters.
    void click(const char* name) { TestSupport::clickButton(widget<QAbstractButton>(name)); }
    QTableView* table() const { return widget<QTableView>("serverTableView"); }
    QComboBox* combo() const { return widget<QComboBox>("serversComboBox"); }
    // Gives the table's single selected row, or -1 when nothing is selected.
    int selectedTableRow() const;
    // Kept apart from init so initialState can look at the form before any model is set.
    void setTable();

    // Declared before m_form, so default destruction would also destroy the form first. The form
    // is handed this model as a raw pointer in setTable, and the model must outlive it.
    std::unique_ptr<ServerTableModel> m_model;
    std::unique_ptr<ConnectionForm> m_form;
};

void TestConnectionForm::init()
{
    m_model = std::make_unique<ServerTableModel>();
    m_model->addServers(servers());
    // A new form per test, so checked boxes and choices never carry over between rows.
    m_form = std::make_unique<ConnectionForm>();
    // The page's place in the main window.
    m_form->resize(823, 435);
    // The window must be shown and exposed before the tests click it, measure column widths or
    // take screenshots.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// The form goes first because it still refers to the model.
void TestConnectionForm::cleanup()
{
    m_form.reset();
    m_model.reset();
}

void TestConnectionForm::setTable()
{
    m_form->setServerTableModel(m_model.get());
}

int TestConnectionForm::selectedTableRow() const
{
    const QModelIndexList rows = table()->selectionModel()->selectedRows();
    // Any count other than one gives -1, so an empty selection reads the same as no server chosen.
    return rows.size() == 1 ? rows.first().row() : -1;
}

// Before any model is set, the whole server part is disabled and only the built-in client button
// is enabled. That button is the only client button whose enabling needs no installed-client list.
void TestConnectionForm::initialState()
{
    QCOMPARE(m_form->serverSelection(), ConnectionModel::Automatic);
    QVERIFY(widget<QRadioButton>("autoServerRadioButton")->isChecked());
    QCOMPARE(enabledStates({table(), combo(), widget("askServerCheckButton")}), QList<int>({0, 0, 0}));
    QVERIFY(!m_form->serverTableEnabled());
    QCOMPARE(m_form->currentServerRow(), -1);
    QCOMPARE(m_form->selectedClient(), Torrent::Client::UndefinedClient);
    QCOMPARE(enabledStates({widget("builtinClientButton"), widget("uTorrentButton"),
                            widget("vuzeButton"), widget("bitTorrentButton")}),
             QList<int>({1, 0, 0, 0}));

    setTable();
    // The form hands out the table view's own selection model, not a copy of it, and only once a
    // model is set.
    QCOMPARE(m_form->serverTableConnectionModel(), table()->selectionModel());
    QVERIFY(m_form->serverTableConnectionModel() != nullptr);
    QCOMPARE(m_form->currentServerRow(), -1); // no server chosen until one is set or picked
    QCOMPARE(selectedTableRow(), -1);
}

// One row per widget, named by its object name. The third column is empty for widgets that carry
// no text of their own.
void TestConnectionForm::widgetsAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text"); // the title of a group box

    const QList<QStringList> widgets = {
        {"serverGroupBox", "QGroupBox", "Server configuration"},
        {"autoServerRadioButton", "QRadioButton", "Automatic selection of a server with optimal speed"},
        {"recommendedServerLabel", "QLabel", "(recommended)"},
        {"manualServerRadioButton", "QRadioButton", "Manual selection"},
        {"serversComboBox", "QComboBox", ""},
        {"askServerCheckButton", "QCheckBox", "Ask at startup"},
        {"serverTableView", "QTableView", ""},
        {"clientGroupBox", "QGroupBox", "Torrent client"},
        {"clientHintLabel", "QLabel",
         "Please select a torrent client. Corvalis will be linked to it and you will be able to "
         "download anonymously and securely."},
        {"builtinClientButton", "QRadioButton", "Built-in torrent client"},
        {"recommendedClientLabel", "QLabel", "(recommended)"},
        {"uTorrentButton", "QRadioButton", "uTorrent"},
        {"vuzeButton", "QRadioButton", "Vuze"},
        {"bitTorrentButton", "QRadioButton", "BitTorrent"},
        {"notificationsCheckBox", "QCheckBox", "Show notifications and messages"},
        {"launchCheckBox", "QCheckBox", "Launch at operating system startup"},
        {"cancelButton", "QPushButton", "Cancel"},
        {"applyButton", "QPushButton", "Apply"},
    };
    // The object name serves as both the row name and the lookup key.
    for (const QStringList& widget : widgets)
        QTest::newRow(qPrintable(widget.at(0))) << widget.at(0) << widget.at(1) << widget.at(2);
}

void TestConnectionForm::widgetsAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    // Checked on every row, since the title belongs to the form as a whole.
    QCOMPARE(m_form->windowTitle(), QString("Connection Settings"));
    // A group box keeps its text as a title. It is compared here, and the shared check then gets
    // empty text.
    if (auto* box = qobject_cast<QGroupBox*>(m_form->findChild<QWidget*>(name))) {
        QCOMPARE(box->title(), text);
        text.clear();
    }
    // Every widget lies inside the page as the main window shows it.
    TestSupport::verifyFormWidget(m_form.get(), name, className, text, QRect(0, 0, 823, 435));
}

// Read-back values are 0 for automatic, 1 for manual and 3 for manual with the question. The rows
// show that the ask box counts only under manual, and that a second click clears it.
void TestConnectionForm::serverSelectionByClicks_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("selection");

    QTest::newRow("manual") << QStringList{"manualServerRadioButton"} << 1;
    QTest::newRow("manual and ask")
        << QStringList{"manualServerRadioButton", "askServerCheckButton"} << 3;
    QTest::newRow("ask cleared again")
        << QStringList{"manualServerRadioButton", "askServerCheckButton", "askServerCheckButton"} << 1;
    QTest::newRow("automatic with ask checked")
        << QStringList{"manualServerRadioButton", "askServerCheckButton", "autoServerRadioButton"} << 0;
    QTest::newRow("automatic") << QStringList{"autoServerRadioButton"} << 0;
}

void TestConnectionForm::serverSelectionByClicks()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, selection);
    setTable();
    // The clicks run in the listed order, so the last radio button clicked decides between
    // automatic and manual.
    for (const QString& name : clicks)
        click(name.toLatin1().constData());
    // Compared as int because the rows give plain numbers.
    QCOMPARE(int(m_form->serverSelection()), selection);
}

void TestConnectionForm::togglesEnableTheManualChoice()
{
    setTable();
    click("manualServerRadioButton");
    // Choosing manual enables the table, the combo box and the ask box together.
    QCOMPARE(enabledStates({table(), combo(), widget("askServerCheckButton")}), QList<int>({1, 1, 1}));
    QVERIFY(m_form->serverTableEnabled());
    click("askServerCheckButton");
    click("autoServerRadioButton");
    QCOMPARE(enabledStates({table(), combo(), widget("askServerCheckButton")}), QList<int>({0, 0, 0}));
    QVERIFY(widget<QCheckBox>("askServerCheckButton")->isChecked()); // kept, though it counts not
    // Going back to manual restores the kept ask box, so the selection reads AskAtStartup rather
    // than plain manual.
    click("manualServerRadioButton");
    QCOMPARE(enabledStates({table(), combo(), widget("askServerCheckButton")}), QList<int>({1, 1, 1}));
    QCOMPARE(m_form->serverSelection(), ConnectionModel::AskAtStartup);
}

void TestConnectionForm::firstRowChosenWhenTurningOnWithoutChoice_data()
{
    QTest::addColumn<int>("chosenBefore"); // -1: none
    QTest::addColumn<int>("chosenAfter");
    // With no row chosen, turning manual on picks row 0. A choice made earlier, row 2 here, is
    // kept as it was.
    QTest::newRow("none") << -1 << 0;
    QTest::newRow("third") << 2 << 2;
}

void TestConnectionForm::firstRowChosenWhenTurningOnWithoutChoice()
{
    QFETCH(int, chosenBefore);
    QFETCH(int, chosenAfter);
    setTable();
    if (chosenBefore >= 0)
        m_form->setCurrentServerRow(chosenBefore);
    click("manualServerRadioButton");
    // The form, the combo box and the table must all agree on the row.
    QCOMPARE(m_form->currentServerRow(), chosenAfter);
    QCOMPARE(combo()->currentIndex(), chosenAfter);
    QCOMPARE(selectedTableRow(), chosenAfter);
}

void TestConnectionForm::setServerSelection_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<int>("readBack");
    // In the order table, combo box, ask box, as 1 for enabled and 0 for disabled.
    QTest::addColumn<QList<int>>("enabled"); // table, combo box, ask button
    QTest::addColumn<bool>("askChecked");

    // Automatic disables the three widgets but leaves the ask box checked.
    QTest::newRow("automatic") << 0 << 0 << QList<int>{0, 0, 0} << true;
    // Plain manual clears the ask box that the setup checked.
    QTest::newRow("manual") << 1 << 1 << QList<int>{1, 1, 1} << false;
    QTest::newRow("ask") << 3 << 3 << QList<int>{1, 1, 1} << true;
    // Nothing changes: the manual choice with the question set before stays.
    QTest::newRow("2") << 2 << 3 << QList<int>{1, 1, 1} << true;
}

void TestConnectionForm::setServerSelection()
{
    QFETCH(int, selection);
    QFETCH(int, readBack);
    QFETCH(QList<int>, enabled);
    QFETCH(bool, askChecked);
    setTable();
    // Start from the manual choice with the question, as edits a Cancel discards leave it.
    click("manualServerRadioButton");
    click("askServerCheckButton");

    // The cast from int lets the row with value 2 pass a value that none of the clicks produce.
    m_form->setServerSelection(ConnectionModel::ServerSelection(selection));
    QCOMPARE(int(m_form->serverSelection()), readBack);
    QCOMPARE(enabledStates({table(), combo(), widget("askServerCheckButton")}), enabled);
    QCOMPARE(widget<QCheckBox>("askServerCheckButton")->isChecked(), askChecked);
}

void TestConnectionForm::setCurrentServerRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("available");
    // Rows 0 and 4 are the ends of the five servers. Row 5, equal to the row count, and -1 fall
    // outside.
    QTest::newRow("first") << 0 << true;
    QTest::newRow("last") << 4 << true;
    QTest::newRow("row count") << 5 << false;
    QTest::newRow("negative") << -1 << false;
}

void TestConnectionForm::setCurrentServerRow()
{
    QFETCH(int, row);
    QFETCH(bool, available);
    setTable();
    // Row 1 is chosen first, so a refused row can be seen to leave the earlier choice in place.
    m_form->setCurrentServerRow(1);
    if (!available) {
        // The warning text must match exactly, with the row count 5 from servers(). QTest also
        // fails the test if the expected message is never printed, so refusing a row without this
        // warning is an error too.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QString("Attempt to select unavailable server index %1 "
                                                "when row count = 5")
                                            .arg(row)));
    }
    m_form->setCurrentServerRow(row);
    // A refused row keeps row 1 in the form, the combo box and the table.
    const int expected = available ? row : 1;
    QCOMPARE(m_form->currentServerRow(), expected);
    QCOMPARE(combo()->currentIndex(), expected);
    QCOMPARE(selectedTableRow(), expected);
}

void TestConnectionForm::tableAndComboFollowEachOther()
{
    setTable();
    click("manualServerRadioButton");
    // A click in the lag column still selects the whole row, because the view selects rows. Row 3
    // puts "Zürich 3" in the combo box.
    TestSupport::clickCell(table(), 3, 1);
    QCOMPARE(m_form->currentServerRow(), 3);
    QCOMPARE(combo()->currentText(), QString("Zürich 3"));

    // The combo box as a user works it: open, move up, choose.
    combo()->setFocus();
    // One step up from index 3 gives 2, and the table and the form follow the combo box in turn.
    QTest::keyClick(combo(), Qt::Key_Up);
    QCOMPARE(combo()->currentIndex(), 2);
    QCOMPARE(selectedTableRow(), 2);
    QCOMPARE(m_form->currentServerRow(), 2);
}

void TestConnectionForm::tableSetup()
{
    setTable();
    QTableView* view = table();
    QCOMPARE(view->model(), m_model.get());
    // Fixed sizes are expected for the first column, the second column, the rows and the header.
    QCOMPARE(view->columnWidth(0), 405);
    QCOMPARE(view->columnWidth(1), 89);
    QCOMPARE(view->rowHeight(0), 27);
    QCOMPARE(view->rowHeight(4), 27);
    QCOMPARE(view->horizontalHeader()->height(), 30);
    // The table is read-only, unsorted and single-row, so a row number always means the same
    // server in the model and the combo box.
    QVERIFY(view->verticalHeader()->isHidden());
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!view->isSortingEnabled());
    QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    // Both columns are whole, with room for a scroll bar.
    QVERIFY(view->viewport()->width() >= 405 + 89);

    // The combo box holds one item per model row, in model order.
    QStringList names;
    for (int i = 0; i < combo()->count(); ++i)
        names << combo()->itemText(i);
    QCOMPARE(names, QStringList({"Amsterdam 1", "Frankfurt 2", "Stockholm 1", "Zürich 3", "New York 2"}));

    // A new table keeps the widths and renews the names.
    m_model->clear();
    // Rows 2 and 3 of the list give "Stockholm 1" and "Zürich 3". The combo box therefore drops to
    // 2 items, with "Zürich 3" second.
    m_model->addServers(servers().mid(2, 2));
    QCOMPARE(view->columnWidth(0), 405);
    QCOMPARE(view->columnWidth(1), 89);
    QCOMPARE(combo()->count(), 2);
    QCOMPARE(combo()->itemText(1), QString("Zürich 3"));
}

void TestConnectionForm::namesFollowTheModel()
{
    setTable();
    m_form->setCurrentServerRow(1);
    ServerTableModel::ServerInfo info = m_model->at(1);
    // Changing only the lag leaves the combo box text as it was.
    info.lag = 15;
    m_model->setServer(info, 1);
    QCOMPARE(combo()->itemText(1), QString("Frankfurt 2"));
    info.name = "Frankfurt 2 (new)";
    m_model->setServer(info, 1);
    QCOMPARE(combo()->itemText(1), QString("Frankfurt 2 (new)"));
    // Renaming a row neither clears nor moves the current choice.
    QCOMPARE(m_form->currentServerRow(), 1); // the choice stays

    // A name from the service is shown as it is, never as markup.
    info.name = "<b>Bold</b>";
    m_model->setServer(info, 1);
    // The combo box item keeps the raw string, tags included.
    QCOMPARE(combo()->itemText(1), QString("<b>Bold</b>"));
}

void TestConnectionForm::proxyStartedLocksTheTableWhenAsking_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("tableEnabled");
    // Only the question at startup with the proxy started locks the table. Plain manual stays
    // enabled while the proxy runs, and automatic stays disabled either way.
    QTest::newRow("ask, started") << 3 << true << false;
    QTest::newRow("ask, stopped") << 3 << false << true;
    QTest::newRow("manual, started") << 1 << true << true;
    QTest::newRow("automatic, stopped") << 0 << false << false;
}

void TestConnectionForm::proxyStartedLocksTheTableWhenAsking()
{
    QFETCH(int, selection);
    QFETCH(bool, started);
    QFETCH(bool, tableEnabled);
    setTable();
    m_form->setServerSelection(ConnectionModel::ServerSelection(selection));
    // Setting the opposite state first makes the call under test a real change, not a repeat of
    // the current state.
    m_form->setProxyStarted(!started);
    m_form->setProxyStarted(started);
    QCOMPARE(m_form->serverTableEnabled(), tableEnabled);

    // The direct setter overrides what the proxy state decided.
    m_form->setServerTableEnabled(!tableEnabled);
    QCOMPARE(m_form->serverTableEnabled(), !tableEnabled);
    // The combo box is enabled on request, whatever the table's state.
    m_form->enableServerCombobox();
    QVERIFY(combo()->isEnabled());
}

void TestConnectionForm::clientButtonsByInstalledList_data()
{
    QTest::addColumn<QList<int>>("installed");
    QTest::addColumn<QList<int>>("enabled"); // built-in, uTorrent, Vuze, BitTorrent
    // As the expectations show, 1 enables uTorrent, 2 BitTorrent and 3 Vuze. The built-in button
    // stays enabled in every row, and the "all" row shows that list order does not matter.
    QTest::newRow("none") << QList<int>{} << QList<int>{1, 0, 0, 0};
    QTest::newRow("uTorrent") << QList<int>{1} << QList<int>{1, 1, 0, 0};
    QTest::newRow("BitTorrent") << QList<int>{2} << QList<int>{1, 0, 0, 1};
    QTest::newRow("Vuze") << QList<int>{3} << QList<int>{1, 0, 1, 0};
    QTest::newRow("all") << QList<int>{3, 1, 2} << QList<int>{1, 1, 1, 1};
}

void TestConnectionForm::clientButtonsByInstalledList()
{
    QFETCH(QList<int>, installed);
    QFETCH(QList<int>, enabled);
    // All three clients are installed first, so each row also shows that buttons missing from the
    // second list are disabled again.
    m_form->setClientTypeList({Torrent::Client::UTorrentClient, Torrent::Client::VuzeClient,
                               Torrent::Client::BitTorrentClient});
    QList<ClientType> types;
    for (int type : installed)
        types << ClientType(type);
    m_form->setClientTypeList(types);
    QCOMPARE(enabledStates({widget("builtinClientButton"), widget("uTorrentButton"),
                            widget("vuzeButton"), widget("bitTorrentButton")}),
             enabled);
}

void TestConnectionForm::selectedClientByClicks()
{
    m_form->setClientTypeList({Torrent::Client::UTorrentClient, Torrent::Client::BitTorrentClient});
    click("bitTorrentButton");
    QCOMPARE(m_form->selectedClient(), Torrent::Client::BitTorrentClient);
    // The Vuze button is disabled because Vuze is not in the list.
    click("vuzeButton"); // not installed: the click does nothing
    QCOMPARE(m_form->selectedClient(), Torrent::Client::BitTorrentClient);
    click("uTorrentButton");
    QCOMPARE(m_form->selectedClient(), Torrent::Client::UTorrentClient);
    // The built-in button reads back as UndefinedClient.
    click("builtinClientButton");
    QCOMPARE(m_form->selectedClient(), Torrent::Client::UndefinedClient);

    // The setter takes each type as given, Vuze included, even though Vuze was not installed
    // above.
    for (ClientType type : {Torrent::Client::VuzeClient, Torrent::Client::UTorrentClient,
                            Torrent::Client::UndefinedClient, Torrent::Client::BitTorrentClient}) {
        m_form->setSelectedClient(type);
        QCOMPARE(m_form->selectedClient(), type);
    }
    // The server buttons are a group of their own.
    QVERIFY(widget<QRadioButton>("autoServerRadioButton")->isChecked());
}

void TestConnectionForm::switchesAndButtons()
{
    // The form's signals come through a separate carrier object, which points back at the form.
    ConnectionViewSignals* carrier = m_form->viewSignals();
    QCOMPARE(carrier->view(), m_form.get());
    QSignalSpy applied(carrier, &ConnectionViewSignals::applyPressed);
    QSignalSpy cancelled(carrier, &ConnectionViewSignals::cancelPressed);

    // Known starting values make each click flip to a known state.
    m_form->setLaunchAtStartup(false);
    m_form->setShowTrayNotifications(true);
    click("launchCheckBox");
    click("notificationsCheckBox");
    QVERIFY(m_form->launchAtStartup());
    QVERIFY(!m_form->showTrayNotifications());
    // The setter updates the check box itself, not only a stored value.
    m_form->setLaunchAtStartup(false);
    QVERIFY(!widget<QCheckBox>("launchCheckBox")->isChecked());

    // Each button emits only its own signal, once per click.
    click("applyButton");
    QCOMPARE(applied.count(), 1);
    QCOMPARE(cancelled.count(), 0);
    click("cancelButton");
    QCOMPARE(applied.count(), 1);
    QCOMPARE(cancelled.count(), 1);
}

void TestConnectionForm::showEventReachesThePresenter()
{
    // The spy starts after init has already shown the form, so only later shows are counted.
    // Hiding emits nothing.
    QSignalSpy shown(m_form->viewSignals(), &ConnectionViewSignals::showEventReceived);
    m_form->hide();
    QCOMPARE(shown.count(), 0);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(shown.count(), 1);
}

void TestConnectionForm::languageChangeRenewsTheTexts()
{
    setTable();
    TestSupport::CapitalsTranslator capitals;
    // The translator returns texts in capitals, and processing events lets the language change
    // reach the form before its texts are read.
    QVERIFY(QCoreApplication::installTranslator(&capitals));
    QCoreApplication::processEvents();
    QCOMPARE(m_form->windowTitle(), QString("CONNECTION SETTINGS"));
    QCOMPARE(widget<QGroupBox>("serverGroupBox")->title(), QString("SERVER CONFIGURATION"));
    QCOMPARE(widget<QAbstractButton>("askServerCheckButton")->text(), QString("ASK AT STARTUP"));
    QCOMPARE(widget<QAbstractButton>("applyButton")->text(), QString("APPLY"));
    // Server names are names, not texts to translate.
    QCOMPARE(combo()->itemText(0), QString("Amsterdam 1"));

    // Removing the translator brings the original texts back.
    QVERIFY(QCoreApplication::removeTranslator(&capitals));
    QCoreApplication::processEvents();
    QCOMPARE(widget<QAbstractButton>("applyButton")->text(), QString("Apply"));
}

void TestConnectionForm::screenshots()
{
    setTable();
    // Two installed clients, so the picture shows enabled and disabled client buttons side by
    // side.
    m_form->setClientTypeList({Torrent::Client::UTorrentClient, Torrent::Client::VuzeClient});
    m_form->setLaunchAtStartup(true);
    m_form->setShowTrayNotifications(true);
    QStringList paths;

    // First picture: the question at startup with row 1 and uTorrent. Second picture: automatic
    // with the built-in client.
    m_form->setServerSelection(ConnectionModel::AskAtStartup);
    m_form->setCurrentServerRow(1);
    m_form->setSelectedClient(Torrent::Client::UTorrentClient);
    paths << TestSupport::saveScreenshot(m_form.get(), "connectionform");

    m_form->setServerSelection(ConnectionModel::Automatic);
    m_form->setSelectedClient(Torrent::Client::UndefinedClient);
    paths << TestSupport::saveScreenshot(m_form.get(), "connectionform_automatic");

    for (const QString& path : paths) {
        // An empty path means the picture was not saved.
        QVERIFY(!path.isEmpty());
        qInfo() << "screenshot:" << path;
    }
    // Asked at start-up: the servers and the choice among them; automatic: the table too,
    // not to be chosen from.
    for (const QString& path : paths) {
        // Each saved picture must show all five table rows and the listed widgets.
        TestSupport::PictureCheck picture(path, m_form.get());
        QVERIFY2(picture.showsRows(table(), m_model->rowCount()), qPrintable(picture.failure()));
        for (const char* part : {"autoServerRadioButton", "manualServerRadioButton", "serversComboBox", "applyButton"})
            QVERIFY2(picture.shows(widget(part)), qPrintable(picture.failure()));
    }
    // The last state set is automatic, so the table is disabled.
    QVERIFY(!table()->isEnabled());
}

// Where the swarm sees the user: shown under the switches once known, gone again when not.
void TestConnectionForm::swarmAddressLine()
{
    setTable();
    m_form->setSelectedClient(Torrent::Client::UndefinedClient);
    // No address has been given yet, so the line stays hidden.
    auto* line = widget<QLabel>("swarmAddressLabel");
    QVERIFY(line->isHidden());

    MvpCore::ConnectionState protectedState;
    protectedState.phase = MvpCore::ConnectionState::Protected;
    protectedState.serverName = QStringLiteral("Amsterdam 1");
    // The text is built from a Protected phase, the server name and the address.
    const QString text = MvpCore::ConnectionStateText::swarmAddress(protectedState, QStringLiteral("198.19.11.2"));
    QCOMPARE(text, QStringLiteral("Peers see you as 198.19.11.2, through server Amsterdam 1"));
    // Non-empty text makes the label visible.
    m_form->setSwarmAddressText(text);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), text);
    // The shown line must fit inside the same 823 by 435 page as the other widgets.
    TestSupport::verifyFormWidget(m_form.get(), "swarmAddressLabel", "QLabel", text, QRect(0, 0, 823, 435));
    const QString path = TestSupport::saveScreenshot(m_form.get(), "connectionform_swarmaddress");
    QVERIFY(!path.isEmpty());
    qInfo() << "screenshot:" << path;
    TestSupport::PictureCheck picture(path, m_form.get());
    QVERIFY2(picture.shows(line), qPrintable(picture.failure()));

    // Nothing known, or no protection: no line.
    QVERIFY(MvpCore::ConnectionStateText::swarmAddress(protectedState, QString()).isEmpty());
    // A Stopped phase gives empty text even when an address is known.
    MvpCore::ConnectionState stopped = protectedState;
    stopped.phase = MvpCore::ConnectionState::Stopped;
    QVERIFY(MvpCore::ConnectionStateText::swarmAddress(stopped, QStringLiteral("198.19.11.2")).isEmpty());
    // Empty text hides the label again.
    m_form->setSwarmAddressText(QString());
    QVERIFY(line->isHidden());
}

// Runs every private slot above as a test. The moc include after it is needed because a Q_OBJECT
// class is declared in this .cpp file.
CORVALIS_XVFB_TEST_MAIN(TestConnectionForm)
#include "tst_connectionform.moc"
