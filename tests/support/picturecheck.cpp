/*
 * Checks a saved picture of a window against the window's live widgets. Each check first compares
 * the picture's size with the window's, then maps a widget's rectangle into picture pixels by the
 * device pixel ratio, and counts the distinct colours there to decide whether something is drawn.
 * A failing check stores its reason through fail(), which replaces any earlier reason, and
 * failure() reads it.
 */
#include "support/picturecheck.h"

#include <QHeaderView>
#include <QSet>
#include <QTableView>
#include <QWidget>

namespace TestSupport {

PictureCheck::PictureCheck(const QString& path, const QWidget* window)
    : m_picture(path), m_window(window)
{
}

// Returns false so that callers can end with `return fail(...)`.
bool PictureCheck::fail(const QString& text)
{
    m_failure = text;
    return false;
}

bool PictureCheck::isValid()
{
    if (m_picture.isNull())
        return fail(QStringLiteral("The picture could not be read"));
    // The window's size is in device-independent pixels, so at ratio 2 a 400x300 window needs an
    // 800x600 picture.
    const QSize expected = m_window->size() * m_picture.devicePixelRatio();
    if (m_picture.size() != expected) {
        return fail(QStringLiteral("The picture is %1x%2, the window %3x%4")
                        .arg(m_picture.width()).arg(m_picture.height())
                        .arg(expected.width()).arg(expected.height()));
    }
    return true;
}

// Takes the widget's origin in window coordinates, scales origin and size by the ratio, and clips
// the result to the picture: a 100x50 widget at (10,20) at ratio 2 gives 200x100 at (20,40). A
// null or hidden widget gives an empty rectangle.
QRect PictureCheck::areaOf(const QWidget* part)
{
    if (!part || !part->isVisibleTo(m_window))
        return QRect();
    const qreal ratio = m_picture.devicePixelRatio();
    const QRect inWindow(part->mapTo(m_window, QPoint(0, 0)), part->size());
    const QRect scaled(inWindow.topLeft() * ratio, inWindow.size() * ratio);
    return scaled.intersected(m_picture.rect());
}

// Stops as soon as `enough` distinct colours are seen, so the default of 2 answers "more than one
// colour?" without scanning the whole area; an empty area counts 0.
int PictureCheck::colours(const QRect& area, int enough) const
{
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            seen.insert(m_picture.pixel(x, y));
            if (seen.size() >= enough)
                return int(seen.size());
        }
    }
    return int(seen.size());
}

bool PictureCheck::shows(const QWidget* part)
{
    if (!isValid())
        return false;
    const QString name = part ? part->objectName() : QStringLiteral("(none)");
    const QRect area = areaOf(part);
    if (area.isEmpty())
        return fail(QStringLiteral("%1 is hidden or outside the picture").arg(name));
    if (colours(area) < 2)
        return fail(QStringLiteral("%1 draws nothing: its area is of one colour").arg(name));
    return true;
}

bool PictureCheck::showsRows(const QTableView* table, int rows)
{
    if (!isValid())
        return false;
    const QWidget* viewport = table->viewport();
    const QRect area = areaOf(viewport);
    if (area.isEmpty())
        return fail(QStringLiteral("%1 is hidden or outside the picture").arg(table->objectName()));
    const qreal ratio = m_picture.devicePixelRatio();
    const int count = table->model() ? table->model()->rowCount() : 0;
    const int height = table->verticalHeader()->defaultSectionSize();
    // Gives a row's top in viewport coordinates; rows past the model are laid below the last one
    // at the default height, e.g. a count of 2 ending at 76 with height 38 puts row 3 at 76 + 1*38
    // = 114.
    const auto rowTop = [&](int row) {
        if (row < count)
            return table->rowViewportPosition(row);
        const int end = count > 0 ? table->rowViewportPosition(count - 1) + table->rowHeight(count - 1) : 0;
        return end + (row - count) * height;
    };
    // A row without its grid lines and margins. Text, drawn smooth, brings several shades
    // to the background and the column lines; a blank row has those two at most.
    const auto rowArea = [&](int row) {
        // Insets the row by 2 pixels on each side, scales it to picture pixels from the viewport's
        // place, and clips it to the viewport.
        const QRect inViewport(2, rowTop(row) + 2, viewport->width() - 4, height - 4);
        return QRect(area.topLeft() + inViewport.topLeft() * ratio, inViewport.size() * ratio).intersected(area);
    };
    for (int row = 0; row < rows; ++row) {
        if (rowTop(row) + height > viewport->height())
            return fail(QStringLiteral("Row %1 of %2 lies outside its view").arg(row).arg(table->objectName()));
        // A blank row holds at most the background and the column lines, so a third colour means
        // text.
        if (colours(rowArea(row), 3) < 3)
            return fail(QStringLiteral("Row %1 of %2 shows no text").arg(row).arg(table->objectName()));
    }
    // Below the last row of the model, the view is blank: its background and at most the
    // column lines.
    if (rows == count) {
        // Clear of the view's rounded frame, which its corners draw into.
        const QRect below = rowArea(rows).intersected(area.adjusted(6, 0, -6, -6));
        // The second count, up to 1000, is taken only to report how many colours are there.
        if (!below.isEmpty() && colours(below, 3) > 2) {
            return fail(QStringLiteral("%1 shows more than %2 rows (%3 colours in %4,%5 %6x%7)")
                            .arg(table->objectName()).arg(rows).arg(colours(below, 1000))
                            .arg(below.x()).arg(below.y()).arg(below.width()).arg(below.height()));
        }
    }
    return true;
}

} // namespace TestSupport
