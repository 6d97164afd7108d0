#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace TestSupport {

// A drag as the user makes it from another program (a file manager, a browser), on the display
// of $DISPLAY: corvalis_dragsource offers the URLs and the text, and the pointer, moved
// through the X server (xdotool), presses in its window, carries the drag to a place on the
// screen and lets go there. The drop reaches the program under the pointer through the X
// server's drag-and-drop protocol, as any drop does.
class DragSource
{
public:
    DragSource();
    ~DragSource();
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // Starts the source with what it offers and waits for its window; bounded. With
    // `clipboard`, it also holds that text on the clipboard (until it stops), as a program the
    // user copied a link from.
    bool start(const QList<QUrl>& urls, const QString& text = QString(),
               const QString& clipboard = QString());
    void stop();

    // Drags from the source to `target` (screen coordinates) and lets go. `pause` runs between
    // the pointer's steps: a test whose own window is the target must let it take the
    // protocol's messages there (QTest::qWait); by default the steps only wait.
    bool dropAt(const QPoint& target, const std::function<void(int)>& pause = nullptr);
    // What the target answered to the last drop: "copy", "move", "link" or "ignore"; empty
    // while no answer came (bounded wait).
    QString waitForOutcome(int timeoutMs, const std::function<void(int)>& pause = nullptr);

    QRect sourceArea() const { return m_area; }
    QString errorString() const { return m_error; }

private:
    bool fail(const QString& why);

    std::unique_ptr<QProcess> m_process;
    QRect m_area;
    QByteArray m_output;
    QString m_error;
};

} // namespace TestSupport
