#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace Gui {
class DesktopUrlOpener;
class WidgetDialogs;
} // namespace Gui

namespace MvpCore {
class MainPresenter;
class TorrentHandOver;
} // namespace MvpCore

namespace MvpGui {
class MainWindow;
}

class QWidget;

// The application object: reads the settings, owns the main window and presenter, and
// frees the settings at exit.
class PaxwellClient : public QObject
{
    Q_OBJECT

public:
    // `startHidden`: the window stays in the tray until the user opens it, unless the start
    // needs the user (no account yet, the server to be chosen).
    explicit PaxwellClient(bool startHidden = false, QObject* parent = nullptr);
    ~PaxwellClient() override;

    // Reads the settings, then creates the window and the main presenter, whose construction
    // runs the start-up flow. False when a settings file could not be read; the program then
    // ends with 1.
    bool exec();

    // The window a later start raises; null before exec() succeeded.
    QWidget* activationWindow() const;

    // The torrents this start was given: they wait until the built-in client may add them.
    void openStartTorrents(const QStringList& items);

public slots:
    // A later start: the window opens, and the torrent files (absolute paths) and magnet
    // links it was given go to the built-in client.
    void handleMessage(const QStringList& items);

private:
    bool readUserSettings();
    bool readApplicationSettings();
    bool readTorrentSettings();
    static QString settingsFilePath(const QString& fileName);

    // The real boxes and the desktop's browser, shared by the window and the presenter; both
    // must outlive them, so they are declared first and go last.
    std::unique_ptr<Gui::WidgetDialogs> m_dialogs;
    std::unique_ptr<Gui::DesktopUrlOpener> m_urlOpener;
    // Deleted by the destructor in this order: the presenter still talks to its view while it
    // stops the tunnel and gives an external client its own settings back.
    MvpCore::MainPresenter* m_presenter = nullptr;
    MvpGui::MainWindow* m_window = nullptr;
    // Ends before the presenter, whose client presenter and model it uses.
    std::unique_ptr<MvpCore::TorrentHandOver> m_handOver;
    bool m_startHidden = false;
};
