#pragma once

#include "mvpcore/idialogs.h"

#include <QPointer>

class QWidget;

namespace Gui {

class ClientRestartDialog;

// The dialog seam as the user meets it: modal message boxes, file, folder and text dialogs
// over the window of the view that asks. Every text shows as plain text.
class WidgetDialogs final : public MvpCore::IDialogs
{
public:
    WidgetDialogs();
    ~WidgetDialogs() override;

    Button showMessage(const Message& message) override;
    QString openFileName(const FileRequest& request) override;
    QString existingFolder(const FolderRequest& request) override;
    std::optional<QString> textInput(const TextRequest& request) override;
    // One restart dialog, made on first use over the asking view's window.
    ClientRestartAnswer askClientRestart(const ClientRestartRequest& request) override;
    HostKeyAnswer askHostKeyChange(const HostKeyRequest& request) override;

    // The window that a dialog asked for through `carrier` belongs to: the window of the
    // carrier's view; null without a carrier or when the view is not a widget.
    static QWidget* parentWindow(MvpCore::ViewSignals* carrier);
    // What closing a box with these buttons answers: Cancel, else No, else Ok, else Yes.
    static Button escapeButton(Buttons buttons);

private:
    QPointer<ClientRestartDialog> m_restartDialog;
};

} // namespace Gui
