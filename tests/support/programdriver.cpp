/*
 * Drives the program under test from outside, as a user would, through xdotool and screen grabs.
 * Windows are found by title and size, clicks go to fixed points of the main window, and states
 * are read from the colours of known pixels or from lines the program writes to its log. Most
 * actions return false on failure and leave the reason in m_error through fail(), so they chain
 * with && and stop at the first step that fails. waitForMainWindow() must find the window before
 * clicks and grabs, which measure from its top-left corner; markLog() sets where log waits start
 * reading.
 */
#include "support/programdriver.h"

#include "support/runcommand.h"
#include "support/screendriver.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QList>
#include <QThread>

#include <cstdlib>
#include <functional>

namespace TestSupport {

namespace {

// The palette's state colours (resources/palette.conf).
const QColor okColour(0x2e, 0x9d, 0x57);
const QColor warnColour(0xe3, 0xa2, 0x1a);
const QColor dangerColour(0xcf, 0x40, 0x36);
const QColor offColour(0x87, 0x96, 0xa2);

// The header's status panel, in the main window.
const QRect statusPanel(671, 18, 132, 28);
// The wizard's Continue button, which the built-in client's page replaces.
const QPoint wizardContinue(695, 423);
const QColor accentColour(0x0e, 0x8a, 0x86);
const QColor accentHoverColour(0x14, 0xa3, 0x9e);
// The header band, which the login form hides: points of it where nothing else is painted.
const QColor nightColour(0x14, 0x21, 0x2b);
// headerShown() needs every point here to be the night colour.
const QList<QPoint> headerBand{{812, 4}, {400, 60}};

// Period between checks in each poll unless a caller gives its own.
constexpr int pollMs = 100;
// Passed to each xdotool run as its time limit.
constexpr int xdotoolTimeoutMs = 5000;

CommandResult xdotool(const QStringList& arguments)
{
    return runCommand(QStringLiteral("xdotool"), arguments, xdotoolTimeoutMs);
}

// Visible windows whose title matches `pattern` (a regular expression), oldest first.
QList<quintptr> visibleWindows(const QString& pattern)
{
    // xdotool prints one window id per line; lines that do not parse as numbers, such as the empty
    // one after the last newline, are dropped.
    const CommandResult result = xdotool(
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
    QList<quintptr> windows;
    for (const QByteArray& line : result.output.split('\n')) {
        bool ok = false;
        const quintptr window = line.trimmed().toULongLong(&ok);
        if (ok)
            windows.append(window);
    }
    return windows;
}

// Anchors and escapes the title, so "Open torrent file" matches only that exact title and
// characters such as '(' match themselves.
QString exactTitle(const QString& title)
{
    return QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
}

// Tries the condition at once, then after each period until it holds or the time is up; a timeout
// of 0 gives exactly one check.
bool pollUntil(const std::function<bool()>& condition, int timeoutMs, int periodMs = pollMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(periodMs);
    }
}

// Each channel may differ from the wanted colour by up to 24, so nearby shades still match; a
// point outside the image, or a null image, never matches.
bool isColour(const QImage& image, const QPoint& point, const QColor& colour)
{
    if (!image.valid(point))
        return false;
    const QColor pixel = image.pixelColor(point);
    return std::abs(pixel.red() - colour.red()) <= 24 && std::abs(pixel.green() - colour.green()) <= 24
        && std::abs(pixel.blue() - colour.blue()) <= 24;
}

} // namespace

// Maps each place to a point in window coordinates and the widget's object name; the logout point
// is summed from offsets: x 16+268+50 = 334, y 64+4+78+17 = 163. An unknown value gives a null
// point and an empty name.
ProgramDriver::PlaceInfo ProgramDriver::placeInfo(Place place)
{
    // Window coordinates: the header band takes the top 64 pixels, the pages lie below it.
    constexpr int page = 64;
    switch (place) {
    case Place::LoginName: return {{598, 122}, "username"};
    case Place::LoginPassword: return {{598, 192}, "password"};
    case Place::LoginButton: return {{598, 247}, "pushButton"};
    case Place::ConnectionSelector: return {{194, 32}, "connectionButton"};
    case Place::ClientSelector: return {{282, 32}, "clientButton"};
    case Place::AccountSelector: return {{370, 32}, "statisticsButton"};
    case Place::HelpSelector: return {{458, 32}, "helpButton"};
    case Place::EncryptionBox: return {{591, 40}, "comboBox"};
    case Place::WizardBuiltinClient: return {{102, 159}, "qvClientButton"};
    case Place::WizardContinue: return {wizardContinue, "nextButton"};
    case Place::AddTorrentButton: return {{55, page + 27}, "openButton"};
    case Place::MagnetButton: return {{167, page + 27}, "magnetUriButton"};
    case Place::RemoveButton: return {{289, page + 27}, "removeButton"};
    case Place::StartButton: return {{370, page + 27}, "startButton"};
    case Place::StopButton: return {{442, page + 27}, "stopButton"};
    case Place::FirstTorrentRow: return {{185, page + 96}, "torrentsTableView"};
    case Place::LogoutButton: return {{16 + 268 + 50, page + 4 + 78 + 17}, "unlinkButton"};
    case Place::SupportQuestion: return {{440, page + 194 + 84}, "questionText"};
    case Place::SupportSendButton: return {{720, page + 376 + 18}, "sendDataButton"};
    // Rows are 38 pixels high.
    case Place::SecondTorrentRow: return {{185, page + 96 + 38}, "torrentsTableView"};
    }
    return {{}, ""};
}

ProgramDriver::ProgramDriver(const QString& logPath)
    : m_logPath(logPath)
{
}

bool ProgramDriver::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool ProgramDriver::waitForMainWindow(int timeoutMs)
{
    return waitForMainWindow(timeoutMs, pollMs);
}

// Keeps the first visible window with the program's title and the main window's size as m_window,
// which later clicks and grabs measure from.
bool ProgramDriver::waitForMainWindow(int timeoutMs, int periodMs)
{
    // The close dialog and the magnet link's dialog share the title; the main window is the
    // one of its fixed size.
    const bool found = pollUntil([this] {
        for (quintptr window : visibleWindows(QStringLiteral("^Corvalis$"))) {
            if (viewableWindowArea(window).size() == QSize(823, 499)) {
                m_window = window;
                return true;
            }
        }
        return false;
    }, timeoutMs, periodMs);
    // Yields true when found; otherwise it records the reason and yields false.
    return found || fail(QStringLiteral("no main window on the screen"));
}

bool ProgramDriver::mainWindowShown() const
{
    for (quintptr window : visibleWindows(QStringLiteral("^Corvalis$"))) {
        if (viewableWindowArea(window).size() == QSize(823, 499))
            return true;
    }
    return false;
}

// Reads one pixel at the selector's x and y 62, in the bar under the selectors, which the chosen
// one paints in the accent hover colour.
bool ProgramDriver::selectorChosen(Place selector) const
{
    // The chosen selector's bar: its bottom 3 pixels, across its width.
    const QPoint bar(placeInfo(selector).point.x(), 62);
    return isColour(grabMainWindow(), bar, accentHoverColour);
}

QRect ProgramDriver::mainWindowArea() const
{
    // With no main window found this is empty, so clicks fail and grabs give a null image.
    return m_window ? viewableWindowArea(m_window) : QRect();
}

// Walks the matches newest first and skips the main window, since other windows may share its
// title; returns 0, with the reason set, when none shows in time.
quintptr ProgramDriver::waitForWindow(const QString& title, int timeoutMs)
{
    quintptr found = 0;
    pollUntil([&] {
        const QList<quintptr> windows = visibleWindows(exactTitle(title));
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (*it != m_window) {
                found = *it;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    if (!found)
        fail(QStringLiteral("no window \"%1\" on the screen").arg(title));
    return found;
}

bool ProgramDriver::waitForWindowGone(quintptr window, int timeoutMs)
{
    // A window counts as gone once its viewable area is no longer valid.
    return pollUntil([window] { return !viewableWindowArea(window).isValid(); }, timeoutMs)
        || fail(QStringLiteral("a window stays on the screen"));
}

// The same rule as waitForWindow(), checked once.
bool ProgramDriver::windowShown(const QString& title) const
{
    for (quintptr window : visibleWindows(exactTitle(title))) {
        if (window != m_window)
            return true;
    }
    return false;
}

bool ProgramDriver::click(Place place, Qt::MouseButton button, int count)
{
    return clickInMainWindow(placeInfo(place).point, button, count);
}

// Turns the window-relative `point` into screen coordinates by adding the window's top-left
// corner.
bool ProgramDriver::clickInMainWindow(const QPoint& point, Qt::MouseButton button, int count)
{
    const QRect area = mainWindowArea();
    if (!area.isValid())
        return fail(QStringLiteral("the main window is not on the screen"));
    // Taken before the click: a time measured from it may be long by xdotool's own start,
    // never short.
    const qint64 clickTime = QDateTime::currentMSecsSinceEpoch();
    if (!clickOnScreen(area.topLeft() + point, button, count))
        return fail(QStringLiteral("xdotool cannot click"));
    // Only a click that went through updates the time.
    m_lastClickTime = clickTime;
    return true;
}

bool ProgramDriver::type(const QString& text)
{
    // Each character as the keyboard gives it; the delay lets the program keep up.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text}).ok
        || fail(QStringLiteral("xdotool cannot type"));
}

bool ProgramDriver::key(const QString& keys)
{
    // Several keys one after the other, as "shift+Tab space": one argument each.
    const QStringList arguments = QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")}
        + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return xdotool(arguments).ok
        || fail(QStringLiteral("xdotool cannot press %1").arg(keys));
}

bool ProgramDriver::fillField(Place field, const QString& text)
{
    // Selects and deletes the old text before typing; an empty `text` only clears the field.
    return click(field) && key(QStringLiteral("ctrl+a")) && key(QStringLiteral("BackSpace"))
        && (text.isEmpty() || type(text));
}

QImage ProgramDriver::grabScreen() const
{
    return TestSupport::grabScreen(QRect(0, 0, -1, -1));
}

QImage ProgramDriver::grabMainWindow() const
{
    const QRect area = mainWindowArea();
    return area.isValid() ? TestSupport::grabScreen(area) : QImage();
}

QRect ProgramDriver::trayArea() const
{
    const QList<quintptr> hosts = visibleWindows(QStringLiteral("^panel$"));
    // The first visible window titled "panel" is taken as the tray host.
    return hosts.isEmpty() ? QRect() : viewableWindowArea(hosts.first());
}

// Returns the first visible window of the process whose area lies wholly inside the tray host; the
// host's area is fetched at the first viewable window.
QRect ProgramDriver::trayIconArea(qint64 pid) const
{
    const CommandResult result = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--pid"), QString::number(pid)});
    QRect tray;
    for (const QByteArray& line : result.output.split('\n')) {
        bool ok = false;
        const quintptr window = line.trimmed().toULongLong(&ok);
        if (!ok)
            continue;
        const QRect area = viewableWindowArea(window);
        if (!area.isValid())
            continue;
        // The program's other windows (main window, balloons) lie outside the tray host.
        if (tray.isNull())
            tray = trayArea();
        // With no tray host the rectangle stays null, contains() is false for every area, and the
        // result is empty.
        if (tray.contains(area))
            return area;
    }
    return QRect();
}

bool ProgramDriver::waitForTrayIcon(qint64 pid, int timeoutMs, int periodMs)
{
    return pollUntil([&] { return trayIconArea(pid).isValid(); }, timeoutMs, periodMs)
        || fail(QStringLiteral("no tray icon in the tray host"));
}

ProgramDriver::Status ProgramDriver::headerStatus() const
{
    const QImage window = grabMainWindow();
    if (window.isNull())
        return Status::Unknown;
    // Compares what dominantColour() gives for the status panel with the three state colours; any
    // other answer is Unknown.
    const QColor shown = dominantColour(window.copy(statusPanel), {okColour, warnColour, dangerColour});
    if (shown == okColour)
        return Status::Connected;
    if (shown == warnColour)
        return Status::Connecting;
    if (shown == dangerColour)
        return Status::Disconnected;
    return Status::Unknown;
}

bool ProgramDriver::headerShown() const
{
    const QImage window = grabMainWindow();
    for (const QPoint& point : headerBand) {
        if (!isColour(window, point, nightColour))
            return false;
    }
    return true;
}

ProgramDriver::Status ProgramDriver::trayStatus() const
{
    const QRect tray = trayArea();
    if (!tray.isValid())
        return Status::Unknown;
    // Unlike the header, the tray also shows the grey off colour, read as Disconnected, and its
    // red means Alarm.
    const QColor shown =
        dominantColour(TestSupport::grabScreen(tray), {okColour, warnColour, offColour, dangerColour});
    if (shown == okColour)
        return Status::Connected;
    if (shown == warnColour)
        return Status::Connecting;
    if (shown == offColour)
        return Status::Disconnected;
    if (shown == dangerColour)
        return Status::Alarm;
    return Status::Unknown;
}

bool ProgramDriver::waitForStatus(Status status, int timeoutMs)
{
    return pollUntil([&] { return headerStatus() == status; }, timeoutMs)
        || fail(QStringLiteral("the window does not show the status expected"));
}

bool ProgramDriver::waitForTrayStatus(Status status, int timeoutMs)
{
    return pollUntil([&] { return trayStatus() == status; }, timeoutMs)
        || fail(QStringLiteral("the tray icon does not show the status expected"));
}

// Returns the log past the mark set by markLog(); a file shorter than the mark was started afresh,
// so it is read from its start.
QByteArray ProgramDriver::logTail() const
{
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    if (log.size() < m_logMark)
        return log.readAll(); // a new run emptied the log
    log.seek(m_logMark);
    return log.readAll();
}

void ProgramDriver::markLog()
{
    // A missing log gives size 0, so later reads take the whole file.
    m_logMark = QFileInfo(m_logPath).size();
}

bool ProgramDriver::waitForTrayMessage(const QString& title, const QString& text, int timeoutMs)
{
    // With an empty text any message under that title matches, since only the title and ": " are
    // sought.
    QByteArray expected = "Tray message: " + title.toUtf8() + ": ";
    if (!text.isEmpty())
        expected += text.toUtf8();
    return pollUntil([&] { return logTail().contains(expected); }, timeoutMs)
        || fail(QStringLiteral("no tray message \"%1\" in the log").arg(title));
}

// The trailing $ with MultilineOption makes the text run to the end of its line, so "Connected"
// does not match a longer tooltip; with `pattern` the text is a regular expression.
bool ProgramDriver::waitForTrayToolTip(const QString& text, int timeoutMs, bool pattern)
{
    // A log line carries its time and level before the text.
    const QRegularExpression wanted(QStringLiteral("Tray tooltip: ")
                                    + (pattern ? text : QRegularExpression::escape(text)) + QLatin1Char('$'),
                                    QRegularExpression::MultilineOption);
    return pollUntil([&] { return wanted.match(QString::fromUtf8(logTail())).hasMatch(); }, timeoutMs)
        || fail(QStringLiteral("no tray tooltip \"%1\" in the log").arg(text));
}

QString ProgramDriver::trayToolTip() const
{
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    // Scans the whole log, not just the part after the mark, and keeps the last match: the tooltip
    // most recently logged.
    static const QRegularExpression line(QStringLiteral("Tray tooltip: ([^\n]*)$"), QRegularExpression::MultilineOption);
    QString last;
    QRegularExpressionMatchIterator matches = line.globalMatch(QString::fromUtf8(log.readAll()));
    while (matches.hasNext())
        last = matches.next().captured(1);
    return last;
}

bool ProgramDriver::waitForMessageBox(const QString& title, const QString& text, int timeoutMs)
{
    const QByteArray expected = "Message box: " + title.toUtf8() + ": " + text.toUtf8();
    return pollUntil([&] { return logTail().contains(expected); }, timeoutMs)
        || fail(QStringLiteral("no message box \"%1\" in the log").arg(title));
}

bool ProgramDriver::signIn(const QString& name, const QString& password)
{
    // Finds the main window first when no earlier call has.
    if (!m_window && !waitForMainWindow(screenTimeoutMs))
        return false;
    if (!fillField(Place::LoginName, name) || !fillField(Place::LoginPassword, password)
        || !click(Place::LoginButton))
        return false;
    // Either the main area replaces the form, or the service's answer comes in a box.
    bool warned = false;
    // For up to 30 seconds: a "Warning" window means refusal, while a known header status or the
    // painted header band means the form was replaced.
    const bool answered = pollUntil([&] {
        warned = windowShown(QStringLiteral("Warning"));
        return warned || headerStatus() != Status::Unknown || headerShown();
    }, 30000);
    if (!answered)
        return fail(QStringLiteral("the login form got no answer"));
    if (warned)
        return fail(QStringLiteral("the service refused the login"));
    return true;
}

bool ProgramDriver::linkBuiltinClient()
{
    // Once Continue is clicked, its pixel leaving the accent colour means the wizard's page is
    // gone.
    if (!openPage(Place::ClientSelector) || !click(Place::WizardBuiltinClient)
        || !click(Place::WizardContinue))
        return false;
    return pollUntil([this] {
        return !isColour(grabMainWindow(), wizardContinue, accentColour);
    }, screenTimeoutMs) || fail(QStringLiteral("the wizard stays on the screen"));
}

bool ProgramDriver::logOut()
{
    if (!openPage(Place::AccountSelector) || !click(Place::LogoutButton))
        return false;
    const quintptr question = waitForWindow(QStringLiteral("Confirmation request"), screenTimeoutMs);
    if (!question)
        return false;
    QThread::msleep(300);
    // Yes is the question's default button.
    return key(QStringLiteral("Return")) && waitForWindowGone(question, screenTimeoutMs)
        && waitForTrayStatus(Status::Disconnected, screenTimeoutMs);
}

bool ProgramDriver::openPage(Place selector)
{
    if (!click(selector))
        return false;
    // The page changes within the click's own event; a moment for it to be painted.
    QThread::msleep(300);
    return true;
}

bool ProgramDriver::enterPathInDialog(const QString& title, const QString& path)
{
    const quintptr dialog = waitForWindow(title, screenTimeoutMs);
    if (!dialog)
        return false;
    // The file name field has the focus when the dialog opens.
    QThread::msleep(300);
    return key(QStringLiteral("ctrl+a")) && type(path) && key(QStringLiteral("Return"))
        && waitForWindowGone(dialog, screenTimeoutMs);
}

bool ProgramDriver::chooseFolder(const QString& folder)
{
    return enterPathInDialog(QStringLiteral("Choose path to save the torrent"),
                             QDir(folder).absolutePath());
}

// Each step runs only if the one before succeeded: page, button, file dialog, then the dialog for
// the save folder.
bool ProgramDriver::addTorrentFile(const QString& torrentPath, const QString& saveFolder)
{
    return openPage(Place::ClientSelector) && click(Place::AddTorrentButton)
        && enterPathInDialog(QStringLiteral("Open torrent file"), torrentPath)
        && chooseFolder(saveFolder);
}

bool ProgramDriver::addMagnetLink(const QString& uri, const QString& saveFolder)
{
    return openPage(Place::ClientSelector) && click(Place::MagnetButton)
        && enterPathInDialog(QStringLiteral("Corvalis"), uri) && chooseFolder(saveFolder);
}

bool ProgramDriver::openTrayMenu()
{
    QRect tray;
    // The host's window may be out of sight for a moment while it lays out its icons.
    if (!pollUntil([&] { return (tray = trayArea()).isValid(); }, screenTimeoutMs))
        return fail(QStringLiteral("no tray host on the screen"));
    // Right-clicks the host's centre, then waits half a second for the menu.
    if (!clickOnScreen(tray.center(), Qt::RightButton))
        return fail(QStringLiteral("xdotool cannot click"));
    QThread::msleep(500);
    return true;
}

bool ProgramDriver::doubleClickTrayIcon(qint64 pid)
{
    QRect icon;
    if (!pollUntil([&] { return (icon = trayIconArea(pid)).isValid(); }, screenTimeoutMs))
        return fail(QStringLiteral("no tray icon in the tray host"));
    return clickOnScreen(icon.center(), Qt::LeftButton, 2) || fail(QStringLiteral("xdotool cannot click"));
}

// A null `dialog` with true means no window with the program's title came within 3 seconds, i.e.
// the program exited without asking.
bool ProgramDriver::chooseExitFromTrayMenu(quintptr* dialog)
{
    *dialog = 0;
    // Up from a fresh menu selects its last entry, Exit.
    if (!openTrayMenu() || !key(QStringLiteral("Up")) || !key(QStringLiteral("Return")))
        return false;
    *dialog = waitForWindow(QStringLiteral("Corvalis"), 3000);
    if (*dialog)
        QThread::msleep(300);
    return true;
}

bool ProgramDriver::answerWindow(quintptr window, const QString& keys)
{
    return key(keys) && waitForWindowGone(window, screenTimeoutMs);
}

bool ProgramDriver::chooseExit(bool confirm)
{
    quintptr dialog = 0;
    if (!chooseExitFromTrayMenu(&dialog))
        return false;
    if (!dialog)
        return true; // the program does not ask
    // Yes is the dialog's default button; Escape is its No.
    return answerWindow(dialog, confirm ? QStringLiteral("Return") : QStringLiteral("Escape"));
}

// Areas of the process's visible windows other than the main window, in xdotool's order.
QList<QRect> ProgramDriver::programWindows(qint64 pid) const
{
    const CommandResult result = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--pid"), QString::number(pid)});
    QList<QRect> areas;
    for (const QByteArray& line : result.output.split('\n')) {
        bool ok = false;
        const quintptr window = line.trimmed().toULongLong(&ok);
        if (!ok || window == m_window)
            continue;
        const QRect area = viewableWindowArea(window);
        if (area.isValid())
            areas.append(area);
    }
    return areas;
}

// Looks for a window of the process outside the tray host but within a band reaching 400 pixels
// left of it and 300 below; a 200x30 host at (1000,0) gives a 600x330 band at (600,0).
QRect ProgramDriver::waitForBalloon(qint64 pid, int timeoutMs)
{
    const QRect tray = trayArea();
    if (!tray.isValid()) {
        fail(QStringLiteral("no tray host on the screen"));
        return QRect();
    }
    // The icon's own window lies inside the tray host; the balloon points at the icon from
    // below it.
    const QRect near = tray.adjusted(-400, 0, 0, 300);
    QRect balloon;
    pollUntil([&] {
        for (const QRect& area : programWindows(pid)) {
            if (!tray.contains(area) && near.intersects(area)) {
                balloon = area;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    if (balloon.isNull())
        fail(QStringLiteral("no balloon at the tray icon"));
    return balloon;
}

// A zero timeout makes each look a single check; the earlier error is restored, so finding no
// balloon here is not a failure.
bool ProgramDriver::dismissBalloon(qint64 pid)
{
    const QString error = m_error;
    const QRect balloon = waitForBalloon(pid, 0);
    m_error = error;
    if (balloon.isNull())
        return true;
    // A click on the balloon closes it, as it does for the user.
    if (!clickOnScreen(balloon.center()))
        return fail(QStringLiteral("xdotool cannot click"));
    return pollUntil([&] { return waitForBalloon(pid, 0).isNull(); }, screenTimeoutMs)
        || fail(QStringLiteral("the balloon stays on the screen"));
}

QRect ProgramDriver::hoverTrayIcon(qint64 pid, int timeoutMs)
{
    const QRect icon = trayIconArea(pid);
    if (!icon.isValid()) {
        fail(QStringLiteral("no tray icon in the tray host"));
        return QRect();
    }
    const QRect tray = trayArea();
    // The band reaches 400 pixels to either side and 300 below; only a window there lower than 120
    // pixels counts as the tooltip.
    const QRect near = tray.adjusted(-400, 0, 400, 300);
    // In and out of the icon, so that the tooltip starts afresh.
    if (!xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(tray.bottom() + 200)}).ok
        || !xdotool({QStringLiteral("mousemove"), QString::number(icon.center().x()), QString::number(icon.center().y())}).ok) {
        fail(QStringLiteral("xdotool cannot move the pointer"));
        return QRect();
    }
    QRect tip;
    pollUntil([&] {
        for (const QRect& area : programWindows(pid)) {
            if (!tray.contains(area) && near.intersects(area) && area.height() < 120) {
                tip = area;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    if (tip.isNull())
        fail(QStringLiteral("no tooltip at the tray icon"));
    return tip;
}

// Saves the whole screen, not just the main window, and returns the file's path, or an empty
// string when saving fails.
QString ProgramDriver::saveScreenshot(const QString& folder, const QString& name) const
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return grabScreen().save(path) ? path : QString();
}

} // namespace TestSupport
