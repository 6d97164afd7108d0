// The pictures and style sheets compiled into the programs: every picture loads at its size
// and shows something, every picture and sheet the code names is there, every url() of every
// sheet exists, every sheet parses, every drawing keeps to the palette.

#include "palette.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace {

// One line of the picture list: the resource path with ":/" in front, and the pixel size given
// after "=".
struct Picture
{
    QString resource;  // e.g. ":/qss/images/clientform/add.png"
    QSize size;
};

// Reads the file named by CORVALIS_PICTURE_LIST. A line such as
// "qss/images/clientform/add.png=16x16" becomes ":/qss/images/clientform/add.png" with QSize(16,
// 16). If the file cannot be opened, the list is empty, and initTestCase turns that into a
// failure.
QList<Picture> pictureList()
{
    QList<Picture> list;
    QFile file(QStringLiteral(CORVALIS_PICTURE_LIST));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    // The path may contain no whitespace and both sizes must be plain digits. Any other line,
    // including the empty piece after a final newline, is skipped without being reported.
    static const QRegularExpression line(QStringLiteral("^(\\S+)=(\\d+)x(\\d+)$"));
    for (const QByteArray& text : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(text));
        if (m.hasMatch())
            list.append({QStringLiteral(":/") + m.captured(1),
                         QSize(m.captured(2).toInt(), m.captured(3).toInt())});
    }
    return list;
}

// Only .qss files directly under ":/qss" are listed, since no Subdirectories flag is passed.
// Sorting keeps the data rows in a stable order, whatever order the iterator yields.
QStringList styleSheets()
{
    QStringList sheets;
    for (QDirIterator it(QStringLiteral(":/qss"), {QStringLiteral("*.qss")}, QDir::Files); it.hasNext();)
        sheets << it.next();
    sheets.sort();
    return sheets;
}

QString readText(const QString& path)
{
    QFile file(path);
    // An unreadable path gives an empty string, so a missing sheet reads as empty text;
    // styleSheetUrlsExist rejects exactly that.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList urlsOf(const QString& sheet)
{
    // This captures the unquoted argument with the spaces around it trimmed, so "url(
    // :/qss/images/a.png )" gives ":/qss/images/a.png". A quoted argument keeps its quotes and
    // then fails the ":/qss/images/" prefix check.
    static const QRegularExpression url(QStringLiteral("url\\(\\s*([^)\\s]+)\\s*\\)"));
    QStringList urls;
    for (auto it = url.globalMatch(sheet); it.hasNext();)
        urls << it.next().captured(1);
    return urls;
}

int visiblePixels(const QImage& image)
{
    // Converting to ARGB32 lets qAlpha read a real alpha value whatever the source format. A pixel
    // counts if its alpha is above zero, however faint.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}

// Collects what Qt says while a style sheet is parsed.
QStringList* collectedWarnings = nullptr;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Warnings, criticals and fatals are kept, while debug and info messages are dropped. While
    // the pointer is null, nothing is kept.
    if (collectedWarnings && type != QtDebugMsg && type != QtInfoMsg)
        collectedWarnings->append(message);
}

} // namespace

// Each slot ending in _data fills a table, and the slot of the same name without that suffix runs
// once for each row.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureLoadsAtItsSize_data();
    void pictureLoadsAtItsSize();
    void namedResourceExists_data();
    void namedResourceExists();
    void everyPictureIsListed();
    void everySheetPictureIsUsed();
    void styleSheetUrlsExist_data();
    void styleSheetUrlsExist();
    void styleSheetParses_data();
    void styleSheetParses();
    void drawingsKeepToThePalette();
    void fontLoads();
};

void TestResources::initTestCase()
{
    // Fails before any row runs, because with an empty list the data-driven tests would pass with
    // no rows at all.
    QVERIFY2(!pictureList().isEmpty(), "no picture list at " CORVALIS_PICTURE_LIST);
}

void TestResources::pictureLoadsAtItsSize_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");
    for (const Picture& picture : pictureList())
        QTest::newRow(qPrintable(picture.resource)) << picture.resource << picture.size;
}

void TestResources::pictureLoadsAtItsSize()
{
    QFETCH(QString, resource);
    QFETCH(QSize, size);
    const QImage image(resource);
    // Null covers both a missing resource and undecodable data. The cover check below needs
    // visible × 25 ≥ area: a 16x16 picture (256 pixels) passes with 11 visible pixels (275) and
    // fails with 10 (250).
    QVERIFY2(!image.isNull(), "does not load");
    QCOMPARE(image.size(), size);
    // A picture that is nearly empty lost its drawing (a shape outside the viewBox, a colour
    // swapped to transparent): a 25th of the area is the least any of ours covers.
    QVERIFY2(visiblePixels(image) * 25 >= size.width() * size.height(),
             qPrintable(QStringLiteral("only %1 visible pixels").arg(visiblePixels(image))));
}

// The names the program's code and the style sheets' fixed list use.
void TestResources::namedResourceExists_data()
{
    QTest::addColumn<QString>("resource");
    // Fixed names that code loads by literal path: application and tray icons, plus the font.
    QStringList names = {
        ":/appicon/appicon.png", ":/appicon/appicon.icns",
        ":/trayicons/disconnected_icon.png", ":/trayicons/connecting_icon.png",
        ":/trayicons/connected_icon.png", ":/trayicons/alarm_icon.png", ":/fonts/Plumb-Regular.otf",
    };
    // Twelve sheets, the same count that styleSheetUrlsExist_data requires of ":/qss", so adding
    // or removing a sheet means updating both.
    for (const char* sheet : {"qvclient", "mainwindow", "closedialog", "hostkeydialog", "connectionform",
                              "generalsettingsform", "helpform", "statisticsform", "wizardpage1",
                              "wizardpage3", "builtinclient", "checkversionwindow"})
        names << QStringLiteral(":/qss/%1.qss").arg(QLatin1String(sheet));
    // Nine faces times three suffixes give 27 names: "" for the plain file, then "_d" and "_h",
    // e.g. ":/qss/images/clientform/start_h.png".
    for (const char* face : {"add", "open", "remove", "start", "stop", "down_icon", "up_icon",
                             "down_speed", "up_speed"}) {
        for (const char* variant : {"", "_d", "_h"})
            names << QStringLiteral(":/qss/images/clientform/%1%2.png")
                         .arg(QLatin1String(face), QLatin1String(variant));
    }
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestResources::namedResourceExists()
{
    QFETCH(QString, resource);
    QVERIFY(QFile::exists(resource));
    // .otf and .qss files only have to exist; .png and .icns files must also decode. Decoding
    // .icns needs Qt's icns image-format plugin at run time.
    if (resource.endsWith(QLatin1String(".png")) || resource.endsWith(QLatin1String(".icns")))
        QVERIFY2(!QImage(resource).isNull(), "does not load as a picture");
}

void TestResources::everyPictureIsListed()
{
    QSet<QString> listed;
    for (const Picture& picture : pictureList())
        listed.insert(picture.resource);
    // Every .png under ":/", at any depth, must be in the picture list; the failure message treats
    // that list as the pictures drawn from SVGs.
    for (QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.png")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString resource = it.next();
        // Resources that Qt registers itself live under this prefix.
        if (resource.startsWith(QLatin1String(":/qt-project.org/")))
            continue;  // Qt's own
        QVERIFY2(listed.contains(resource), qPrintable(resource + " is not drawn from an SVG"));
    }
}

// A picture made for the style sheets that no sheet names is a mistake of one or the other
// (a misspelt url, a variant forgotten in a rule).
void TestResources::everySheetPictureIsUsed()
{
    QSet<QString> used;
    for (const QString& sheet : styleSheets()) {
        for (const QString& url : urlsOf(readText(sheet)))
            used.insert(url);
    }
    // Only pictures under ":/qss/images/" are checked. "@2x.png" variants are skipped and need not
    // appear in any url().
    for (const Picture& picture : pictureList()) {
        if (!picture.resource.startsWith(QLatin1String(":/qss/images/"))
            || picture.resource.endsWith(QLatin1String("@2x.png")))
            continue;
        QVERIFY2(used.contains(picture.resource), qPrintable(picture.resource + " is in no style sheet"));
    }
}

void TestResources::styleSheetUrlsExist_data()
{
    QTest::addColumn<QString>("sheet");
    const QStringList sheets = styleSheets();
    // Fails the run if the resource tree holds more or fewer sheets than the twelve that
    // namedResourceExists_data names. styleSheetParses_data reuses these rows.
    QCOMPARE(sheets.size(), 12);
    for (const QString& sheet : sheets)
        QTest::newRow(qPrintable(sheet)) << sheet;
}

void TestResources::styleSheetUrlsExist()
{
    QFETCH(QString, sheet);
    const QString text = readText(sheet);
    QVERIFY(!text.isEmpty());
    // Catches a leftover "@Name@" token such as "@Accent_2@": an at sign, letters, digits or
    // underscores, then another at sign.
    static const QRegularExpression paletteName(QStringLiteral("@[A-Za-z0-9_]+@"));
    QVERIFY2(!text.contains(paletteName), "a palette name was left in");
    for (const QString& url : urlsOf(text)) {
        // Each url must be a resource path under ":/qss/images/", so a relative or file-system url
        // fails before the existence check.
        QVERIFY2(url.startsWith(QLatin1String(":/qss/images/")), qPrintable(url));
        QVERIFY2(QFile::exists(url), qPrintable(url + " does not exist"));
        QVERIFY2(!QImage(url).isNull(), qPrintable(url + " does not load"));
    }
}

void TestResources::styleSheetParses_data()
{
    styleSheetUrlsExist_data();
}

void TestResources::styleSheetParses()
{
    QFETCH(QString, sheet);
    QStringList warnings;
    collectedWarnings = &warnings;
    // The previous handler is restored before QVERIFY, so a failure, which returns from the
    // function, does not leave collectWarnings installed.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    {
        // The widget is never shown. ensurePolished applies the sheet right away, and the inner
        // scope destroys the widget while messages are still being collected.
        QWidget widget;
        widget.setStyleSheet(readText(sheet));
        widget.ensurePolished();
    }
    qInstallMessageHandler(previous);
    collectedWarnings = nullptr;
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

// Every colour a drawing uses is one of the palette's; no named, short or rgb() colours.
void TestResources::drawingsKeepToThePalette()
{
    QSet<QString> palette;
    // QColor::name() gives lowercase "#rrggbb", which is why SVG values are lowercased before the
    // lookup. A three-digit, named or rgb() value therefore never matches.
    for (const QColor& colour : ResourceTests::paletteColours(QStringLiteral(CORVALIS_PALETTE_FILE)))
        palette.insert(colour.name());
    // Requiring more than ten colours fails early if the palette file was read wrongly or was
    // empty.
    QVERIFY(palette.size() > 10);

    // Only name="value" attributes are checked; the style= test below rejects CSS colours
    // outright. Besides palette colours, only "none" is allowed.
    static const QRegularExpression paint(QStringLiteral("\\b(fill|stroke|stop-color|color)=\"([^\"]*)\""));
    int drawings = 0;
    for (QDirIterator it(QStringLiteral(CORVALIS_SVG_DIR), {QStringLiteral("*.svg")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        ++drawings;
        const QString svg = readText(path);
        QVERIFY2(!svg.contains(QLatin1String("style=")), qPrintable(path + ": colours in style attributes"));
        for (auto m = paint.globalMatch(svg); m.hasNext();) {
            const QString value = m.next().captured(2).toLower();
            QVERIFY2(value == QLatin1String("none") || palette.contains(value),
                     qPrintable(QStringLiteral("%1: %2 is not a palette colour").arg(path, value)));
        }
    }
    // Requiring more than twenty drawings catches a wrong CORVALIS_SVG_DIR, which would otherwise
    // run the loop zero times and pass.
    QVERIFY(drawings > 20);
}

void TestResources::fontLoads()
{
    // addApplicationFont returns -1 on failure, and an empty family list means the file registered
    // no usable family.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Plumb-Regular.otf"));
    QVERIFY(id >= 0);
    QVERIFY(!QFontDatabase::applicationFontFamilies(id).isEmpty());
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
