#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

namespace TestSupport {

// Drives a running qvclient from outside, as its user does: it finds the program's windows on
// the X display of $DISPLAY, clicks at places of the fixed-size main window and types through
// the X server (xdotool), and looks at the screen. Nothing of the program is linked in: what
// the driver knows of the window is the table of places below, taken from the forms'
// geometry.
//
// What the driver sees:
// - the header's status pill ("Protected" in the ok colour, "Connecting..." and
//   "Reconnecting..." in the warn colour, "Not protected" in the danger colour) and the tray
//   icon's picture under the tray host (trayer's window "panel"): ok, warn, off and danger
//   colours for connected, connecting (or reconnecting), disconnected and the alarm of a
//   connection stopped for a reason the user must see to;
// - the tray icon's tooltip, as the program logs it ("Tray tooltip: TEXT", the line under the
//   program's name) whenever it changes, and as the tooltip window shows it under the pointer;
// - the program's windows by their titles (dialogs, message boxes);
// - the tray messages, as Qt's own balloon window appears next to the icon, and by their
//   texts in the program's log, which records every message it shows in the tray.
//
// Every wait is bounded; a failing step returns false and says why in errorString().
class ProgramDriver
{
public:
    // The places the driver clicks, each the middle of a widget of the main window.
    enum class Place {
        LoginName,
        LoginPassword,
        LoginButton,
        ConnectionSelector,
        ClientSelector,
        AccountSelector,
        HelpSelector,
        EncryptionBox,
        WizardBuiltinClient,
        WizardContinue,
        AddTorrentButton,
        MagnetButton,
        RemoveButton,
        StartButton,
        StopButton,
        FirstTorrentRow,
        LogoutButton,
        SupportQuestion,
        SupportSendButton,
        SecondTorrentRow,
    };

    struct PlaceInfo
    {
        QPoint point;       // in the main window
        const char* widget; // the object name of the widget that lies there
    };
    static PlaceInfo placeInfo(Place place);

    enum class Status { Unknown, Disconnected, Connecting, Connected, Alarm };

    // `logPath`: the program's application log ("applog.txt" in its log folder).
    explicit ProgramDriver(const QString& logPath = QString());

    QString errorString() const { return m_error; }
    // When the driver last clicked in the main window (milliseconds since the epoch).
    qint64 lastClickTime() const { return m_lastClickTime; }

    // Waits for the visible main window titled "Corvalis".
    bool waitForMainWindow(int timeoutMs);
    // Whether the main window is on the screen now.
    bool mainWindowShown() const;
    quintptr mainWindow() const { return m_window; }
    QRect mainWindowArea() const;

    // A visible top-level window whose title is `title` exactly; 0 after the time.
    quintptr waitForWindow(const QString& title, int timeoutMs);
    bool waitForWindowGone(quintptr window, int timeoutMs);
    // Whether a visible window titled `title` is on the screen now.
    bool windowShown(const QString& title) const;

    bool click(Place place, Qt::MouseButton button = Qt::LeftButton, int count = 1);
    bool clickInMainWindow(const QPoint& point, Qt::MouseButton button = Qt::LeftButton,
                           int count = 1);
    // Types into whatever has the keyboard focus.
    bool type(const QString& text);
    // Presses keys by their X names, such as "Return", "ctrl+a" or "Tab".
    bool key(const QString& keys);
    // Clicks a text field, empties it and types `text`.
    bool fillField(Place field, const QString& text);

    QImage grabMainWindow() const;
    QImage grabScreen() const;
    // The tray host's area on the screen; null without one.
    QRect trayArea() const;
    // Where the tray icon of the program with process id `pid` lies once the tray host has
    // embedded it and it is viewable; null before.
    QRect trayIconArea(qint64 pid) const;

    // Whether the header shows the selector as the chosen one (its accent bar under it).
    bool selectorChosen(Place selector) const;

    Status headerStatus() const;
    // Whether the header band is shown: the pages are, and the login form is not. At the
    // Standard level the header has no status panel.
    bool headerShown() const;
    Status trayStatus() const;
    bool waitForStatus(Status status, int timeoutMs);
    bool waitForTrayStatus(Status status, int timeoutMs);
    // Polls every `pollMs`: a short period for timing a start.
    bool waitForTrayIcon(qint64 pid, int timeoutMs, int pollMs);
    bool waitForMainWindow(int timeoutMs, int pollMs);

    // Whether the program's log holds a tray message with `title` (and `text`, when given)
    // written after the driver's mark; waits up to `timeoutMs`.
    bool waitForTrayMessage(const QString& title, const QString& text, int timeoutMs);
    // Whether the program's log holds a message box with `title` whose text begins with
    // `text`, written after the driver's mark; the log records every box the program shows
    // (but drops a line that repeats the one before it: the same box twice in a row is
    // logged once).
    bool waitForMessageBox(const QString& title, const QString& text, int timeoutMs);
    // Whether the program's log holds the tray tooltip `text` (the line under the program's
    // name) set after the driver's mark; waits up to `timeoutMs`. With `pattern`, `text` is a
    // regular expression the whole line must match.
    bool waitForTrayToolTip(const QString& text, int timeoutMs, bool pattern = false);
    // The tooltip the tray icon shows now, as last logged; empty when none was.
    QString trayToolTip() const;
    // Later waits for tray messages and boxes only look at what the log gains from here on.
    void markLog();

    // The steps of the user's main job.
    bool signIn(const QString& name, const QString& password);
    bool linkBuiltinClient();
    // Logout on the account page, confirmed; returns once the tray icon shows disconnected.
    bool logOut();
    bool openPage(Place selector);
    bool addTorrentFile(const QString& torrentPath, const QString& saveFolder);
    bool addMagnetLink(const QString& uri, const QString& saveFolder);
    // Right-clicks the tray icon and chooses Exit; answers the close dialog when it comes.
    bool chooseExit(bool confirm);
    // Right-clicks the tray icon; its menu is open afterwards (Escape closes it).
    bool openTrayMenu();
    // Double-clicks the tray icon of the process `pid`: the window comes up, or goes to the
    // tray when it is up and active.
    bool doubleClickTrayIcon(qint64 pid);
    // Answers the folder question that adding a torrent asks.
    bool chooseFolder(const QString& folder);
    // Chooses Exit from the tray menu; `dialog` gets the close dialog that asks, or 0 when
    // none came.
    bool chooseExitFromTrayMenu(quintptr* dialog);
    // Presses `keys` in the window on top (a box: "Return" for its default button, "Escape"
    // for its No) and waits for `window` to go.
    bool answerWindow(quintptr window, const QString& keys);

    // The visible windows of the process `pid` other than the main window.
    QList<QRect> programWindows(qint64 pid) const;
    // A window of the process `pid` next to the tray host but outside it, as Qt's own balloon
    // of a tray message appears when no notification service runs; null after the time.
    QRect waitForBalloon(qint64 pid, int timeoutMs);
    // Clicks away the balloon of the process `pid` if one is shown, so that the next one to
    // appear is a new message's.
    bool dismissBalloon(qint64 pid);

    // Rests the pointer on the tray icon of the process `pid` until its tooltip window shows
    // (a window of the process next to the tray host); its area, or null after the time.
    QRect hoverTrayIcon(qint64 pid, int timeoutMs);

    // Saves the whole screen as `folder`/`name`.png; the path, or empty on failure.
    QString saveScreenshot(const QString& folder, const QString& name) const;

    static constexpr int screenTimeoutMs = 10000;

private:
    bool enterPathInDialog(const QString& title, const QString& path);
    QByteArray logTail() const;
    bool fail(const QString& why);

    QString m_logPath;
    qint64 m_logMark = 0;
    quintptr m_window = 0;
    qint64 m_lastClickTime = 0;
    QString m_error;
};

} // namespace TestSupport
