#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace Gui {
class DesktopUrlOpener;
class WidgetDialogs;
} // namespace Gui

namespace MvpCore {
class MainPresenter;
}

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
    explicit PaxwellClient(QObject* parent = nullptr);
    ~PaxwellClient() override;

    // Reads the settings, then creates the window and the main presenter, whose construction
    // runs the start-up flow. False when a settings file could not be read; the program then
    // ends with 1.
    bool exec();

    // The window a later start raises; null before exec() succeeded.
    QWidget* activationWindow() const;

public slots:
    // A message from a later start: the path of a torrent file, or empty.
    void handleMessage(const QString& message);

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
};
