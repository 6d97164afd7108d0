// The built-in client page of the Torrent Client Settings form on the real widgets, driven by
// clicks, with stand-ins for the torrent engine's five table models.
#include "mvpgui/builtinclient.h"
#include "mvpgui/clientform.h"
#include "mvpgui/progressbardelegate.h"

#include "core/applicationsettings.h"

#include "support/picturecheck.h"
#include "support/formdriver.h"
#include "support/screenshots.h"
#include "support/scripteddialogs.h"
#include "support/stringtablemodel.h"
#include "support/tempappsettings.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QMimeData>
#include <QHeaderView>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>
#include <optional>

using MvpGui::ClientForm;
using TestSupport::StringTableModel;

namespace {

// The seven headers of the torrents table; bindModels takes the first few of them, or all of them
// plus extra columns.
const QStringList torrentColumns = {"Name",     "Size",     "Progress", "Down Speed",
                                    "Up Speed", "Trackers", "Peers"};

// Three torrents: a running download, a finished paused one, a magnet link without metadata.
const QList<QStringList> threeTorrents = {
    {"debian-12.5.0-amd64-netinst.iso", "628.00 MB", "42%", "1.20 MB/s", "64.00 KB/s", "2", "37"},
    {"archive-of-talks.tar", "5.68 GB", "100%", "0 bytes/s", "12.50 KB/s", "1", "5"},
    {"magnet-without-metadata", "", "0%", "0 bytes/s", "0 bytes/s", "3", "0"},
};
// Whether each of the three rows is running: the first and third are, the second is paused. The
// wiring below starts from these flags.
const QList<bool> threeTorrentsActive = {true, false, true};

// What the client presenter does with the page's torrent signals, as far as the page's state
// depends on it: selecting a torrent shows whether it runs, start and stop toggle it, and a
// removal the user confirms takes the row away (the engine's model then resets). Every signal
// is written to `log` in the order it arrived.
class TorrentPageWiring : public QObject
{
public:
    // Takes the form to answer, the torrents model to change on removal, and the starting running
    // flags, one for each row.
    TorrentPageWiring(ClientForm* form, StringTableModel* torrents, QList<bool> active)
        : m_form(form)
        , m_torrents(torrents)
        , m_active(std::move(active))
    {
        // Named with a trailing underscore because signals would clash with Qt's keyword macro of
        // that name.
        MvpCore::ClientViewSignals* signals_ = form->viewSignals();
        connect(signals_, &MvpCore::ClientViewSignals::torrentSelectionChanged, this,
                [this](int pos) {
                    log << QStringLiteral("selection(%1)").arg(pos);
                    // A position of -1 means nothing is selected; only a real row updates the
                    // form's running state.
                    if (pos >= 0)
                        m_form->setCurrentTorrentActive(m_active.value(pos));
                });
        connect(signals_, &MvpCore::ClientViewSignals::startStopTorrent, this, [this](int pos) {
            log << QStringLiteral("startStop(%1)").arg(pos);
            // The form is told the opposite of the stored state first, then the stored state
            // flips, so toggling twice returns to the start.
            m_form->setCurrentTorrentActive(!m_active.value(pos));
            m_active[pos] = !m_active[pos];
        });
        connect(signals_, &MvpCore::ClientViewSignals::removeTorrent, this, [this](int pos) {
            // The removal is logged even when declined; only a confirmed one drops the row and its
            // flag and refreshes the model.
            log << QStringLiteral("remove(%1)").arg(pos);
            if (!confirmRemoval)
                return;
            QList<QStringList> rows = m_torrents->rows();
            rows.removeAt(pos);
            m_active.removeAt(pos);
            m_torrents->refresh(rows);
        });
        connect(signals_, &MvpCore::ClientViewSignals::openTorrent, this,
                [this] { log << QStringLiteral("openTorrent"); });
        connect(signals_, &MvpCore::ClientViewSignals::addMagnetUri, this,
                [this] { log << QStringLiteral("addMagnetUri"); });
    }

    // The user's answer to the client's question before a removal.
    bool confirmRemoval = false;
    // Every signal received, oldest first, in the form the tests compare.
    QStringList log;

private:
    ClientForm* m_form;
    StringTableModel* m_torrents;
    QList<bool> m_active;
};

} // namespace

// Each test shows a fresh form at a fixed size and moves its wizard to the built-in client page;
// bindModels then attaches fresh table models and the wiring.
class TestBuiltinClientPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageWidgets_data();
    void pageWidgets();
    void pageTabsAndTables();
    void tablesAreReadOnlyRowLists();
    void statusStartsAtZero();
    void statusTexts_data();
    void statusTexts();
    void torrentColumnWidths_data();
    void torrentColumnWidths();
    void detailColumnWidths();
    void buttonStates_data();
    void buttonStates();
    void selectionClearedByTheUser();
    void addButtonsEmit();
    void pasteInTheTable_data();
    void pasteInTheTable();
    void removeClearsTheSelection_data();
    void removeClearsTheSelection();
    void modelResetClearsTheSelection();
    void rowPickedRightAfterAResetStays();
    void bindingAgainConnectsOnce();
    void refreshKeepsTheSelection();
    void percentOfText_data();
    void percentOfText();
    void progressColumnDrawsABar();
    void tablesShownWithThePageAndTheWindow();
    void screenshot();

private:
    // Makes the five models, binds them to the form, fills in three torrents and connects the
    // wiring; a count other than seven changes the torrents table's columns.
    void bindModels(int torrentColumnCount = 7);
    QTableView* torrentsView() const;
    template <typename T = QWidget>
    T* widget(const char* name) const
    {
        return TestSupport::findWidget<T>(m_form.get(), QString::fromLatin1(name));
    }
    void clickButton(const char* name);
    // Clicks the first cell of a row in the torrents table, optionally with modifier keys.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // "start stop remove" as on/off, e.g. "off on on".
    QString torrentButtons() const;

    std::unique_ptr<TestSupport::TempAppSettings> m_settings;
    std::unique_ptr<TestSupport::ScriptedDialogs> m_dialogs;
    std::unique_ptr<ClientForm> m_form;
    std::unique_ptr<StringTableModel> m_torrents;
    std::unique_ptr<StringTableModel> m_info;
    std::unique_ptr<StringTableModel> m_files;
    std::unique_ptr<StringTableModel> m_peers;
    std::unique_ptr<StringTableModel> m_trackers;
    std::unique_ptr<TorrentPageWiring> m_wiring;
};

void TestBuiltinClientPage::init()
{
    // The form is shown at 823 by 421 and the test waits until it is exposed, since the expected
    // geometries and the tablesShown checks depend on a visible window of that size.
    m_settings = std::make_unique<TestSupport::TempAppSettings>();
    QVERIFY(m_settings->isValid());
    m_dialogs = std::make_unique<TestSupport::ScriptedDialogs>();
    m_form = std::make_unique<ClientForm>(m_dialogs.get(), Core::ApplicationSettings::instance());
    m_form->resize(823, 421);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));

    // The user links the built-in client: the wizard's first page offers it checked.
    clickButton("nextButton");
    // After one click the wizard shows the client page, which every test then inspects.
    QCOMPARE(widget<QStackedWidget>("wizard")->currentWidget(), widget("clientPage"));
}

void TestBuiltinClientPage::cleanup()
{
    // The wiring goes first, as it holds the form and the torrents model; the form goes before the
    // models its tables show.
    m_wiring.reset();
    m_form.reset();
    m_torrents.reset();
    m_info.reset();
    m_files.reset();
    m_peers.reset();
    m_trackers.reset();
    m_dialogs.reset();
    m_settings.reset();
}

void TestBuiltinClientPage::bindModels(int torrentColumnCount)
{
    // The first columns of the seven, padded with Extra: nine columns gives the seven plus two
    // Extra, three gives Name, Size and Progress, and qMax keeps the padding count from going
    // negative.
    m_torrents = std::make_unique<StringTableModel>(torrentColumns.mid(0, torrentColumnCount)
                                                    + QStringList(qMax(0, torrentColumnCount - 7),
                                                                  QStringLiteral("Extra")));
    m_info = std::make_unique<StringTableModel>(QStringList{"Name", "Value"});
    m_files = std::make_unique<StringTableModel>(QStringList{"Name", "Size"});
    m_peers = std::make_unique<StringTableModel>(
        QStringList{"Address", "Client", "Down Speed", "Up Speed", "Downloaded", "Uploaded"});
    m_trackers = std::make_unique<StringTableModel>(QStringList{"Name", "Status"});
    // The models are bound before the torrents are filled, so the table learns of the rows through
    // the model.
    m_form->setTorrentsTableModel(m_torrents.get(), m_info.get(), m_files.get(), m_peers.get(),
                                  m_trackers.get());
    m_torrents->refresh(threeTorrents);
    // The wiring is connected last, so nothing emitted while binding and filling reaches its log.
    m_wiring = std::make_unique<TorrentPageWiring>(m_form.get(), m_torrents.get(),
                                                   threeTorrentsActive);
}

QTableView* TestBuiltinClientPage::torrentsView() const
{
    return widget<QTableView>("torrentsTableView");
}

void TestBuiltinClientPage::clickButton(const char* name)
{
    TestSupport::clickButton(widget<QPushButton>(name));
}

void TestBuiltinClientPage::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    TestSupport::clickCell(torrentsView(), row, 0, modifiers);
}

QString TestBuiltinClientPage::torrentButtons() const
{
    // One word for each button, in the fixed order start, stop, remove, joined by single spaces.
    QStringList states;
    for (const char* name : {"startButton", "stopButton", "removeButton"})
        states << (widget<QPushButton>(name)->isEnabled() ? "on" : "off");
    return states.join(' ');
}

void TestBuiltinClientPage::pageWidgets_data()
{
    // Each row names a direct child of the client page, its geometry on the 823 by 421 page and
    // its text; buttons and frames with no caption expect an empty string.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("openButton") << "openButton" << QRect(20, 10, 70, 34) << "";
    QTest::newRow("magnetUriButton") << "magnetUriButton" << QRect(90, 10, 154, 34) << "";
    QTest::newRow("removeButton") << "removeButton" << QRect(244, 10, 90, 34) << "";
    QTest::newRow("startButton") << "startButton" << QRect(334, 10, 72, 34) << "";
    QTest::newRow("stopButton") << "stopButton" << QRect(406, 10, 72, 34) << "";
    QTest::newRow("label_2") << "label_2" << QRect(480, 10, 141, 31)
                             << "If you want to link another client";
    QTest::newRow("externalClientButton") << "externalClientButton" << QRect(629, 10, 181, 34)
                                          << "Use external torrent client";
    QTest::newRow("splitter") << "splitter" << QRect(20, 50, 791, 330) << "";
    QTest::newRow("dnIcon") << "dnIcon" << QRect(20, 399, 12, 13) << "";
    QTest::newRow("label") << "label" << QRect(40, 394, 81, 20) << "Downloaded:";
    QTest::newRow("dnLabel") << "dnLabel" << QRect(120, 394, 71, 20) << "0 B";
    QTest::newRow("line") << "line" << QRect(205, 390, 3, 32) << "";
    QTest::newRow("upIcon") << "upIcon" << QRect(230, 399, 12, 13) << "";
    QTest::newRow("label_3") << "label_3" << QRect(250, 394, 71, 20) << "Uploaded:";
    QTest::newRow("upLabel") << "upLabel" << QRect(315, 394, 71, 20) << "0 B";
    QTest::newRow("line_2") << "line_2" << QRect(410, 390, 3, 32) << "";
    QTest::newRow("dnsIcon") << "dnsIcon" << QRect(420, 399, 9, 13) << "";
    QTest::newRow("label_5") << "label_5" << QRect(437, 394, 101, 20) << "Download speed:";
    QTest::newRow("dnsLabel") << "dnsLabel" << QRect(535, 394, 71, 20) << "0 B";
    QTest::newRow("line_3") << "line_3" << QRect(616, 390, 3, 32) << "";
    QTest::newRow("upsIcon") << "upsIcon" << QRect(634, 399, 9, 13) << "";
    QTest::newRow("label_7") << "label_7" << QRect(650, 394, 101, 20) << "Upload speed:";
    QTest::newRow("upsLabel") << "upsLabel" << QRect(735, 394, 81, 20) << "0 B";
}

void TestBuiltinClientPage::pageWidgets()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    // The page fills the whole form, so the geometries below are positions within that size.
    auto* page = widget<MvpGui::BuiltinClient>("clientPage");
    QCOMPARE(page->size(), QSize(823, 421));
    auto* found = page->findChild<QWidget*>(name);
    QVERIFY(found);
    QCOMPARE(found->parentWidget(), page);
    QCOMPARE(found->geometry(), geometry);
    if (auto* button = qobject_cast<QPushButton*>(found)) {
        QCOMPARE(button->text(), text);
        // Only the start, stop and remove buttons may be disabled, since no torrent is selected
        // yet.
        QVERIFY(button->isEnabled() || name.contains(QRegularExpression("start|stop|remove")));
    } else if (auto* label = qobject_cast<QLabel*>(found)) {
        QCOMPARE(label->text(), text);
        // The status row is small print with its figures in bold; the hint is larger.
        const bool figure = name.endsWith("Label") && name != "label_2";
        // The page's style sheet sizes these in pixels: small print 11 px, the hint 12 px.
        const int pixels = QFontInfo(label->font()).pixelSize();
        // The hint needs at least 12 pixels and the rest at most 11, so a font size change in the
        // style sheet shows up here.
        if (name == "label_2")
            QVERIFY2(pixels >= 12, qPrintable(QString::number(pixels)));
        else
            QVERIFY2(pixels <= 11, qPrintable(QString::number(pixels)));
        // Case matters: dnLabel and upsLabel end in Label and are bold figures, while label and
        // label_3 do not end in Label; label_2, the hint, is left out by name.
        QCOMPARE(label->font().bold(), figure);
    } else if (auto* line = qobject_cast<QFrame*>(found); line && name.startsWith("line")) {
        // Only frames whose names start with line are checked: the sunken vertical dividers of the
        // status row.
        QCOMPARE(line->frameShape(), QFrame::VLine);
        QCOMPARE(line->frameShadow(), QFrame::Sunken);
    }
}

void TestBuiltinClientPage::pageTabsAndTables()
{
    auto* label2 = widget<QLabel>("label_2");
    QCOMPARE(label2->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    QVERIFY(label2->wordWrap());
    QCOMPARE(widget<QPushButton>("externalClientButton")->toolTip(),
             QStringLiteral("Click this button for linking uTorrent, Vuze or BitTorrent with "
                            "Corvalis."));

    // The splitter stacks the torrents table above the tab widget.
    auto* splitter = widget<QSplitter>("splitter");
    QCOMPARE(splitter->orientation(), Qt::Vertical);
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->widget(0), torrentsView());
    QVERIFY(torrentsView()->alternatingRowColors());
    auto* tabs = widget<QTabWidget>("tabWidget");
    QCOMPARE(splitter->widget(1), tabs);
    // The tab widget keeps at least 100 pixels when the splitter is dragged.
    QCOMPARE(tabs->minimumHeight(), 100);

    const QList<std::pair<QString, QString>> tabPages = {{"infoTab", "Information"},
                                                         {"filesTab", "Files"},
                                                         {"peersTab", "Peers"},
                                                         {"trackersTab", "Trackers"}};
    const QStringList tables = {"informationTableView", "filesTableView", "peersTableView",
                                "trackersTableView"};
    QCOMPARE(tabs->count(), 4);
    // Each tab has its expected name and caption and holds its table as a direct child.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), tabPages[i].first);
        QCOMPARE(tabs->tabText(i), tabPages[i].second);
        auto* table = tabs->widget(i)->findChild<QTableView*>(tables[i]);
        QVERIFY(table);
        QCOMPARE(table->parentWidget(), tabs->widget(i));
    }
    // The Information tab is the one shown first.
    QCOMPARE(tabs->currentIndex(), 0);
    // The table fills its tab.
    QCOMPARE(widget("informationTableView")->geometry(), widget("infoTab")->rect());
}

void TestBuiltinClientPage::tablesAreReadOnlyRowLists()
{
    bindModels();
    // All five tables share the same settings: no editing or sorting, single whole rows selected,
    // row numbers hidden, 100-pixel columns with the last one stretched, and 38-pixel rows.
    for (const char* name : {"torrentsTableView", "informationTableView", "filesTableView",
                             "peersTableView", "trackersTableView"}) {
        auto* view = widget<QTableView>(name);
        QVERIFY2(view->model(), name);
        QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!view->isSortingEnabled());
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(view->verticalHeader()->isHidden());
        QVERIFY(!view->horizontalHeader()->isHidden());
        QCOMPARE(view->horizontalHeader()->defaultSectionSize(), 100);
        QVERIFY(view->horizontalHeader()->stretchLastSection());
        QCOMPARE(view->verticalHeader()->defaultSectionSize(), 38);
    }
    QCOMPARE(widget<QTableView>("informationTableView")->model(), m_info.get());
    QCOMPARE(widget<QTableView>("filesTableView")->model(), m_files.get());
    QCOMPARE(widget<QTableView>("peersTableView")->model(), m_peers.get());
    QCOMPARE(widget<QTableView>("trackersTableView")->model(), m_trackers.get());
    QCOMPARE(torrentsView()->model(), m_torrents.get());
    // The first bound row really takes the 38-pixel default.
    QCOMPARE(torrentsView()->rowHeight(0), 38);
}

void TestBuiltinClientPage::statusStartsAtZero()
{
    bindModels();
    for (const char* name : {"dnLabel", "upLabel", "dnsLabel", "upsLabel"})
        QCOMPARE(widget<QLabel>(name)->text(), QStringLiteral("0 B"));
    // Before any status update the four figures read 0 B, and with no row selected all three
    // torrent buttons are off.
    QCOMPARE(torrentButtons(), QStringLiteral("off off off"));
}

void TestBuiltinClientPage::statusTexts_data()
{
    // Rates are ints and totals are qint64, the types updateStatus takes.
    QTest::addColumn<int>("downloadRate");
    QTest::addColumn<int>("uploadRate");
    QTest::addColumn<qint64>("totalDownload");
    QTest::addColumn<qint64>("totalUpload");
    QTest::addColumn<QStringList>("texts"); // dnsLabel, upsLabel, dnLabel, upLabel

    QTest::newRow("idle") << 0 << 0 << qint64(0) << qint64(0)
                          << QStringList{"0 B/s", "0 B/s", "0 B", "0 B"};
    // 1024 is the step: 2048 gives 2.00 KB/s, 1023 stays in whole bytes with no decimals, and 1536
    // gives 1.50 KB.
    QTest::newRow("kilobytes") << 2048 << 1023 << qint64(1536) << qint64(1024)
                               << QStringList{"2.00 KB/s", "1023 B/s", "1.50 KB", "1.00 KB"};
    // 1048575 is one byte under a megabyte, so it stays in KB and rounds to 1024.00 KB/s; 1048576
    // is exactly 1.00 MB/s.
    QTest::newRow("mega and giga") << 1048575 << 1048576 << qint64(5) * 1024 * 1024 * 1024
                                   << qint64(3) * 1024 * 1024 * 1024 * 1024
                                   << QStringList{"1024.00 KB/s", "1.00 MB/s", "5.00 GB", "3.00 TB"};
    // Past the last unit the figure grows instead.
    QTest::newRow("beyond petabytes")
        << std::numeric_limits<int>::max() << 1 << std::numeric_limits<qint64>::max()
        << qint64(1024) * 1024 * 1024 * 1024 * 1024 * 1024
        << QStringList{"2.00 GB/s", "1 B/s", "8192.00 PB", "1024.00 PB"};
}

void TestBuiltinClientPage::statusTexts()
{
    QFETCH(int, downloadRate);
    QFETCH(int, uploadRate);
    QFETCH(qint64, totalDownload);
    QFETCH(qint64, totalUpload);
    // In the last row, the int maximum 2147483647 is just under 2 GB and rounds to 2.00 GB/s; the
    // qint64 maximum is just under 8192 PB, and 1024 to the sixth power is 1024.00 PB, since PB is
    // the last unit.
    QFETCH(QStringList, texts);
    bindModels();

    // Takes the download rate, the upload rate and the two totals; the labels are read in the
    // order the data rows list them.
    m_form->updateStatus(downloadRate, uploadRate, totalDownload, totalUpload);
    QCOMPARE(QStringList({widget<QLabel>("dnsLabel")->text(), widget<QLabel>("upsLabel")->text(),
                          widget<QLabel>("dnLabel")->text(), widget<QLabel>("upLabel")->text()}),
             texts);
}

void TestBuiltinClientPage::torrentColumnWidths_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("widths");

    // The name column gets 330 pixels and the later known columns 50 to 90; the page sets widths
    // only for columns the model has.
    QTest::newRow("seven") << 7 << QList<int>{330, 70, 70, 90, 90, 70, 50};
    QTest::newRow("fewer") << 3 << QList<int>{330, 70, 70};
    QTest::newRow("one") << 1 << QList<int>{330};
    // Columns the page knows nothing of keep the default width.
    QTest::newRow("more") << 9 << QList<int>{330, 70, 70, 90, 90, 70, 50, 100, 100};
}

void TestBuiltinClientPage::torrentColumnWidths()
{
    QFETCH(int, columns);
    QFETCH(QList<int>, widths);
    bindModels(columns);

    QHeaderView* header = torrentsView()->horizontalHeader();
    // The header has exactly as many columns as the model was built with.
    QCOMPARE(header->count(), columns);
    // The last column stretches over the rest of the table; without the stretch it has the
    // width it was given.
    header->setStretchLastSection(false);
    QList<int> actual;
    for (int column = 0; column < columns; ++column)
        actual << header->sectionSize(column);
    QCOMPARE(actual, widths);
}

void TestBuiltinClientPage::detailColumnWidths()
{
    bindModels();
    // First-column widths: 150 for information and peers, 450 for files and trackers.
    const QList<std::pair<const char*, int>> firstColumns = {{"informationTableView", 150},
                                                             {"filesTableView", 450},
                                                             {"peersTableView", 150},
                                                             {"trackersTableView", 450}};
    for (const auto& [name, width] : firstColumns) {
        QHeaderView* header = widget<QTableView>(name)->horizontalHeader();
        // The stretch is turned off for the same reason as in the torrents table: to read the
        // width the page gave.
        header->setStretchLastSection(false);
        QCOMPARE(header->sectionSize(0), width);
    }
}

void TestBuiltinClientPage::buttonStates_data()
{
    QTest::addColumn<int>("row");         // the row the user clicks, -1 for none
    QTest::addColumn<QString>("button");  // then the button the user clicks, if any
    QTest::addColumn<QString>("buttons"); // start, stop, remove
    QTest::addColumn<QStringList>("log");

    // With nothing selected all three are off; a running row enables stop and remove, a paused one
    // enables start and remove.
    QTest::newRow("nothing selected") << -1 << "" << "off off off" << QStringList();
    QTest::newRow("running torrent selected")
        << 0 << "" << "off on on" << QStringList{"selection(0)"};
    QTest::newRow("paused torrent selected")
        << 1 << "" << "on off on" << QStringList{"selection(1)"};
    // Clicking stop or start logs the toggle and then the same selection again, after which the
    // buttons show the torrent's new state.
    QTest::newRow("running torrent stopped")
        << 0 << "stopButton" << "on off on"
        << QStringList{"selection(0)", "startStop(0)", "selection(0)"};
    QTest::newRow("paused torrent started")
        << 1 << "startButton" << "off on on"
        << QStringList{"selection(1)", "startStop(1)", "selection(1)"};
    // The third row runs as well, so its buttons match the first row's.
    QTest::newRow("another torrent selected")
        << 2 << "" << "off on on" << QStringList{"selection(2)"};
}

void TestBuiltinClientPage::buttonStates()
{
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(QString, buttons);
    QFETCH(QStringList, log);
    bindModels();
    // The starting state is checked before any click, so every row begins from off off off.
    QCOMPARE(torrentButtons(), QStringLiteral("off off off"));

    if (row >= 0)
        clickRow(row);
    if (!button.isEmpty())
        clickButton(qPrintable(button));

    QCOMPARE(torrentButtons(), buttons);
    QCOMPARE(m_wiring->log, log);
    // The open, magnet and external client buttons stay enabled whatever is selected.
    for (const char* name : {"openButton", "magnetUriButton", "externalClientButton"})
        QVERIFY2(widget<QPushButton>(name)->isEnabled(), name);
}

void TestBuiltinClientPage::selectionClearedByTheUser()
{
    bindModels();
    // A Ctrl-click on the selected row deselects it; the page then reports -1 and turns the
    // torrent buttons off.
    clickRow(1);
    clickRow(1, Qt::ControlModifier);
    QVERIFY(!torrentsView()->selectionModel()->hasSelection());
    QCOMPARE(torrentButtons(), QStringLiteral("off off off"));
    QCOMPARE(m_wiring->log, QStringList({"selection(1)", "selection(-1)"}));
}

void TestBuiltinClientPage::pasteInTheTable_data()
{
    const QString link = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a";
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("pasted"); // empty: nothing handed on
    // Text is searched line by line: lines that start with magnet: in any letter case are kept,
    // trimmed, and all other lines are dropped.
    QTest::newRow("a magnet link") << link << QList<QUrl>() << QStringList{link};
    QTest::newRow("links among other lines, blanks around")
        << "see:\n  " + link + "  \nand\r\nMAGNET:?xt=urn:btih:x\n" << QList<QUrl>()
        << QStringList{link, "MAGNET:?xt=urn:btih:x"};
    QTest::newRow("plain text") << "just words" << QList<QUrl>() << QStringList();
    // A local file URL becomes its local path, with the space and the hash sign kept as they are.
    QTest::newRow("a copied file") << QString()
                                   << QList<QUrl>{QUrl::fromLocalFile("/tmp/with space#.torrent")}
                                   << QStringList{"/tmp/with space#.torrent"};
    // A web URL is handed on as it stands; the page does not judge it.
    QTest::newRow("a web address") << QString() << QList<QUrl>{QUrl("https://example.org/a.torrent")}
                                   << QStringList{"https://example.org/a.torrent"};
}

// Ctrl+V in the torrents table hands the clipboard's torrents on; the clipboard holding none
// hands on nothing.
void TestBuiltinClientPage::pasteInTheTable()
{
    QFETCH(QString, text);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, pasted);
    bindModels();
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* data = new QMimeData;
    if (!text.isEmpty())
        data->setText(text);
    if (!urls.isEmpty())
        data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
    QSignalSpy handedOn(m_form->viewSignals(), &MvpCore::ClientViewSignals::torrentsPasted);
    clickRow(0);
    QTest::keyClick(torrentsView(), Qt::Key_V, Qt::ControlModifier);
    if (pasted.isEmpty()) {
        QCOMPARE(handedOn.count(), 0);
        return;
    }
    QCOMPARE(handedOn.count(), 1);
    // The single signal carries all the pasted items as one string list.
    QCOMPARE(handedOn.first().first().toStringList(), pasted);
}

void TestBuiltinClientPage::addButtonsEmit()
{
    bindModels();
    // Open and magnet emit with or without a selection; the row picked in between is logged
    // between them.
    clickButton("openButton");
    clickButton("magnetUriButton");
    clickRow(0);
    clickButton("openButton");
    QCOMPARE(m_wiring->log, QStringList({"openTorrent", "addMagnetUri", "selection(0)",
                                         "openTorrent"}));
    // The open click leaves the running first row selected, so stop and remove stay on.
    QCOMPARE(torrentButtons(), QStringLiteral("off on on"));
}

void TestBuiltinClientPage::removeClearsTheSelection_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("rowsLeft");

    // Whether the user declines or confirms, the selection is gone afterwards; only confirming
    // drops a row, leaving two of the three.
    QTest::newRow("answered No") << false << 3;
    QTest::newRow("answered Yes") << true << 2;
}

void TestBuiltinClientPage::removeClearsTheSelection()
{
    QFETCH(bool, confirmed);
    QFETCH(int, rowsLeft);
    bindModels();
    m_wiring->confirmRemoval = confirmed;

    clickRow(1);
    clickButton("removeButton");
    // Events are processed before the checks, so any queued report of the deselection has arrived.
    QCoreApplication::processEvents();

    QCOMPARE(m_torrents->rowCount(), rowsLeft);
    QCOMPARE(m_wiring->log, QStringList({"selection(1)", "remove(1)", "selection(-1)"}));
    QVERIFY(!torrentsView()->selectionModel()->hasSelection());
    QCOMPARE(torrentButtons(), QStringLiteral("off off off"));
}

void TestBuiltinClientPage::modelResetClearsTheSelection()
{
    bindModels();
    // The name column's width is noted, to check later that a reset does not change it.
    const int nameWidth = torrentsView()->columnWidth(0);
    // A reset while nothing is selected tells nobody anything.
    m_torrents->refresh(threeTorrents.mid(0, 2));
    m_torrents->refresh(threeTorrents);
    QCoreApplication::processEvents();
    QVERIFY(m_wiring->log.isEmpty());

    clickRow(2);
    QCOMPARE(torrentButtons(), QStringLiteral("off on on"));
    // A torrent was added elsewhere (a second start handed over a file): the engine's model
    // resets and the table drops its selection.
    m_torrents->refresh(threeTorrents + QList<QStringList>{threeTorrents.first()});
    // The reset to four rows, the first repeated at the end, drops the selection at once; the
    // page's report of it is checked only after events are processed.
    QVERIFY(!torrentsView()->selectionModel()->hasSelection());
    QCoreApplication::processEvents();

    QCOMPARE(torrentButtons(), QStringLiteral("off off off"));
    QCOMPARE(m_wiring->log, QStringList({"selection(2)", "selection(-1)"}));
    QCOMPARE(torrentsView()->columnWidth(0), nameWidth);

    // The user picks a row again and the page follows.
    clickRow(3);
    // Row 3 exists only since the reset to four rows, and picking it is reported as usual.
    QCOMPARE(m_wiring->log.last(), QStringLiteral("selection(3)"));
}

void TestBuiltinClientPage::rowPickedRightAfterAResetStays()
{
    bindModels();
    clickRow(2);
    // The reset to two rows drops the selection of row 2, and the click on row 1 lands before
    // events are processed.
    m_torrents->refresh(threeTorrents.mid(0, 2));
    // The user clicks before the page has dealt with the reset.
    clickRow(1);
    QCoreApplication::processEvents();

    // The new pick survives: the paused row enables start and remove, and no -1 is logged between
    // the two selections.
    QCOMPARE(torrentButtons(), QStringLiteral("on off on"));
    QCOMPARE(m_wiring->log, QStringList({"selection(2)", "selection(1)"}));
    clickButton("startButton");
    // Start acts on row 1, the row picked after the reset.
    QCOMPARE(m_wiring->log.mid(2), QStringList({"startStop(1)", "selection(1)"}));
}

void TestBuiltinClientPage::bindingAgainConnectsOnce()
{
    bindModels();
    // The same models are bound a second time.
    m_form->setTorrentsTableModel(m_torrents.get(), m_info.get(), m_files.get(), m_peers.get(),
                                  m_trackers.get());
    clickRow(0);
    m_torrents->refresh(threeTorrents.mid(0, 1));
    QCoreApplication::processEvents();
    // A single -1 after the reset shows that the second binding added no second connection.
    QCOMPARE(m_wiring->log, QStringList({"selection(0)", "selection(-1)"}));
}

void TestBuiltinClientPage::refreshKeepsTheSelection()
{
    bindModels();
    clickRow(1);
    QList<QStringList> rows = threeTorrents;
    // One cell changes from 42% to 43%, and the row count stays three.
    rows[0][2] = QStringLiteral("43%");
    m_torrents->refresh(rows);

    // The same row stays selected, its buttons are unchanged, and no selection signal is logged
    // beyond the click.
    QCOMPARE(torrentsView()->selectionModel()->selectedRows(),
             QModelIndexList({m_torrents->index(1, 0)}));
    QCOMPARE(torrentButtons(), QStringLiteral("on off on"));
    QCOMPARE(m_wiring->log, QStringList({"selection(1)"}));
}

void TestBuiltinClientPage::percentOfText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("percent"); // -1 for not a percentage

    // Results are clamped to 0 to 100, and a fraction is cut rather than rounded, so 12.5% gives
    // 12; spaces around the number and the sign are allowed.
    QTest::newRow("zero") << "0%" << 0;
    QTest::newRow("almost done") << "99%" << 99;
    QTest::newRow("done") << "100%" << 100;
    QTest::newRow("fraction") << "12.5%" << 12;
    QTest::newRow("over") << "150%" << 100;
    QTest::newRow("under") << "-5%" << 0;
    QTest::newRow("spaces") << " 7 % " << 7;
    // Without a trailing percent sign, or without a number before it, there is no value, shown
    // here as -1.
    QTest::newRow("no sign") << "42" << -1;
    QTest::newRow("sign alone") << "%" << -1;
    QTest::newRow("words") << "done%" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("not a number") << "nan%" << -1;
}

void TestBuiltinClientPage::percentOfText()
{
    QFETCH(QString, text);
    QFETCH(int, percent);
    const std::optional<int> parsed = MvpGui::ProgressBarDelegate::percentOf(text);
    QCOMPARE(parsed.value_or(-1), percent);
}

void TestBuiltinClientPage::progressColumnDrawsABar()
{
    bindModels();
    // The three bars are set to full, half and empty so that their pixels can be compared.
    QList<QStringList> rows = threeTorrents;
    rows[0][2] = QStringLiteral("100%");
    rows[1][2] = QStringLiteral("50%");
    rows[2][2] = QStringLiteral("0%");
    m_torrents->refresh(rows);
    QTableView* view = torrentsView();
    // The progress column is drawn by the progress bar delegate, while the model still holds plain
    // text.
    QVERIFY(qobject_cast<MvpGui::ProgressBarDelegate*>(view->itemDelegateForColumn(2)));
    QCOMPARE(m_torrents->index(1, 2).data().toString(), QStringLiteral("50%"));

    QImage table = view->viewport()->grab().toImage();
    // The lambda reads the image by reference, so after the image is grabbed again it samples the
    // new picture.
    const auto cellPixel = [&](int row, double across) {
        const QRect cell = view->visualRect(m_torrents->index(row, 2));
        // Halfway down, a little above the centre line, where the bar's text does not reach.
        return table.pixel(cell.left() + int(cell.width() * across), cell.center().y() - 6);
    };
    // Near the left end the half-done bar is filled as the finished one, near the right end it
    // is as empty as the one not started; the two ends differ.
    QCOMPARE(cellPixel(1, 0.12), cellPixel(0, 0.12));
    // At 12% across, the half bar matches the full one; at 88% across, it matches the empty one;
    // full and empty differ on the left, so a bar is really drawn.
    QCOMPARE(cellPixel(1, 0.88), cellPixel(2, 0.88));
    QVERIFY(cellPixel(0, 0.12) != cellPixel(2, 0.12));

    // The style sheets' look of progress bars is the look of these bars.
    qApp->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #ff0000; }"));
    // A red chunk from the application style sheet must colour the full bar; the style sheet is
    // cleared right after the grab so that later tests are unaffected.
    table = view->viewport()->grab().toImage();
    qApp->setStyleSheet(QString());
    QCOMPARE(QColor(cellPixel(0, 0.12)), QColor(Qt::red));
    // The empty bar's right end is not painted in the chunk colour.
    QVERIFY(QColor(cellPixel(2, 0.88)) != QColor(Qt::red));
}

// The presenter asks for statistics only while the tables are on the screen: the page says
// when they come and go, with the window and as the wizard turns to it or away.
void TestBuiltinClientPage::tablesShownWithThePageAndTheWindow()
{
    QSignalSpy spy(m_form->viewSignals(), &MvpCore::ClientViewSignals::tablesShownChanged);
    // The form shown by init starts with its tables shown.
    QVERIFY(m_form->tablesShown());
    m_form->hide();
    QVERIFY(!m_form->tablesShown());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->tablesShown());
    // Switching to an external client turns the wizard away from the page.
    Core::ApplicationSettings::GeneralParams general = Core::ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = false;
    // The setting is changed through the singleton before the page is switched.
    Core::ApplicationSettings::instance()->setGeneralParams(general);
    m_form->changePage(MvpCore::IClientView::ChooseClientPage);
    QVERIFY(!m_form->tablesShown());
    // Three changes in order, hidden, shown and turned away, each carrying the new state.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
    QCOMPARE(spy.at(2).at(0).toBool(), false);
}

void TestBuiltinClientPage::screenshot()
{
    bindModels();
    // Seven information rows are filled, though only three are expected to be visible in the
    // picture.
    m_info->refresh({{"Name", threeTorrents[0][0]},
                     {"Size", "628.00 MB"},
                     {"Information", "Debian installer image"},
                     {"Message", ""},
                     {"Downloaded", "263.76 MB"},
                     {"Uploaded", "12.00 MB"},
                     {"Status", "downloading"}});
    clickRow(0);
    // 1258291 bytes per second shows as 1.20 MB/s and 65536 as 64.00 KB/s; the totals come to
    // about 263.76 MB and 12.00 MB.
    m_form->updateStatus(1258291, 65536, Q_INT64_C(276572160), Q_INT64_C(12582912));
    // An empty path means the screenshot was not saved.
    const QString path = TestSupport::saveScreenshot(m_form.get(), "builtinclient");
    QVERIFY(!path.isEmpty());
    qInfo() << "screenshot:" << path;
    // The three torrents, the first selected with its information (as far as the tab shows it),
    // and the figures.
    TestSupport::PictureCheck picture(path, m_form.get());
    // The picture itself, not only the widgets, must show three torrent rows and three information
    // rows.
    QVERIFY2(picture.showsRows(TestSupport::findWidget<QTableView>(m_form.get(), "torrentsTableView"), 3),
             qPrintable(picture.failure()));
    QVERIFY2(picture.showsRows(TestSupport::findWidget<QTableView>(m_form.get(), "informationTableView"), 3),
             qPrintable(picture.failure()));
    for (const char* part : {"dnLabel", "upLabel", "dnsLabel", "upsLabel", "removeButton", "stopButton"})
        QVERIFY2(picture.shows(TestSupport::findWidget<QWidget>(m_form.get(), part)), qPrintable(picture.failure()));
    QCOMPARE(TestSupport::findWidget<QLabel>(m_form.get(), "dnsLabel")->text(), QStringLiteral("1.20 MB/s"));

    // The trackers tab: the one used, and the one that cannot pass the tunnel, with why.
    m_trackers->refresh({{"http://tracker.example.org:6969/announce", "Working"},
                         {"udp://tracker.example.org:1337/announce", "Not used: UDP cannot pass the tunnel"}});
    // The trackers tab is brought forward and given a moment to lay out before its columns are
    // measured.
    widget<QTabWidget>("tabWidget")->setCurrentWidget(widget("trackersTab"));
    auto* trackers = widget<QTableView>("trackersTableView");
    QTest::qWait(50);
    // Both columns whole in the table's width.
    const QFontMetrics metrics(trackers->font());
    // The first column fits the longer address, and the rest of the viewport fits the longer
    // status text.
    QVERIFY(trackers->columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("udp://tracker.example.org:1337/announce")));
    QVERIFY(trackers->viewport()->width() - trackers->columnWidth(0)
            >= metrics.horizontalAdvance(QStringLiteral("Not used: UDP cannot pass the tunnel")));
    // A second screenshot shows the trackers tab with both rows.
    const QString trackersPath = TestSupport::saveScreenshot(m_form.get(), "builtinclient-trackers");
    TestSupport::PictureCheck trackersPicture(trackersPath, m_form.get());
    QVERIFY2(trackersPicture.showsRows(trackers, 2), qPrintable(trackersPicture.failure()));
}

// QTEST_MAIN creates a full application object, which the widgets need.
QTEST_MAIN(TestBuiltinClientPage)
#include "tst_builtinclientpage.moc"
