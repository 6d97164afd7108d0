#pragma once

#include <QImage>
#include <QRect>
#include <QString>

class QTableView;
class QWidget;

namespace TestSupport {

// What a test can tell from the picture saved of a window (saveScreenshot()): that one of the
// window's widgets lies in it, shown, and draws something there (its area holds more than one
// colour: text, a frame, an image), and how many rows of a table are drawn. Each check answers
// false with the reason in failure().
class PictureCheck
{
public:
    // `path`: the picture saved of `window` just now.
    PictureCheck(const QString& path, const QWidget* window);

    // The picture was read, and is as large as the window.
    bool isValid();
    // `part`, a widget of the window, is visible, lies inside the picture and is drawn.
    bool shows(const QWidget* part);
    // The table's first `rows` rows lie whole in its view and show text; when they are all of
    // its rows, the view is blank below them.
    bool showsRows(const QTableView* table, int rows);

    QString failure() const { return m_failure; }

private:
    bool fail(const QString& text);
    // Its area in the picture, or an empty rectangle when it is hidden or outside.
    QRect areaOf(const QWidget* part);
    // How many colours the area holds, counting up to `enough`.
    int colours(const QRect& area, int enough = 2) const;

    QImage m_picture;
    const QWidget* m_window;
    QString m_failure;
};

} // namespace TestSupport
