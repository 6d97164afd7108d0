// Contact sheet: every picture, the tray and application icons at the sizes a desktop asks
// for, and every window and page (stand-ins with the forms' object names) under their style
// sheets, saved as PNG files to look at. Run once at scale 1 and once at scale 2, where the
// @2x pictures must be the ones drawn. A few pixels are checked so the sheets cannot quietly
// stop applying.

#include "gui/checkversionwindow.h"
#include "mockpages.h"
#include "palette.h"
#include "util/graphics/graphics.h"

#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>

#include <memory>

using namespace ResourceTests;

namespace {

// Red, green and blue may each differ by up to 3, so (14,138,134) matches (16,136,134); alpha is
// not compared.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3
        && qAbs(a.blue() - b.blue()) <= 3;
}

// The colour at a point given in the widget's own (logical) pixels.
QColor colourAt(const QImage& shot, const QPoint& point)
{
    // At scale 2 the logical point (8, 8) reads device pixel (16, 16); the grabbed image carries
    // the screen's ratio.
    const qreal ratio = shot.devicePixelRatio();
    return shot.pixelColor(qRound(point.x() * ratio), qRound(point.y() * ratio));
}

// True as soon as any pixel of the logical area is near the colour; an empty area gives false.
bool contains(const QImage& shot, const QRect& area, const QColor& colour)
{
    const qreal ratio = shot.devicePixelRatio();
    // The area is scaled to device pixels: QRect(240, 61, 84, 3) at ratio 2 becomes (480, 122,
    // 168, 6), and bottom() and right() are inclusive, so rows 122 to 127 are read.
    const QRect pixels(qRound(area.x() * ratio), qRound(area.y() * ratio),
                       qRound(area.width() * ratio), qRound(area.height() * ratio));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (near(shot.pixelColor(x, y), colour))
                return true;
        }
    }
    return false;
}

// Takes the text before each '=' in the list file as a resource path and prefixes ':/'; an
// unreadable list gives an empty list, which pictures() then rejects.
QStringList sheetPictures()
{
    QStringList list;
    QFile file(QStringLiteral(CORVALIS_PICTURE_LIST));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString resource = QString::fromUtf8(line.left(line.indexOf('=')));
        // Empty lines, such as the one after the final newline, are skipped. @2x entries are left
        // out because loading the plain name through QIcon brings in the @2x picture at scale 2.
        if (!resource.isEmpty() && !resource.contains(QLatin1String("@2x")))
            list << QStringLiteral(":/") + resource;
    }
    return list;
}

// Puts the test pointer on the widget, coming from elsewhere in its window so that the widget
// is entered even where an earlier window left the pointer. False when the widget lies off the
// test screen (800 x 600 pixels, smaller than a window at scale 2), where no pointer can go.
bool pointAt(QWidget* widget)
{
    // The widget's whole rectangle, in global coordinates, must lie on its screen; otherwise the
    // callers skip their hover checks.
    if (!widget->screen()->geometry().contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())))
        return false;
    // First a point centred two pixels above the window's bottom edge, so the next move, to the
    // widget's centre, is a real entry even if the pointer already sat there.
    QTest::mouseMove(widget->window(), QPoint(widget->window()->width() / 2, widget->window()->height() - 2));
    QTest::mouseMove(widget);
    return true;
}

} // namespace

// Each slot saves one or more PNG files into m_dir, named with m_suffix, and then checks a few
// pixels against palette colours.
class TestContactSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictures();
    void icons();
    void loginWindow();
    void mainWindowPages_data();
    void mainWindowPages();
    void builtinClientWithoutTorrents();
    void closeDialog();
    void messageBoxAndTrayMenu();
    void controls();
    void updaterWindow();

private:
    QImage shoot(QWidget* widget, const QString& name);
    QImage save(const QImage& image, const QString& name);
    QColor colour(const char* name) const { return m_palette.value(QLatin1String(name)); }

    // Folder the PNG files go to, created by initTestCase.
    QString m_dir;
    // "@2x" at scale 2, else empty. It is added to every file name, so the two runs do not
    // overwrite each other's sheets.
    QString m_suffix;
    QHash<QString, QColor> m_palette;
};

// Runs before every other slot, each of which reads the palette, suffix and folder set here; the
// font, style and sheet are in place before any widget is shown.
void TestContactSheet::initTestCase()
{
    // As the programs start: their font, Fusion, and the application's sheet.
    QVERIFY(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Plumb-Regular.otf")) >= 0);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(Util::Graphics::setStyleSheet(QStringLiteral(":/qss/qvclient.qss"), qApp));
    m_palette = paletteColours(QStringLiteral(CORVALIS_PALETTE_FILE));
    QVERIFY(m_palette.contains(QStringLiteral("accent")));
    // A ratio of 1.25 gives no suffix, and 2 gives "@2x".
    m_suffix = qApp->devicePixelRatio() > 1.5 ? QStringLiteral("@2x") : QString();
    m_dir = QStringLiteral(CORVALIS_CONTACT_SHEET_DIR);
    QVERIFY(QDir().mkpath(m_dir));
}

// The image comes back even when writing fails, with only a warning, so the pixel checks still
// run.
QImage TestContactSheet::save(const QImage& image, const QString& name)
{
    const QString path = m_dir + QLatin1Char('/') + name + m_suffix + QStringLiteral(".png");
    if (!image.save(path))
        qWarning("cannot save %s", qPrintable(path));
    return image;
}

// Shows the widget and grabs it at the screen's ratio; a window that is never exposed gives a null
// image, which every caller checks.
QImage TestContactSheet::shoot(QWidget* widget, const QString& name)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return QImage();
    return save(widget->grab().toImage(), name);
}

// Every picture of the style sheets and the tray, each on a light and on a dark ground.
void TestContactSheet::pictures()
{
    const QStringList resources = sheetPictures();
    // Guards against a missing or emptied list, which would otherwise save a blank sheet and pass.
    QVERIFY(resources.size() > 50);
    const QSize cell(260, 130);
    const int columns = 5, ratio = qRound(qApp->devicePixelRatio());
    // Rows round up: 53 pictures in 5 columns need (53 + 4) / 5 = 11 rows, a 1300 x 1430 sheet in
    // logical pixels.
    const int rows = (resources.size() + columns - 1) / columns;
    QImage sheet(QSize(columns * cell.width(), rows * cell.height()) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    // The sheet is allocated in device pixels and given its ratio, so all painting below uses
    // logical coordinates.
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(colour("surface_alt"));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setPixelSize(10);
    painter.setFont(font);
    for (int i = 0; i < resources.size(); ++i) {
        const QRect box(QPoint((i % columns) * cell.width(), (i / columns) * cell.height()), cell);
        // Each 260 x 130 cell holds a 124 x 104 light ground at (4, 4), a dark one 128 pixels to
        // its right, and a 20-pixel label row at the bottom.
        const QRect light(box.topLeft() + QPoint(4, 4), QSize(cell.width() / 2 - 6, cell.height() - 26));
        const QRect dark = light.translated(light.width() + 4, 0);
        painter.fillRect(light, colour("paper"));
        painter.fillRect(dark, colour("night"));
        // Loaded as the style sheets load it, so the @2x picture comes at scale 2.
        QPixmap picture = QIcon(resources.at(i)).pixmap(QImage(resources.at(i)).size());
        const QSize room = light.size() - QSize(8, 8);
        // Pictures larger than the 116 x 96 room are scaled down in device pixels and given the
        // ratio back, so at scale 2 they fit 116 x 96 logical pixels at full resolution.
        if (picture.deviceIndependentSize().width() > room.width()
            || picture.deviceIndependentSize().height() > room.height()) {
            picture = picture.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            picture.setDevicePixelRatio(ratio);
        }
        const QSizeF size = picture.deviceIndependentSize();
        for (const QRect& ground : {light, dark}) {
            painter.drawPixmap(QPointF(ground.x() + (ground.width() - size.width()) / 2,
                                       ground.y() + (ground.height() - size.height()) / 2), picture);
        }
        painter.setPen(colour("ink"));
        // The label drops the ":/" and any "qss/images/" part.
        painter.drawText(QRect(box.x() + 4, box.bottom() - 21, box.width() - 8, 20),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         resources.at(i).mid(2).remove(QStringLiteral("qss/images/")));
    }
    painter.end();
    save(sheet, QStringLiteral("pictures"));
}

// The tray icons at the sizes panels use, on light, grey and dark panels, and the
// application icon at the sizes of menus, task bars and docks.
void TestContactSheet::icons()
{
    const int ratio = qRound(qApp->devicePixelRatio());
    const QList<int> traySizes = {16, 22, 24, 32, 48};
    const QList<int> appSizes = {16, 24, 32, 48, 64, 128, 256};
    const QList<QColor> panels = {QColor(0xf6, 0xf5, 0xf4), QColor(0xc0, 0xc0, 0xc0),
                                  QColor(0x30, 0x30, 0x30), colour("night")};
    QImage sheet(QSize(1000, 560) * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(colour("surface"));
    QPainter painter(&sheet);
    int y = 10;
    // Each of the four panels is 64 high with 10 between them, so rows start at y 10, 84, 158 and
    // 232. Each state takes its five sizes plus gaps (192) and 30 more, 888 in all from x 20.
    for (const QColor& panel : panels) {
        painter.fillRect(QRect(10, y, 980, 64), panel);
        int x = 20;
        for (const char* state : {"disconnected", "connecting", "connected", "alarm"}) {
            const QIcon icon(QStringLiteral(":/trayicons/%1_icon.png").arg(QLatin1String(state)));
            for (int size : traySizes) {
                painter.drawPixmap(x, y + (64 - size) / 2, icon.pixmap(QSize(size, size)));
                x += size + 10;
            }
            x += 30;
        }
        y += 74;
    }
    // The application icons share a baseline 256 pixels below the last panel row, each lowered by
    // 256 minus its size.
    const QIcon app(QStringLiteral(":/appicon/appicon.icns"));
    int x = 10;
    for (int size : appSizes) {
        painter.drawPixmap(x, y + 256 - size, app.pixmap(QSize(size, size)));
        x += size + 12;
    }
    painter.end();
    save(sheet, QStringLiteral("icons"));
    // Checked after saving, so the sheet is written even when the 256-pixel icon fails.
    QVERIFY(!app.pixmap(QSize(256, 256)).isNull());
}

void TestContactSheet::loginWindow()
{
    std::unique_ptr<QWidget> window(mockLoginWindow());
    const QImage shot = shoot(window.get(), QStringLiteral("mainwindow-login"));
    QVERIFY(!shot.isNull());
    QVERIFY(near(colourAt(shot, {8, 8}), colour("night")));               // the login picture
    QVERIFY(near(colourAt(shot, {440, 330}), colour("surface")));         // the card
    QVERIFY(near(colourAt(shot, {420, 40}), colour("paper")));            // outside the card
    QVERIFY(near(colourAt(shot, {456, 232}), colour("accent")));          // Login, the main action
}

void TestContactSheet::mainWindowPages_data()
{
    QTest::addColumn<QString>("name");
    for (const char* name : {"builtinclient", "connectionform", "wizardpage1", "wizardpage3",
                             "wizardpage3-linked", "helpform", "generalsettingsform", "statisticsform"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestContactSheet::mainWindowPages()
{
    QFETCH(QString, name);
    QWidget* page = nullptr;
    // "wizardpage3-linked" passes the startsWith test and asks for the linked variant. Any name
    // not matched earlier falls through to the statistics form.
    if (name == QLatin1String("builtinclient"))
        page = mockBuiltinClient(true);
    else if (name == QLatin1String("connectionform"))
        page = mockConnectionForm();
    else if (name == QLatin1String("wizardpage1"))
        page = mockWizardPage1();
    else if (name.startsWith(QLatin1String("wizardpage3")))
        page = mockWizardPage3(name.endsWith(QLatin1String("linked")));
    else if (name == QLatin1String("helpform"))
        page = mockHelpForm();
    else if (name == QLatin1String("generalsettingsform"))
        page = mockGeneralSettingsForm();
    else
        page = mockStatisticsForm();
    // Only the connection form is shown disconnected, so the status check below expects "danger"
    // there and "ok" on every other page.
    const bool connected = name != QLatin1String("connectionform");
    std::unique_ptr<QWidget> window(mockMainWindow(page, connected));
    // The window is shown and exposed before pointAt, which needs its real place on the screen to
    // map the button.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // At scale 2 the window overflows the test screen, so pointable is false and the hover check
    // is skipped.
    const bool pointable = pointAt(window->findChild<QPushButton*>(QStringLiteral("helpButton")));
    const QImage shot = shoot(window.get(), QStringLiteral("mainwindow-") + name);
    QVERIFY(!shot.isNull());

    // Header checks in logical pixels: the band near the top, a 3-pixel strip at y 61 to 63 under
    // the checked selector, the hovered button's area, and the status area at the right.
    QVERIFY(near(colourAt(shot, {520, 3}), colour("night")));              // the header band
    QVERIFY(contains(shot, QRect(240, 61, 84, 3), colour("accent_hover")));  // the checked selector
    if (pointable)
        QVERIFY(contains(shot, QRect(414, 0, 88, 60), colour("night_raised")));  // under the pointer
    QVERIFY(contains(shot, QRect(671, 18, 132, 28), colour(connected ? "ok" : "danger")));

    if (name == QLatin1String("builtinclient")) {
        // Running torrent selected: start disabled, stop enabled; their faces say so.
        const QPoint page(0, 64);
        QVERIFY(!contains(shot, QRect(QPoint(336, 12) + page, QSize(68, 30)), colour("accent")));
        QVERIFY(contains(shot, QRect(QPoint(408, 12) + page, QSize(68, 30)), colour("accent")));
        // A 12 x 13 area near the page's lower left must also carry the accent.
        QVERIFY(contains(shot, QRect(QPoint(20, 399) + page, QSize(12, 13)), colour("accent")));
    }
}

void TestContactSheet::builtinClientWithoutTorrents()
{
    // The page stands alone without the header, so its areas use the page's own coordinates: start
    // at 336 and stop at 408, as in mainWindowPages.
    std::unique_ptr<QWidget> page(mockBuiltinClient(false));
    const QImage shot = shoot(page.get(), QStringLiteral("builtinclient-empty"));
    QVERIFY(!shot.isNull());
    for (int x : {246, 336, 408})  // remove, start, stop: disabled faces
        QVERIFY(!contains(shot, QRect(x, 12, 68, 30), colour("accent")));
    QVERIFY(contains(shot, QRect(22, 12, 66, 30), colour("accent")));   // add stays enabled
}

void TestContactSheet::closeDialog()
{
    std::unique_ptr<QDialog> dialog(mockCloseDialog());
    const QImage shot = shoot(dialog.get(), QStringLiteral("closedialog"));
    QVERIFY(!shot.isNull());
    const QPushButton* yes = dialog->findChild<QPushButton*>(QStringLiteral("yesButton"));
    // The button's geometry is relative to its parent; adding that parent's position gives dialog
    // coordinates when the parent sits directly in the dialog. The sample is 4 pixels in from the
    // left edge, halfway down.
    QVERIFY(near(colourAt(shot, yes->geometry().translated(yes->parentWidget()->pos()).topLeft()
                                    + QPoint(4, yes->height() / 2)),
                 colour("accent")));
}

void TestContactSheet::messageBoxAndTrayMenu()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Can't connect to the server."), QMessageBox::Ok);
    QVERIFY(!shoot(&box, QStringLiteral("messagebox")).isNull());

    QMenu menu;
    menu.addAction(QStringLiteral("Settings"));
    QMenu* points = menu.addMenu(QStringLiteral("Co&nnection Point"));
    // The group is exclusive by default, so checking the first server leaves the other two
    // unchecked.
    auto* group = new QActionGroup(points);
    for (const char* server : {"Amsterdam 1", "Frankfurt 2", "Stockholm 1"}) {
        QAction* action = points->addAction(QLatin1String(server));
        action->setCheckable(true);
        group->addAction(action);
    }
    points->actions().constFirst()->setChecked(true);
    menu.addAction(QStringLiteral("My account"));
    menu.addSeparator();
    QMenu* help = menu.addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("FAQ"));
    help->addAction(QStringLiteral("Visit support page"));
    menu.addAction(QStringLiteral("About"));
    menu.addAction(QStringLiteral("Exit"));
    // Index 2 is "My account": 0 is Settings and 1 is the Connection Point submenu's action.
    menu.setActiveAction(menu.actions().at(2));
    menu.popup(QPoint(40, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // The main menu is grabbed before the submenu opens, and the highlight check at the end uses
    // this earlier grab.
    const QImage menuShot = save(menu.grab().toImage(), QStringLiteral("traymenu"));
    points->popup(QPoint(260, 60));
    QVERIFY(QTest::qWaitForWindowExposed(points));
    save(points->grab().toImage(), QStringLiteral("traymenu-connectionpoints"));
    QVERIFY(contains(menuShot, menu.actionGeometry(menu.actions().at(2)), colour("accent_soft")));
}

void TestContactSheet::controls()
{
    std::unique_ptr<QWidget> gallery(controlsGallery());
    gallery->show();
    QVERIFY(QTest::qWaitForWindowExposed(gallery.get()));
    auto* hover = gallery->findChild<QPushButton*>(QStringLiteral("hoverButton"));
    const bool pointable = pointAt(hover);
    const QImage shot = shoot(gallery.get(), QStringLiteral("controls"));
    QVERIFY(!shot.isNull());
    if (pointable)
        QVERIFY(contains(shot, QRect(hover->pos(), QSize(4, 34)), colour("line_strong")));
    // Fixed spots of the gallery: a checked box, then an empty bar and a full bar 48 pixels apart.
    QVERIFY(contains(shot, QRect(176, 96, 24, 24), colour("accent")));       // a checked box
    QVERIFY(contains(shot, QRect(16, 216, 240, 16), colour("surface_alt"))); // an empty bar
    QVERIFY(contains(shot, QRect(16, 264, 240, 16), colour("accent_light")));  // a full bar
}

// The updater loads only its own sheet.
void TestContactSheet::updaterWindow()
{
    // Cleared so only the window's own sheet applies. It is restored right after the shot and
    // before any check, because a failing QVERIFY returns at once and would leave the later slots
    // without the sheet.
    const QString applicationSheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    Gui::CheckVersionWindow window;
    window.setMessage(QStringLiteral("Connecting to ftp-server..."));
    const QImage shot = shoot(&window, QStringLiteral("checkversionwindow"));
    qApp->setStyleSheet(applicationSheet);
    QVERIFY(!shot.isNull());
    QVERIFY(near(colourAt(shot, {2, 2}), colour("night")));
}

// Creates the QApplication and runs the slots in declaration order, initTestCase first.
QTEST_MAIN(TestContactSheet)
#include "tst_contactsheet.moc"
