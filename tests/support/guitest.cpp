#include "support/guitest.h"

#include "support/xvfbdisplay.h"

#include "util/graphics/graphics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QPixmap>
#include <QProcess>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace TestSupport {

namespace {

// Set in the copy that runs the tests, so it does not start a display of its own.
constexpr char OnDisplayVariable[] = "CORVALIS_TEST_ON_XVFB";

} // namespace

int runOnXvfb(int argc, char** argv, const std::function<int(int, char**)>& tests,
              DisplayExtras extras)
{
    if (qEnvironmentVariableIsSet(OnDisplayVariable))
        return tests(argc, argv);

    QCoreApplication app(argc, argv);
    XvfbDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "FAIL: no X display for the widget tests: %s\n",
                     qPrintable(display.errorString()));
        return 1;
    }
    QProcessEnvironment environment = display.environment();
    environment.insert(QLatin1String(OnDisplayVariable), QStringLiteral("1"));
    if (extras == DisplayExtras::TrayHost) {
        if (!display.startTray()) {
            std::fprintf(stderr, "FAIL: no tray host for the tests: %s\n",
                         qPrintable(display.errorString()));
            return 1;
        }
        // Without a session bus Qt cannot hand the icon and its messages to a desktop's
        // notifier (and cannot reach the user's own desktop): it embeds the icon in the tray
        // host and shows messages in its own balloon.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    }
    QProcess copy;
    copy.setProcessEnvironment(environment);
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    if (!copy.waitForStarted(10000) || !copy.waitForFinished(-1)) {
        std::fprintf(stderr, "FAIL: the tests did not run: %s\n", qPrintable(copy.errorString()));
        return 1;
    }
    if (copy.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "FAIL: the tests crashed\n");
        return 1;
    }
    return copy.exitCode();
}

void useProgramLook(QApplication* application)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Plumb-Regular.otf"));
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/qvclient.qss"), application);
}

QWidget* focusTarget(QWidget* window)
{
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}

void verifyFormWidget(QWidget* form, const QString& name, const QString& className,
                      const QString& text, const QRect& page)
{
    QWidget* widget = form->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    if (!text.isEmpty())
        QCOMPARE(widget->property("text").toString(), text);
    QVERIFY2(page.contains(widget->geometry()), qPrintable(name + QStringLiteral(" lies outside")));
}

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        // Letters and digits have a key of the same code; anything else comes as its text.
        const char16_t code = c.toUpper().unicode();
        const bool hasKey = code < 0x80 && QChar(code).isLetterOrNumber();
        QTest::sendKeyEvent(QTest::Click, widget, hasKey ? Qt::Key(code) : Qt::Key_unknown,
                            QString(c), Qt::NoModifier);
    }
}

ModalDriver::ModalDriver(std::function<void(QWidget*)> answer, int timeoutMs)
    : m_answer(std::move(answer))
    , m_timeoutMs(timeoutMs)
{
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start(20);
    m_clock.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::poll()
{
    if (!m_answered) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->windowHandle()
            && modal->windowHandle()->isExposed()) {
            m_timer.stop();
            m_answered = true;
            m_dialog = modal;
            m_clock.restart();
            m_answer(modal);
            // A check in the answer failed before it could answer: no need to wait for it.
            if (QTest::currentTestFailed() && m_dialog && m_dialog->isVisible()) {
                forceClose(m_dialog);
                return;
            }
            m_timer.start();
        } else if (m_clock.hasExpired(m_timeoutMs)) {
            m_timer.stop();
            // A dialog that never came to the screen must not keep the test waiting either.
            forceClose(modal);
        }
        return;
    }
    if (!m_dialog || !m_dialog->isVisible()) {
        m_timer.stop();
    } else if (m_clock.hasExpired(m_timeoutMs)) {
        m_timer.stop();
        forceClose(m_dialog);
    }
}

void ModalDriver::forceClose(QWidget* modal)
{
    if (!modal)
        return;
    m_forcedClose = true;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace TestSupport
