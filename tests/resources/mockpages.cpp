/*
 * Builds fixed Qt widget trees for the application's windows, pages, close dialog and a controls
 * gallery, each sized to fixed pixel dimensions and given object names that style sheet rules and
 * findChild lookups can reach. Most pages come from page(), which fixes the size and loads a
 * matching qss resource; the anonymous-namespace helpers then place each child at an absolute
 * QRect. Tables get a QStandardItemModel from tableModel() and, for the built-in client page and
 * the gallery, the shared settings in initTable(). mockMainWindow() wraps any page in the title
 * band and an 823x435 stacked area. Every widget is parented, so deleting the returned top-level
 * widget or dialog frees the whole tree.
 */
#include "mockpages.h"

#include "util/graphics/graphics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <tuple>

namespace ResourceTests {

namespace {

// Creates a W owned by parent, sets its object name and absolute geometry, and returns it. Every
// other helper builds on this, so no layout is involved unless the caller adds one; an empty QRect
// (as the title pill's lamp and text get) leaves sizing to a layout added later.
template<class W>
W* place(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// Adds setText on top of place(), so W must offer setText(const QString&), as QLabel and the
// QAbstractButton family do.
template<class W>
W* placeText(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    W* widget = place<W>(parent, name, geometry);
    widget->setText(text);
    return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    return placeText<QLabel>(parent, name, text, geometry);
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    return placeText<QPushButton>(parent, name, text, geometry);
}

// Unlike label() and button(), a group box takes a title rather than text, so it calls place() and
// sets the title itself.
QGroupBox* groupBox(QWidget* parent, const char* name, const QString& title, const QRect& geometry)
{
    QGroupBox* box = place<QGroupBox>(parent, name, geometry);
    box->setTitle(title);
    return box;
}

// Used for separators only: the shadow is always Sunken, and the shape picks a vertical or
// horizontal rule; the rect's narrow side (3 px in every caller) is the rule's thickness.
QFrame* line(QWidget* parent, const char* name, QFrame::Shape shape, const QRect& geometry)
{
    QFrame* frame = place<QFrame>(parent, name, geometry);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// Creates a parentless top-level page, so the caller owns it (mockMainWindow hands it to a stack).
// The sheet name picks the qss resource, e.g. "mainwindow" becomes ":/qss/mainwindow.qss", and is
// passed with the widget to Util::Graphics::setStyleSheet.
QWidget* page(const char* name, const char* sheet, const QSize& size)
{
    auto* widget = new QWidget;
    widget->setObjectName(QLatin1String(name));
    widget->setFixedSize(size);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/%1.qss").arg(QLatin1String(sheet)), widget);
    return widget;
}

// The model is sized up front to rows.size() rows by headers.size() columns, then filled cell by
// cell. A row shorter than the headers leaves its remaining cells without items, and an empty row
// list yields a header-only model with zero rows. The parent owns the model.
QStandardItemModel* tableModel(QObject* parent, const QStringList& headers,
                               const QList<QStringList>& rows)
{
    auto* model = new QStandardItemModel(rows.size(), headers.size(), parent);
    model->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            model->setItem(r, c, new QStandardItem(rows.at(r).at(c)));
    }
    return model;
}

// The table settings every table of the built-in client page gets.
void initTable(QTableView* view)
{
    // Cells are read-only, a click selects a whole row, and at most one row is selected at a time.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without the vertical header, rows show no numbers; the 38 px row height below is also what
    // the progress cells in mockBuiltinClient are padded against.
    view->verticalHeader()->hide();
    view->horizontalHeader()->setDefaultSectionSize(100);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setDefaultSectionSize(38);
}

// Wraps the view in a zero-margin page so it fills the whole tab. The table settings and
// first-column width are applied only when a model is given; with nullptr (as in the gallery's
// empty tabs) the view stays bare and firstColumn is ignored.
QTableView* tabTable(QTabWidget* tabs, const char* tab, const char* name, const QString& title,
                     QStandardItemModel* model, int firstColumn)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(tab));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QTableView(page);
    view->setObjectName(QLatin1String(name));
    layout->addWidget(view);
    tabs->addTab(page, title);
    if (model) {
        view->setModel(model);
        initTable(view);
        // Set after initTable so this width overrides the 100 px default for column 0 only.
        view->setColumnWidth(0, firstColumn);
    }
    return view;
}

// Defaults give an unchecked, enabled button. Radio buttons created here keep Qt's
// auto-exclusivity, so checking one clears any other checked radio sibling under the same parent
// that is not in a QButtonGroup.
QRadioButton* radio(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                    bool checked = false, bool enabled = true)
{
    auto* button = placeText<QRadioButton>(parent, name, text, geometry);
    button->setChecked(checked);
    button->setEnabled(enabled);
    return button;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                 bool checked = false, bool enabled = true)
{
    auto* box = placeText<QCheckBox>(parent, name, text, geometry);
    box->setChecked(checked);
    box->setEnabled(enabled);
    return box;
}

// Lays out the 64 px band at the top of the main window: four tab selectors, the encryption level
// combo box and a status pill whose text and "phase" property follow connected.
QWidget* titleBand(QWidget* window, bool connected)
{
    auto* band = place<QWidget>(window, "titleWidget", QRect(0, 0, 823, 64));
    // Selectors start at x = 150 and step by their 88 px width: 150, 238, 326, 414, so the last
    // ends at 502, left of the combo box at 536.
    int x = 150;
    for (const char* name : {"connectionButton", "clientButton", "statisticsButton", "helpButton"}) {
        QPushButton* selector = button(band, name, QString(), QRect(x, 0, 88, 64));
        selector->setCheckable(true);
        // Auto-exclusive checkable buttons under one parent behave like one exclusive group, so
        // checking clientButton below leaves it the only checked selector.
        selector->setAutoExclusive(true);
        selector->setCursor(Qt::PointingHandCursor);
        x += 88;
    }
    // findChild relies on the object name set in the loop; it returns a non-null pointer because
    // that name is in the list above.
    band->findChild<QPushButton*>(QStringLiteral("clientButton"))->setChecked(true);
    label(band, "label_3", QStringLiteral("Encryption level"), QRect(536, 8, 110, 16));
    auto* level = place<QComboBox>(band, "comboBox", QRect(536, 26, 110, 28));
    level->addItems({QStringLiteral("Standard"), QStringLiteral("High")});
    // Index 1 is the second item added, so the box shows the second of the two levels.
    level->setCurrentIndex(1);
    // The connection's state, as the window's pill shows it: a lamp and the state's text.
    auto* pill = place<QWidget>(band, "statusPill", QRect(671, 18, 132, 28));
    // A plain QWidget paints a style sheet background only with this attribute, so without it the
    // pill would draw no fill.
    pill->setAttribute(Qt::WA_StyledBackground);
    // The dynamic property lets style sheet property selectors pick different colours for the two
    // states.
    pill->setProperty("phase", connected ? QStringLiteral("protected") : QStringLiteral("unprotected"));
    auto* pillLayout = new QHBoxLayout(pill);
    pillLayout->setContentsMargins(12, 0, 12, 0);
    pillLayout->setSpacing(8);
    auto* lamp = place<QLabel>(pill, "statusLamp", QRect());
    // The fixed 8x8 size keeps the lamp square inside the layout, which would otherwise size the
    // label from its empty contents.
    lamp->setFixedSize(8, 8);
    QLabel* text = label(pill, "statusText", connected ? QStringLiteral("Protected") : QStringLiteral("Not protected"),
                         QRect());
    // Equal stretches on both sides keep the lamp and text centred as a pair inside the 132 px
    // pill.
    pillLayout->addStretch();
    pillLayout->addWidget(lamp, 0, Qt::AlignVCenter);
    pillLayout->addWidget(text, 0, Qt::AlignVCenter);
    pillLayout->addStretch();
    return band;
}

// The top of the help and the general settings pages: glyph, version, last check, button.
void versionHeader(QWidget* form, const char* versionName, const QString& version, const QString& lastCheck)
{
    // Only a placeholder widget is created for the glyph; its look, if any, comes from the page's
    // style sheet.
    place<QWidget>(form, "infoGlyph", QRect(32, 22, 32, 32));
    // The object name is a parameter because the two pages name their version label differently.
    label(form, versionName, version, QRect(80, 20, 420, 22));
    label(form, "lastUpdateLabel", lastCheck, QRect(80, 42, 420, 18));
    button(form, "checkUpdatesButton", QStringLiteral("Check for updates"), QRect(640, 22, 160, 34));
}

} // namespace

// Title band on top, content below: the band takes y 0-64 and the main area the remaining 499 - 64
// = 435 px, which is the height most pages are built with.
QWidget* mockMainWindow(QWidget* content, bool connected)
{
    QWidget* window = page("MainWindow", "mainwindow", QSize(823, 499));
    window->setWindowTitle(QStringLiteral("Corvalis"));
    titleBand(window, connected);
    auto* area = place<QWidget>(window, "mainAreaWidget", QRect(0, 64, 823, 435));
    auto* stack = place<QStackedWidget>(area, "inlayStackedWidget", QRect(0, 0, 823, 435));
    // addWidget reparents content into the stack, so the window now owns it; setCurrentWidget
    // makes it the visible page.
    stack->addWidget(content);
    stack->setCurrentWidget(content);
    return window;
}

QWidget* mockLoginWindow()
{
    // Shares the main window's size, object name and style sheet, but without the title band: the
    // login widget covers the whole 823x499 area.
    QWidget* window = page("MainWindow", "mainwindow", QSize(823, 499));
    window->setWindowTitle(QStringLiteral("Corvalis"));
    auto* login = place<QWidget>(window, "loginWidget", QRect(0, 0, 823, 499));
    place<QLabel>(login, "bgLoginImage", QRect(0, 0, 360, 499));
    place<QLabel>(login, "waitLabel_2", QRect(412, 36, 372, 428));
    // All form rows share one column: x = 452, width 292, ending at 744, which keeps a 40 px
    // margin inside the 412..784 panel placed just above.
    const int x = 452, w = 292;
    label(login, "label", QStringLiteral("Corvalis login"), QRect(x, 84, w, 18));
    place<QLineEdit>(login, "username", QRect(x, 106, w, 34))->setText(QStringLiteral("demo"));
    label(login, "label_2", QStringLiteral("Password"), QRect(x, 154, w, 18));
    auto* password = place<QLineEdit>(login, "password", QRect(x, 176, w, 34));
    // Password echo mode shows the preset text as mask characters.
    password->setEchoMode(QLineEdit::Password);
    password->setText(QStringLiteral("secret"));
    button(login, "pushButton", QStringLiteral("Login"), QRect(x, 228, w, 38));
    auto* forgot = button(login, "forgotButton", QStringLiteral("Forgot your password?"), QRect(x, 276, w, 22));
    forgot->setFlat(true);
    // A flat, underlined button reads as a link; siteButton below is flat but not underlined.
    Util::Graphics::setWidgetUnderlined(forgot, true);
    label(login, "waitLabel", QStringLiteral("Waiting for server..."), QRect(x, 304, w, 18));
    label(login, "label_4", QStringLiteral("Don't have a Corvalis account yet?"), QRect(x, 346, w, 18));
    button(login, "regButton", QStringLiteral("Create a new account"), QRect(x, 368, w, 34));
    auto* site = button(login, "siteButton", QStringLiteral("https://127.0.0.1:8443"), QRect(x, 416, w, 20));
    site->setFlat(true);
    return window;
}

// withTorrents chooses between a filled page (three rows, first row selected, Start disabled) and
// an empty one (no rows, Remove, Start and Stop disabled, all totals shown as "0 B").
QWidget* mockBuiltinClient(bool withTorrents)
{
    // 823x421, not 823x435 like the other pages.
    QWidget* client = page("clientPage", "builtinclient", QSize(823, 421));
    // Toolbar buttons have no text, so their face comes from the client style sheet; each x is the
    // previous x plus its width: 20+70 = 90, 90+154 = 244, 244+90 = 334, 334+72 = 406.
    button(client, "openButton", QString(), QRect(20, 10, 70, 34));
    button(client, "magnetUriButton", QString(), QRect(90, 10, 154, 34));
    QPushButton* remove = button(client, "removeButton", QString(), QRect(244, 10, 90, 34));
    QPushButton* start = button(client, "startButton", QString(), QRect(334, 10, 72, 34));
    QPushButton* stop = button(client, "stopButton", QString(), QRect(406, 10, 72, 34));
    QLabel* hint = label(client, "label_2", QStringLiteral("If you want to link another client"),
                         QRect(480, 10, 141, 31));
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hint->setWordWrap(true);
    QPushButton* external = button(client, "externalClientButton",
                                   QStringLiteral("Use external torrent client"), QRect(629, 10, 181, 34));
    external->setToolTip(QStringLiteral("Click this button for linking uTorrent, Vuze or BitTorrent with Corvalis."));

    // A vertical splitter stacks the torrents table above the detail tabs; children created with
    // the splitter as parent are added to it in creation order.
    auto* splitter = place<QSplitter>(client, "splitter", QRect(20, 50, 791, 330));
    splitter->setOrientation(Qt::Vertical);
    auto* torrents = new QTableView(splitter);
    torrents->setObjectName(QStringLiteral("torrentsTableView"));
    torrents->setAlternatingRowColors(true);
    auto* tabs = new QTabWidget(splitter);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    // Keeps the tabs at least 100 px tall however the splitter is dragged.
    tabs->setMinimumHeight(100);

    QList<QStringList> rows;
    if (withTorrents) {
        // The Progress column is left empty in the model because a progress bar widget is laid
        // over it below.
        rows = {{"debian-12.5.0-amd64-netinst.iso", "628.00 MB", "", "1.84 MB/s", "96.00 KB/s", "1", "23"},
                {"demo-content-64MiB.bin", "64.00 MB", "", "0 B/s", "412.50 KB/s", "1", "4"},
                {"Big Buck Bunny (1080p).mkv", "885.64 MB", "", "0 B/s", "0 B/s", "2", "0"}};
    }
    QStandardItemModel* torrentModel = tableModel(client, {"Name", "Size", "Progress", "Down Speed",
                                                           "Up Speed", "Trackers", "Peers"}, rows);
    torrents->setModel(torrentModel);
    initTable(torrents);
    // Sum is 770 px inside the 791 px splitter; the last column still stretches to fill the rest
    // because initTable turns on setStretchLastSection.
    const int widths[] = {330, 70, 70, 90, 90, 70, 50};
    for (int c = 0; c < 7; ++c)
        torrents->setColumnWidth(c, widths[c]);
    // One value per row of the filled table; the loop below runs over rows.size(), which is 3 or
    // 0, so these three entries cover every case.
    const int progress[] = {46, 100, 12};
    for (int r = 0; r < rows.size(); ++r) {
        // The form draws this column with a delegate; a bar shows the same look here.
        auto* bar = new QProgressBar;
        bar->setValue(progress[r]);
        // %p% shows the percentage, e.g. 46%, while the second row shows a fixed word in place of
        // its number.
        bar->setFormat(r == 1 ? QStringLiteral("Seeding") : QStringLiteral("%p%"));
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        // With 38 px rows, 11 px top and bottom margins leave the bar about 38 - 22 = 16 px, the
        // same height as the gallery's bars.
        layout->setContentsMargins(4, 11, 4, 11);
        layout->addWidget(bar);
        // The view takes ownership of the cell widget and keeps it over column 2 of row r.
        torrents->setIndexWidget(torrentModel->index(r, 2), cell);
    }

    // The Information tab is filled only when there are torrents; the Files, Peers and Trackers
    // tabs always get header-only models.
    QStandardItemModel* info = withTorrents
        ? tableModel(client, {"Name", "Value"},
                     {{"Save path", "/home/demo/Corvalis"}, {"Total size", "628.00 MB"},
                      {"Downloaded", "288.88 MB"}, {"Pieces", "2512 x 256.00 KB"},
                      {"Info hash", "1f0e9c6d2a8b4f7e3c5d6a9b0e1f2a3b4c5d6e7f"}})
        : tableModel(client, {"Name", "Value"}, {});
    tabTable(tabs, "infoTab", "informationTableView", QStringLiteral("Information"), info, 150);
    tabTable(tabs, "filesTab", "filesTableView", QStringLiteral("Files"),
             tableModel(client, {"Name", "Size", "Progress"}, {}), 450);
    tabTable(tabs, "peersTab", "peersTableView", QStringLiteral("Peers"),
             tableModel(client, {"Address", "Client", "Down Speed", "Up Speed"}, {}), 150);
    tabTable(tabs, "trackersTab", "trackersTableView", QStringLiteral("Trackers"),
             tableModel(client, {"URL", "Status"}, {}), 150);
    tabs->setCurrentIndex(0);
    // Initial split of the 330 px splitter: 186 px for the torrent list, 136 px for the tabs.
    splitter->setSizes({186, 136});

    if (withTorrents) {
        // Selecting row 0 and disabling Start makes the toolbar match a selected torrent that is
        // already running.
        torrents->selectRow(0);  // a running torrent
        start->setEnabled(false);
    } else {
        for (QPushButton* b : {remove, start, stop})
            b->setEnabled(false);
    }

    // One entry per status-bar group: a placeholder icon, a caption label and a value label, each
    // with its own object name and rect.
    struct Status { const char* icon; QRect iconRect; const char* caption; const char* captionText;
                    QRect captionRect; const char* value; QRect valueRect; const char* text; };
    const Status status[] = {
        {"dnIcon", {20, 399, 12, 13}, "label", "Downloaded:", {40, 394, 81, 20}, "dnLabel", {120, 394, 71, 20}, "288.88 MB"},
        {"upIcon", {230, 399, 12, 13}, "label_3", "Uploaded:", {250, 394, 71, 20}, "upLabel", {315, 394, 71, 20}, "41.25 MB"},
        {"dnsIcon", {420, 399, 9, 13}, "label_5", "Download speed:", {437, 394, 101, 20}, "dnsLabel", {535, 394, 71, 20}, "1.84 MB/s"},
        {"upsIcon", {634, 399, 9, 13}, "label_7", "Upload speed:", {650, 394, 101, 20}, "upsLabel", {735, 394, 81, 20}, "508.50 KB/s"},
    };
    for (const Status& s : status) {
        place<QWidget>(client, s.icon, s.iconRect);
        label(client, s.caption, QLatin1String(s.captionText), s.captionRect);
        // Without torrents every value label reads "0 B" instead of its entry's text.
        label(client, s.value, withTorrents ? QLatin1String(s.text) : QStringLiteral("0 B"), s.valueRect);
    }
    // The three rules sit between the four groups, at x 205, 410 and 616.
    line(client, "line", QFrame::VLine, QRect(205, 390, 3, 32));
    line(client, "line_2", QFrame::VLine, QRect(410, 390, 3, 32));
    line(client, "line_3", QFrame::VLine, QRect(616, 390, 3, 32));
    return client;
}

// The server section shows automatic selection chosen, so the server combo box, the ask-at-startup
// check box and the server table are all disabled.
QWidget* mockConnectionForm()
{
    QWidget* form = page("connectionPage", "connectionform", QSize(823, 435));
    form->setWindowTitle(QStringLiteral("Connection Settings"));
    auto* servers = groupBox(form, "groupBox", QStringLiteral("Server configuration"),
                                         QRect(16, 4, 530, 390));
    radio(servers, "autoServerRadioButton",
          QStringLiteral("Automatic selection of a server with optimal speed"), QRect(14, 42, 350, 24), true);
    label(servers, "label_3", QStringLiteral("(recommended)"), QRect(370, 42, 120, 24));
    radio(servers, "manualServerRadioButton", QStringLiteral("Manual selection"), QRect(14, 72, 160, 24));
    place<QComboBox>(servers, "serversComboBox", QRect(180, 70, 200, 28))->setEnabled(false);
    check(servers, "askServerCheckButton", QStringLiteral("Ask at startup"), QRect(14, 104, 200, 24), false, false);
    // This table is set up inline rather than with initTable: rows are 27 px, no last-section
    // stretch, and fixed column widths of 405 + 89 = 494 px inside the 500 px view.
    auto* table = place<QTableView>(servers, "serverTableView", QRect(14, 138, 500, 236));
    // The model is owned by the form, not by the table.
    table->setModel(tableModel(form, {"Server", "Latency"},
                               {{"Amsterdam 1", "15 ms"}, {"Frankfurt 2", "40 ms"},
                                {"Stockholm 1", "90 ms"}, {"Zurich 3", "inaccessible"}}));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(27);
    table->setColumnWidth(0, 405);
    table->setColumnWidth(1, 89);
    // A fixed header height keeps the header at 30 px whatever the style would pick.
    table->horizontalHeader()->setFixedHeight(30);
    // Row 0 is selected before the table is disabled, so the disabled look still shows a
    // selection.
    table->selectRow(0);
    table->setEnabled(false);

    auto* client = groupBox(form, "groupBox_2", QStringLiteral("Torrent client"),
                                        QRect(562, 4, 245, 262));
    QLabel* text = label(client, "label", QStringLiteral("Please select a torrent client. Corvalis will be "
                                                        "linked to it and you will be able to download "
                                                        "anonymously and securely."),
                         QRect(14, 38, 217, 76));
    text->setWordWrap(true);
    // These four radios share the client group box, so they form their own exclusive set apart
    // from the server radios; only the first and the third are enabled.
    radio(client, "builtinClientButton", QStringLiteral("Built-in torrent client"), QRect(14, 120, 170, 24), true);
    label(client, "label_2", QStringLiteral("(recommended)"), QRect(38, 142, 120, 18));
    radio(client, "uTorrentButton", QStringLiteral("uTorrent"), QRect(14, 166, 200, 24), false, false);
    radio(client, "vuzeButton", QStringLiteral("Vuze"), QRect(14, 194, 200, 24), false, true);
    radio(client, "bitTorrentButton", QStringLiteral("BitTorrent"), QRect(14, 222, 200, 24), false, false);

    check(form, "notificationsCheckBox", QStringLiteral("Show notifications and messages"), QRect(566, 286, 240, 24), true);
    check(form, "launchCheckBox", QStringLiteral("Launch at operating system startup"), QRect(566, 316, 240, 24), false);
    button(form, "cancelButton", QStringLiteral("Cancel"), QRect(601, 388, 100, 34));
    button(form, "applyButton", QStringLiteral("Apply"), QRect(707, 388, 100, 34));
    return form;
}

// A single group box of four client radios with the first checked and the second and fourth
// disabled, plus a Continue button.
QWidget* mockWizardPage1()
{
    QWidget* form = page("page1", "wizardpage1", QSize(823, 435));
    auto* box = groupBox(
        form, "groupBox", QStringLiteral("Please link a torrent client to Corvalis to start your secure downloads"),
        QRect(40, 24, 743, 220));
    radio(box, "qvClientButton", QStringLiteral("Built-in torrent client"), QRect(20, 50, 200, 30), true);
    label(box, "label", QStringLiteral(" (recommended)"), QRect(220, 50, 140, 30));
    radio(box, "uTorrentButton", QStringLiteral("uTorrent"), QRect(20, 90, 200, 30), false, false);
    radio(box, "vuzeButton", QStringLiteral("Vuze"), QRect(20, 130, 200, 30), false, true);
    radio(box, "bitTorrentButton", QStringLiteral("BitTorrent"), QRect(20, 170, 200, 30), false, false);
    button(form, "nextButton", QStringLiteral("Continue"), QRect(663, 370, 120, 38));
    return form;
}

// linked chooses which of the two button pages the stack shows and whether the launch button is
// visible.
QWidget* mockWizardPage3(bool linked)
{
    QWidget* form = page("page3", "wizardpage3", QSize(823, 435));
    for (const char* logo : {"utorrent", "vuze", "bittorrent", "bitcomet"})
        place<QWidget>(form, logo, QRect(291, 30, 240, 80))->setVisible(qstrcmp(logo, "vuze") == 0);
    QLabel* client = label(form, "clientLabel",
                           QStringLiteral("<font size=4>Corvalis is now suscessfully configured for anonymous"
                                          "<br>and secure downloading with <b>Vuze</b></font>"),
                           QRect(60, 130, 703, 56));
    client->setAlignment(Qt::AlignCenter);
    // The stack holds two alternative button sets at the same spot; only its current page is
    // shown.
    auto* buttons = place<QStackedWidget>(form, "wizardButtons", QRect(161, 210, 500, 110));
    auto* atPage3 = new QWidget;
    atPage3->setObjectName(QStringLiteral("atpage3"));
    QLabel* hint = label(atPage3, "hintLabel4",
                         QStringLiteral("Corvalis will restart itself and securely configured torrent client"),
                         QRect(0, 0, 500, 24));
    hint->setAlignment(Qt::AlignCenter);
    button(atPage3, "finishButton", QStringLiteral("Finish and restart Corvalis"), QRect(135, 34, 230, 40));
    auto* atPage4 = new QWidget;
    atPage4->setObjectName(QStringLiteral("atpage4"));
    button(atPage4, "configureAgainButton", QStringLiteral("Unlink torrent client"), QRect(150, 50, 200, 36));
    QLabel* restore = label(atPage4, "restoreLabel",
                            QStringLiteral("This will restore your previous configuration for Vuze"), QRect(0, 88, 500, 20));
    restore->setAlignment(Qt::AlignCenter);
    buttons->addWidget(atPage3);
    buttons->addWidget(atPage4);
    // Not linked shows the Finish button page; linked shows the unlink page.
    buttons->setCurrentWidget(linked ? atPage4 : atPage3);
    // This button lies inside the stack's area (x 261..561 within 161..661) at y 210..250, where
    // the Finish page's hint label would be; it is shown only when linked, when the unlink page is
    // current and its content starts lower, at y 260.
    button(form, "launchClientButton", QStringLiteral("Launch this torrent client securely"),
           QRect(261, 210, 300, 40))->setVisible(linked);
    return form;
}

// Version header, two link-style buttons, a rule, and a question box prefilled with text above a
// send button.
QWidget* mockHelpForm()
{
    QWidget* form = page("helpPage", "helpform", QSize(823, 435));
    form->setWindowTitle(QStringLiteral("Help And About"));
    versionHeader(form, "versionLabel", QStringLiteral("<b>Current version of Corvalis is 3.1.0</b>"),
                  QStringLiteral("(checked on 05.03.2025)"));
    // Structured bindings unpack each tuple into the button's object name, its text and its y: 72
    // and 96, 24 px apart.
    for (const auto& [name, text, y] : {std::tuple{"faqButton", "Read our FAQ and get most common answers", 72},
                                        std::tuple{"supportPageButton", "Visit support page", 96}}) {
        QPushButton* link = button(form, name, QLatin1String(text), QRect(80, y, 400, 20));
        link->setFlat(true);
        Util::Graphics::setWidgetUnderlined(link, true);
    }
    line(form, "line", QFrame::HLine, QRect(32, 134, 768, 3));
    place<QWidget>(form, "convGlyph", QRect(32, 154, 32, 32));
    QLabel* description = label(form, "sendDataDescriptionLabel",
                                QStringLiteral("You can send us your question about the service right now. "
                                               "Please write it in the field below."),
                                QRect(80, 150, 720, 40));
    description->setWordWrap(true);
    place<QPlainTextEdit>(form, "questionText", QRect(80, 194, 720, 168))
        ->setPlainText(QStringLiteral("Hello, my download stays at 0 B/s after connecting to Frankfurt 2."));
    button(form, "sendDataButton", QStringLiteral("Send support data"), QRect(640, 376, 160, 36));
    return form;
}

// Version header, three update-policy radios, then two panels for startup and tray notifications,
// each with a radio pair and a check box.
QWidget* mockGeneralSettingsForm()
{
    QWidget* form = page("generalSettingsPage", "generalsettingsform", QSize(823, 435));
    form->setWindowTitle(QStringLiteral("General Settings"));
    versionHeader(form, "currentVersionLabel", QStringLiteral("Current version of Corvalis is <b>3.1.0</b>"),
                  QStringLiteral("Date of last version check not known."));
    line(form, "line", QFrame::HLine, QRect(32, 76, 768, 3));
    label(form, "autoUpdateCaptionLabel", QStringLiteral("<b>Update Settings</b>"), QRect(32, 92, 300, 22));
    radio(form, "autoUpdateRadioButton", QStringLiteral("Automatic (Recommended)"), QRect(40, 122, 300, 24), true);
    radio(form, "askUpdateRadioButton", QStringLiteral("Ask for update"), QRect(40, 150, 300, 24));
    radio(form, "disableUpdateRadioButton", QStringLiteral("Disable updates (Not recommended)"), QRect(40, 178, 300, 24));
    line(form, "line_2", QFrame::HLine, QRect(32, 214, 768, 3));
    place<QWidget>(form, "corner", QRect(32, 230, 376, 180));
    label(form, "startupCaptionLabel", QStringLiteral("<b>Launch at Startup</b>"), QRect(48, 244, 300, 22));
    // Each pair is put into its own QButtonGroup owned by the form; all of these radios share the
    // form as parent.
    auto* startup = new QButtonGroup(form);
    startup->addButton(radio(form, "enableStartupRadioButton", QStringLiteral("Enable"), QRect(56, 274, 200, 24), true));
    startup->addButton(radio(form, "disableStartupRadioButton", QStringLiteral("Disable"), QRect(56, 302, 200, 24)));
    check(form, "silentStartCheckBox", QStringLiteral("Launch in silent mode (No splash screen)"), QRect(56, 338, 330, 24), true);
    place<QWidget>(form, "corner2", QRect(424, 230, 376, 180));
    label(form, "trayCaptionLabel", QStringLiteral("<b>Tray Notifications</b>"), QRect(440, 244, 300, 22));
    auto* tray = new QButtonGroup(form);
    tray->addButton(radio(form, "enableNotificationsRadioButton", QStringLiteral("Enable"), QRect(448, 274, 200, 24)));
    tray->addButton(radio(form, "disableNotificationsRadioButton", QStringLiteral("Disable"), QRect(448, 302, 200, 24), true));
    check(form, "showErrorsCheckBox", QStringLiteral("Show connection error messages"), QRect(448, 338, 330, 24), true, false);
    // The vertical rule between the two panels is created but hidden.
    line(form, "line_3", QFrame::VLine, QRect(415, 240, 3, 160))->hide();
    return form;
}

// A profile box and a subscription table drawn from labels: one header row and two data rows
// sharing five column x positions.
QWidget* mockStatisticsForm()
{
    QWidget* form = page("statisticsPage", "statisticsform", QSize(823, 435));
    form->setWindowTitle(QStringLiteral("My account"));
    auto* profile = groupBox(form, "groupBox", QStringLiteral("Your profile"), QRect(16, 4, 791, 130));
    label(profile, "label", QStringLiteral("You logged in as <b> demo </b>"), QRect(16, 40, 400, 24));
    button(profile, "visitButton", QStringLiteral("View my profile on the website"), QRect(16, 78, 240, 34));
    button(profile, "unlinkButton", QStringLiteral("Logout"), QRect(268, 78, 100, 34));
    label(profile, "waitLabel", QStringLiteral("Waiting for server..."), QRect(384, 84, 200, 22));

    auto* subscriptions = groupBox(form, "groupBox_2", QStringLiteral("Subscription status"),
                                               QRect(16, 148, 791, 270));
    place<QWidget>(subscriptions, "statusTitleBg", QRect(12, 44, 767, 30));
    // Column left edges; header and data labels in column i all start at columns[i].
    const int columns[] = {24, 220, 360, 500, 640};
    const char* titles[] = {"SERVICE", "STATUS", "END DATE", "NEXT PAYMENT", "START DATE"};
    const char* names[] = {"label_2", "label_3", "label_4", "label_5", "label_6"};
    for (int i = 0; i < 5; ++i)
        label(subscriptions, names[i], QLatin1String(titles[i]), QRect(columns[i], 44, 130, 30));
    struct Row { const char* title; const char* name; const char* status; const char* end;
                 const char* next; const char* start; const char* text; const char* statusText;
                 const char* endText; const char* nextText; const char* startText; int y; };
    // Data rows sit at y 84 and 120, below the header row at 44..74; the status texts use
    // rich-text font tags for their colour.
    const Row rows[] = {
        {"Privacy tunnel", "baSubscription", "status1", "endDate1", "nextDate1", "startDate1",
         "", "<font color=#33cc00>Active</font>", "-", "28 Jun 2025", "28 Jun 2024", 84},
        {"VPN", "vpnSubscription", "status2", "endDate2", "nextDate2", "startDate2",
         "", "<font color=#FF0000>Inactive</font>", "-", "-", "-", 120},
    };
    for (const Row& row : rows) {
        // The service name label is 190 px wide, the other four cells 130 px.
        label(subscriptions, row.name, QLatin1String(row.title), QRect(columns[0], row.y, 190, 26));
        label(subscriptions, row.status, QLatin1String(row.statusText), QRect(columns[1], row.y, 130, 26));
        label(subscriptions, row.end, QLatin1String(row.endText), QRect(columns[2], row.y, 130, 26));
        label(subscriptions, row.next, QLatin1String(row.nextText), QRect(columns[3], row.y, 130, 26));
        label(subscriptions, row.start, QLatin1String(row.startText), QRect(columns[4], row.y, 130, 26));
    }
    line(subscriptions, "line", QFrame::HLine, QRect(12, 160, 767, 3));
    QPushButton* details = button(subscriptions, "detailsButton", QStringLiteral("Detailed information"),
                                  QRect(24, 176, 200, 22));
    details->setFlat(true);
    return form;
}

// Unlike the pages, the dialog is built with layouts rather than fixed rects: a question panel, a
// sunken rule and a button panel stacked with no spacing or margins.
QDialog* mockCloseDialog()
{
    // No parent, so the caller owns the dialog; the Tool flag plus title and close hints give a
    // small tool window with only a close button.
    auto* dialog = new QDialog(nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(QStringLiteral("CloseDialog"));
    dialog->setWindowTitle(QStringLiteral("Corvalis"));
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/closedialog.qss"), dialog);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* question = new QWidget;
    question->setObjectName(QStringLiteral("questionPanel"));
    auto* questionLayout = new QHBoxLayout(question);
    questionLayout->setContentsMargins(20, 20, 24, 20);
    questionLayout->setSpacing(14);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("iconLabel"));
    // The icon is taken from the dialog's own style, so it matches the platform's question icon,
    // rendered at 32x32.
    icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    questionLayout->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("Do you really want to exit Corvalis?"));
    text->setObjectName(QStringLiteral("questionLabel"));
    // Stretch factor 1 lets the question text take any spare width beside the icon.
    questionLayout->addWidget(text, 1);
    layout->addWidget(question);

    auto* separator = new QFrame;
    separator->setObjectName(QStringLiteral("line"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);

    auto* buttons = new QWidget;
    buttons->setObjectName(QStringLiteral("buttonPanel"));
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(20, 12, 20, 12);
    auto* always = new QCheckBox(QStringLiteral("Always perform this check"));
    always->setObjectName(QStringLiteral("alwaysAskCheckBox"));
    always->setChecked(true);
    buttonLayout->addWidget(always);
    // The stretch pushes Yes and No to the right edge, away from the check box.
    buttonLayout->addStretch();
    auto* yes = new QPushButton(QStringLiteral("Yes"));
    yes->setObjectName(QStringLiteral("yesButton"));
    auto* no = new QPushButton(QStringLiteral("No"));
    no->setObjectName(QStringLiteral("noButton"));
    buttonLayout->addWidget(yes);
    buttonLayout->addWidget(no);
    layout->addWidget(buttons);
    // Must come last: sizeHint depends on every widget added above, and fixing the size to it
    // stops the dialog from being resized.
    dialog->setFixedSize(dialog->sizeHint());
    return dialog;
}

// Lays out one instance of each control state on a page-sized canvas, four rows from top to
// bottom; no style sheet is loaded here, only a window background colour.
QWidget* controlsGallery()
{
    auto* gallery = new QWidget;
    gallery->setObjectName(QStringLiteral("gallery"));
    gallery->setFixedSize(823, 435);
    // Without autoFillBackground the palette's Window colour set below would not be painted.
    gallery->setAutoFillBackground(true);
    QPalette background = gallery->palette();
    background.setColor(QPalette::Window, QColor(0xf3, 0xf5, 0xf7));
    gallery->setPalette(background);

    // Row 1: text buttons in their states: quiet, the main action, a danger button, a link.
    // ("hoverButton" is the one the test puts the pointer on.)
    struct ButtonState { const char* name; const char* text; bool enabled; };
    // Object names repeat, so findChild on "cancelButton" or "applyButton" returns only one of the
    // two; "hoverButton" is unique.
    const ButtonState buttons[] = {
        {"cancelButton", "Cancel", true}, {"hoverButton", "Pointer", true},
        {"cancelButton", "Disabled", false}, {"applyButton", "Apply", true},
        {"applyButton", "Disabled", false}, {"unlinkButton", "Logout", true},
    };
    // Buttons step by 110 px from x = 16: 16, 126, 236, 346, 456, 566, so the sixth ends at 666.
    int x = 16;
    for (const ButtonState& state : buttons) {
        QPushButton* b = button(gallery, state.name, QLatin1String(state.text), QRect(x, 16, 100, 34));
        b->setEnabled(state.enabled);
        x += 110;
    }
    QPushButton* link = button(gallery, "faqButton", QStringLiteral("A link to a web page"), QRect(16, 60, 200, 20));
    link->setFlat(true);
    Util::Graphics::setWidgetUnderlined(link, true);

    // Row 2: check boxes and radio buttons: clear, checked, under the pointer, disabled.
    static const char* const texts[] = {"Clear", "Checked", "Pointer", "Disabled", "Disabled, on"};
    // kind 0 makes check boxes on y = 96, kind 1 radio buttons on y = 126; state picks the column
    // x = 16 + state * 160, i.e. 16, 176, 336, 496, 656.
    for (int kind = 0; kind < 2; ++kind) {
        for (int state = 0; state < 5; ++state) {
            QAbstractButton* b = kind == 0 ? static_cast<QAbstractButton*>(new QCheckBox(gallery))
                                           : static_cast<QAbstractButton*>(new QRadioButton(gallery));
            b->setGeometry(16 + state * 160, 96 + kind * 30, 150, 24);
            b->setText(QLatin1String(texts[state]));
            // Needed for the radio row: with auto-exclusivity on, checking state 4 would clear
            // state 1, which is also checked.
            b->setAutoExclusive(false);
            b->setChecked(state == 1 || state == 4);
            // Marks the state 2 button as under the mouse so its hover look is drawn without a
            // real pointer.
            b->setAttribute(Qt::WA_UnderMouse, state == 2);
            // States 0-2 are enabled and 3-4 disabled, so state 4 is the disabled-and-checked
            // case.
            b->setEnabled(state < 3);
        }
    }

    // Row 3: fields.
    place<QLineEdit>(gallery, "field", QRect(16, 166, 180, 32))->setPlaceholderText(QStringLiteral("Account name"));
    // All three fields share one object name, differing only in text, placeholder and enabled
    // state.
    auto* filled = place<QLineEdit>(gallery, "field", QRect(206, 166, 180, 32));
    filled->setText(QStringLiteral("demo@example.org"));
    auto* disabled = place<QLineEdit>(gallery, "field", QRect(396, 166, 180, 32));
    disabled->setText(QStringLiteral("Disabled"));
    disabled->setEnabled(false);
    auto* combo = place<QComboBox>(gallery, "combo", QRect(586, 166, 150, 32));
    combo->addItems({QStringLiteral("High"), QStringLiteral("Standard")});

    // Row 4: progress bars, tabs with a table, a group box.
    int y = 216;
    // Empty, partial and full bars stacked 24 px apart at y 216, 240 and 264, ending above the
    // text editor at 292.
    for (int value : {0, 46, 100}) {
        auto* bar = place<QProgressBar>(gallery, "bar", QRect(16, y, 240, 16));
        bar->setValue(value);
        y += 24;
    }
    auto* tabs = place<QTabWidget>(gallery, "tabs", QRect(276, 212, 300, 206));
    tabTable(tabs, "t1", "table", QStringLiteral("Information"),
             tableModel(gallery, {"Name", "Value"}, {{"Status", "Downloading"}, {"Peers", "23"}, {"Ratio", "0.14"}}), 110);
    // With no model these two tabs hold bare table views, which tabTable leaves without
    // initTable's settings.
    tabTable(tabs, "t2", "table2", QStringLiteral("Files"), nullptr, 0);
    tabTable(tabs, "t3", "table3", QStringLiteral("Peers"), nullptr, 0);
    // Finds the first tab's view by its unique object name and selects its second row.
    tabs->findChild<QTableView*>(QStringLiteral("table"))->selectRow(1);
    auto* box = groupBox(gallery, "group", QStringLiteral("A group box"), QRect(592, 212, 215, 206));
    // These radios are children of the group box, not of the gallery, so they stay exclusive only
    // with each other.
    radio(box, "r1", QStringLiteral("First choice"), QRect(14, 42, 180, 24), true);
    radio(box, "r2", QStringLiteral("Second choice"), QRect(14, 70, 180, 24));
    check(box, "c1", QStringLiteral("An option"), QRect(14, 98, 180, 24), true);
    auto* text = place<QPlainTextEdit>(gallery, "text", QRect(16, 292, 240, 126));
    text->setPlainText(QStringLiteral("A text editor, as on the help page."));
    return gallery;
}

} // namespace ResourceTests
