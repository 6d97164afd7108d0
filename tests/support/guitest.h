#pragma once

#include <QObject>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include "support/formdriver.h"
#include "support/screenshots.h"

#include <functional>

class QAbstractButton;
class QApplication;
class QWidget;

namespace TestSupport {

// What the private display offers besides the screen.
enum class DisplayExtras {
    None,
    // A system tray host (trayer) that embeds tray icons, and no session bus: Qt then shows a
    // tray icon in the host's window and its messages in Qt's own balloon, both of which a
    // test can look at (see screendriver.h).
    TrayHost,
};

// Runs `tests` in a second copy of this test program, whose windows go to a private Xvfb
// display (platform xcb): real windows, a real pointer and keyboard focus, for tests of the
// widgets themselves. Returns the copy's exit code; fails when no display can be had.
int runOnXvfb(int argc, char** argv, const std::function<int(int, char**)>& tests,
              DisplayExtras extras = DisplayExtras::None);

// Gives the test's application the program's own look: its style, font and application-wide
// style sheet, so widgets are measured and shown as the user sees them.
void useProgramLook(QApplication* application);

// The widget of `window` that has (or last had) the keyboard focus, or the window itself:
// where a key the user presses in that window goes.
QWidget* focusTarget(QWidget* window);

// Checks one widget of a form built like a designer form: found by its object name, of the
// class named, with the text given (an empty one is not checked), lying inside `page`.
void verifyFormWidget(QWidget* form, const QString& name, const QString& className,
                      const QString& text, const QRect& page);

// Types the text into the widget key by key, as a keyboard would, newlines as Return; also
// letters that QTest's own typing cannot produce.
void typeText(QWidget* widget, const QString& text);

// Answers the next modal dialog as the user would. Once a modal dialog is on the screen,
// `answer` gets it, to look at it and then press its buttons or keys. If no dialog comes
// within `timeoutMs`, or the dialog is still open `timeoutMs` after the answer, the dialog
// is rejected, so that a failing test ends instead of hanging in the dialog's own loop.
class ModalDriver : public QObject
{
    Q_OBJECT

public:
    explicit ModalDriver(std::function<void(QWidget*)> answer, int timeoutMs = 10000);
    ~ModalDriver() override;

    // Whether a dialog came and got its answer.
    bool answered() const { return m_answered; }
    // Whether the driver had to close the dialog itself.
    bool forcedClose() const { return m_forcedClose; }

private:
    void poll();
    void forceClose(QWidget* modal);

    std::function<void(QWidget*)> m_answer;
    int m_timeoutMs;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_dialog;
    bool m_answered = false;
    bool m_forcedClose = false;
};

} // namespace TestSupport

// A main() that runs the test class on a private Xvfb display.
#define CORVALIS_XVFB_TEST_MAIN(TestObject)                                                  \
    CORVALIS_XVFB_TEST_MAIN_WITH(TestObject, TestSupport::DisplayExtras::None)

// The same with a system tray host on the display.
#define CORVALIS_XVFB_TRAY_TEST_MAIN(TestObject)                                             \
    CORVALIS_XVFB_TEST_MAIN_WITH(TestObject, TestSupport::DisplayExtras::TrayHost)

#define CORVALIS_XVFB_TEST_MAIN_WITH(TestObject, extras)                                     \
    int main(int argc, char** argv)                                                          \
    {                                                                                        \
        return TestSupport::runOnXvfb(                                                       \
            argc, argv,                                                                      \
            [](int count, char** arguments) {                                                \
                QApplication app(count, arguments);                                          \
                TestSupport::useProgramLook(&app);                                           \
                TestObject test;                                                             \
                return QTest::qExec(&test, count, arguments);                                \
            },                                                                               \
            extras);                                                                         \
    }
