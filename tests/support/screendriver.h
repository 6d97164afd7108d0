#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

namespace TestSupport {

// The user's pointer and eyes on the whole display, beyond this program's own widgets: clicks
// go through the X server (xdotool's XTEST) to whatever window lies at the place, also windows
// of other programs such as the tray host and the icons it embeds; pictures come from the
// screen as the display shows it.

// Moves the pointer to `position` (screen coordinates) and clicks `count` times in quick
// succession (two make a double click). False when xdotool failed.
bool clickOnScreen(const QPoint& position, Qt::MouseButton button = Qt::LeftButton, int count = 1);

// Where an X window lies on the screen while it is viewable (mapped, and its ancestors too);
// a null rectangle otherwise. A tray icon is viewable once the tray host has embedded it.
QRect viewableWindowArea(quintptr window);

// What the display shows in `area` (screen coordinates).
QImage grabScreen(const QRect& area);

// The number of pixels of `image` whose colour lies within `tolerance` of `colour` in each of
// red, green and blue.
int countColour(const QImage& image, const QColor& colour, int tolerance = 24);

// The colour of `candidates` that most pixels of `image` show (at least `minimumPixels` of
// them); an invalid colour when none does.
QColor dominantColour(const QImage& image, const QList<QColor>& candidates, int minimumPixels = 20);

} // namespace TestSupport
