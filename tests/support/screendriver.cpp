#include "support/screendriver.h"

#include "support/runcommand.h"

#include <QDebug>
#include <QGuiApplication>
#include <QMap>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>

namespace TestSupport {

bool clickOnScreen(const QPoint& position, Qt::MouseButton button, int count)
{
    int number = 1;
    if (button == Qt::MiddleButton)
        number = 2;
    else if (button == Qt::RightButton)
        number = 3;
    // The X server takes the move and the clicks in this order, so the clicks land at the
    // place. (No --sync: it waits for the pointer to move, forever when it is there already.)
    // The delay between clicks lies well inside the double-click interval.
    const CommandResult result = runCommand(
        QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(position.x()),
         QString::number(position.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
         QString::number(count), QStringLiteral("--delay"), QStringLiteral("80"),
         QString::number(number)},
        5000);
    if (!result.ok)
        qWarning() << "xdotool failed:" << result.errors;
    return result.ok;
}

QRect viewableWindowArea(quintptr window)
{
    const CommandResult result = runCommand(
        QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}, 5000);
    if (!result.ok)
        return QRect();
    // Lines like "  Absolute upper-left X:  629" and "  Map State: IsViewable".
    QMap<QString, QString> fields;
    for (const QByteArray& line : result.output.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(QString::fromLatin1(line.left(colon).trimmed()),
                          QString::fromLatin1(line.mid(colon + 1).trimmed()));
    }
    if (fields.value(QStringLiteral("Map State")) != QLatin1String("IsViewable"))
        return QRect();
    return QRect(fields.value(QStringLiteral("Absolute upper-left X")).toInt(),
                 fields.value(QStringLiteral("Absolute upper-left Y")).toInt(),
                 fields.value(QStringLiteral("Width")).toInt(),
                 fields.value(QStringLiteral("Height")).toInt());
}

QImage grabScreen(const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    // Window 0 is the root window: the display as a whole.
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

int countColour(const QImage& image, const QColor& colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) <= tolerance
                && std::abs(pixel.green() - colour.green()) <= tolerance
                && std::abs(pixel.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

QColor dominantColour(const QImage& image, const QList<QColor>& candidates, int minimumPixels)
{
    QColor dominant;
    int most = minimumPixels - 1;
    for (const QColor& candidate : candidates) {
        const int count = countColour(image, candidate);
        if (count > most) {
            most = count;
            dominant = candidate;
        }
    }
    return dominant;
}

} // namespace TestSupport
