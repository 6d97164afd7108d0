/*
 * Builds the built-in client page by hand at fixed pixel positions. The top row is five picture
 * buttons, a hint and the external client button. Below it, a vertical splitter holds the torrents
 * table above a tab widget of four table views, and a status row of icons, captions, values and
 * separators runs along the bottom. setupUi creates every widget and then calls retranslateUi,
 * which only sets texts on the pointers setupUi filled. The style sheet picks looks by the object
 * names given here, so renaming a widget changes its look.
 */
#include "mvpgui/ui_builtinclient.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace MvpGui {

namespace {

// The class is not a QObject, so it has no tr of its own. The context "BuiltinClient" must match
// the one in the QT_TRANSLATE_NOOP marks below, or the marked strings are never found.
QString tr(const char* text)
{
    return QCoreApplication::translate("BuiltinClient", text);
}

QPushButton* addButton(QWidget* page, const char* name, const QRect& geometry)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

// The font is copied from the widget so its other attributes stay. bold defaults to false, so a
// call without it also clears bold.
void setPointSize(QWidget* widget, int points, bool bold = false)
{
    QFont font = widget->font();
    font.setPointSize(points);
    font.setBold(bold);
    widget->setFont(font);
}

// The status row: every label is 20 pixels high at y 394, every icon 13 high at y 399,
// every separator 32 high at y 390.
constexpr int StatusLabelY = 394;
constexpr int StatusLabelHeight = 20;
constexpr int StatusIconY = 399;
constexpr int StatusIconHeight = 13;
constexpr int SeparatorY = 390;

} // namespace

void Ui_BuiltinClient::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("BuiltinClient"));
    // Every child has an absolute geometry, so the page keeps one size instead of growing with its
    // parent.
    page->setFixedSize(823, 421);

    // The first five buttons carry no text: the style sheet gives them their faces.
    openButton = addButton(page, "openButton", QRect(20, 10, 70, 34));
    // The buttons abut: each x is the previous x plus its width, e.g. 20+70=90, 90+154=244,
    // 244+90=334, 334+72=406, and the row ends at 478.
    magnetUriButton = addButton(page, "magnetUriButton", QRect(90, 10, 154, 34));
    removeButton = addButton(page, "removeButton", QRect(244, 10, 90, 34));
    startButton = addButton(page, "startButton", QRect(334, 10, 72, 34));
    stopButton = addButton(page, "stopButton", QRect(406, 10, 72, 34));

    label_2 = new QLabel(page);
    label_2->setObjectName(QStringLiteral("label_2"));
    // Ends at 621, 8 pixels before the external client button at 629.
    label_2->setGeometry(480, 10, 141, 31);
    label_2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_2->setWordWrap(true);
    setPointSize(label_2, 12);

    externalClientButton = addButton(page, "externalClientButton", QRect(629, 10, 181, 34));

    splitter = new QSplitter(Qt::Vertical, page);
    splitter->setObjectName(QStringLiteral("splitter"));
    // Spans y 50 to 380, leaving room above the status row, which starts at 390.
    splitter->setGeometry(20, 50, 791, 330);
    torrentsTableView = new QTableView(splitter);
    torrentsTableView->setObjectName(QStringLiteral("torrentsTableView"));
    torrentsTableView->setAlternatingRowColors(true);
    splitter->addWidget(torrentsTableView);

    tabWidget = new QTabWidget(splitter);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setMinimumHeight(100);
    // addTab parents to tabWidget, so tabWidget must exist first. The order of these calls gives
    // the tab indices 0 to 3.
    informationTableView = addTab(&infoTab, "infoTab", "informationTableView");
    filesTableView = addTab(&filesTab, "filesTab", "filesTableView");
    peersTableView = addTab(&peersTab, "peersTab", "peersTableView");
    trackersTableView = addTab(&trackersTab, "trackersTab", "trackersTableView");
    tabWidget->setCurrentIndex(0);
    splitter->addWidget(tabWidget);

    // Left to right, four groups of icon, caption and bold value, with a separator between groups.
    // The icons are 12 wide for the totals and 9 for the speeds.
    dnIcon = addStatusIcon(page, "dnIcon", 20, 12);
    label = addStatusLabel(page, "label", 40, 81, false);
    dnLabel = addStatusLabel(page, "dnLabel", 120, 71, true);
    line = addSeparator(page, "line", 205);
    upIcon = addStatusIcon(page, "upIcon", 230, 12);
    label_3 = addStatusLabel(page, "label_3", 250, 71, false);
    upLabel = addStatusLabel(page, "upLabel", 315, 71, true);
    line_2 = addSeparator(page, "line_2", 410);
    dnsIcon = addStatusIcon(page, "dnsIcon", 420, 9);
    label_5 = addStatusLabel(page, "label_5", 437, 101, false);
    dnsLabel = addStatusLabel(page, "dnsLabel", 535, 71, true);
    line_3 = addSeparator(page, "line_3", 616);
    upsIcon = addStatusIcon(page, "upsIcon", 634, 9);
    label_7 = addStatusLabel(page, "label_7", 650, 101, false);
    upsLabel = addStatusLabel(page, "upsLabel", 735, 81, true);

    // retranslateUi leaves the value labels alone, since they hold live figures, so their first "0
    // B" is set here after it.
    retranslateUi(page);
    for (QLabel* value : {dnLabel, upLabel, dnsLabel, upsLabel})
        value->setText(tr("0 B"));
}

// The page is unused; every text goes to members, so setupUi must have run before this.
void Ui_BuiltinClient::retranslateUi(QWidget* /*page*/)
{
    // The face buttons have no visible text; screen readers and tool tips still name them.
    const struct
    {
        QPushButton* button;
        const char* name;
    } faces[] = {
        {openButton, QT_TRANSLATE_NOOP("BuiltinClient", "Add a torrent file")},
        {magnetUriButton, QT_TRANSLATE_NOOP("BuiltinClient", "Add a magnet link")},
        {removeButton, QT_TRANSLATE_NOOP("BuiltinClient", "Remove the selected torrent")},
        {startButton, QT_TRANSLATE_NOOP("BuiltinClient", "Start the selected torrent")},
        {stopButton, QT_TRANSLATE_NOOP("BuiltinClient", "Stop the selected torrent")},
    };
    // QT_TRANSLATE_NOOP only marks a string for extraction. The lookup happens here at run time,
    // so a language change picks up the new text.
    for (const auto& face : faces) {
        face.button->setAccessibleName(tr(face.name));
        face.button->setToolTip(tr(face.name));
    }

    label_2->setText(tr("If you want to link another client"));
    externalClientButton->setText(tr("Use external torrent client"));
    externalClientButton->setToolTip(
        tr("Click this button for linking uTorrent, Vuze or BitTorrent with Corvalis."));
    // indexOf finds each tab's current position, so the texts follow the tabs even if their order
    // changes.
    tabWidget->setTabText(tabWidget->indexOf(infoTab), tr("Information"));
    tabWidget->setTabText(tabWidget->indexOf(filesTab), tr("Files"));
    tabWidget->setTabText(tabWidget->indexOf(peersTab), tr("Peers"));
    tabWidget->setTabText(tabWidget->indexOf(trackersTab), tr("Trackers"));
    label->setText(tr("Downloaded:"));
    label_3->setText(tr("Uploaded:"));
    label_5->setText(tr("Download speed:"));
    label_7->setText(tr("Upload speed:"));
}

// Writes the new tab through the member's address before using it. The zero margins let the view
// fill the tab. The tab title stays empty until retranslateUi.
QTableView* Ui_BuiltinClient::addTab(QWidget** tab, const char* tabName, const char* viewName)
{
    *tab = new QWidget(tabWidget);
    (*tab)->setObjectName(QString::fromLatin1(tabName));
    auto* layout = new QVBoxLayout(*tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QTableView(*tab);
    view->setObjectName(QString::fromLatin1(viewName));
    layout->addWidget(view);
    tabWidget->addTab(*tab, QString());
    return view;
}

QLabel* Ui_BuiltinClient::addStatusLabel(QWidget* page, const char* name, int x, int width,
                                         bool bold)
{
    auto* statusLabel = new QLabel(page);
    statusLabel->setObjectName(QString::fromLatin1(name));
    statusLabel->setGeometry(x, StatusLabelY, width, StatusLabelHeight);
    setPointSize(statusLabel, 8, bold);
    return statusLabel;
}

// Only the width varies; the height and y are fixed for the row.
QWidget* Ui_BuiltinClient::addStatusIcon(QWidget* page, const char* name, int x, int width)
{
    auto* icon = new QWidget(page);
    icon->setObjectName(QString::fromLatin1(name));
    icon->setGeometry(x, StatusIconY, width, StatusIconHeight);
    // A plain widget paints its style-sheet background (the picture) only when asked to.
    icon->setAttribute(Qt::WA_StyledBackground);
    return icon;
}

QFrame* Ui_BuiltinClient::addSeparator(QWidget* page, const char* name, int x)
{
    auto* separator = new QFrame(page);
    separator->setObjectName(QString::fromLatin1(name));
    separator->setGeometry(x, SeparatorY, 3, 32);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    return separator;
}

} // namespace MvpGui
