#pragma once

#include <QFlags>
#include <QString>

#include <optional>

namespace MvpCore {

class ViewSignals;

// Every message box, question box and file, folder or text dialog that a model or a presenter
// shows goes through this seam. The program answers with the real modal dialogs; tests answer
// at once from their own script, so no test ever waits on a box.
//
// All texts are shown as plain text, never as rich text: some come from the service (its
// error texts) or from the user's files, and must not be able to bring in markup or links.
//
// `parent` names the view a dialog belongs to, through that view's signal carrier: the
// dialog is modal to that view's window. Null shows the dialog without a parent.
class IDialogs
{
public:
    // The values of the widgets layer's message box icons.
    enum class Icon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };
    // The values of the widgets layer's standard buttons.
    enum Button : unsigned {
        NoButton = 0x0,
        Ok = 0x400,
        Yes = 0x4000,
        No = 0x10000,
        Cancel = 0x400000,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    struct Message
    {
        ViewSignals* parent = nullptr;
        Icon icon = Icon::NoIcon;
        QString title;
        QString text;
        Buttons buttons = Ok;
        // The button that Return presses; NoButton leaves the choice to the dialog.
        Button defaultButton = NoButton;
    };

    // An open-file dialog for one existing file.
    struct FileRequest
    {
        ViewSignals* parent = nullptr;
        QString caption;
        QString folder; // where the dialog starts
        QString filter; // e.g. "Torrent files (*.torrent)"
    };

    // A dialog that chooses an existing folder and shows folders only.
    struct FolderRequest
    {
        ViewSignals* parent = nullptr;
        QString caption;
        QString folder;
    };

    // A one-line text input with normal echo.
    struct TextRequest
    {
        ViewSignals* parent = nullptr;
        QString title;
        QString label;
        QString text; // what the field holds at first
    };

    // The question before a new connection point restarts the torrent client, with its
    // "Always perform this check" box. The program asks it with its own dialog.
    struct ClientRestartRequest
    {
        ViewSignals* parent = nullptr;
        QString title;              // the window title: the program's name
        QString clientName;         // the external client that will restart
        bool builtinClient = false; // the built-in client restarts with the whole program
        bool alwaysAsk = true;      // the box's state as the dialog opens
    };

    struct ClientRestartAnswer
    {
        // AlreadyOpen: the dialog was open already (a second request while the first waits);
        // it was brought to the front and this request changes nothing.
        enum Outcome { Accepted, Rejected, AlreadyOpen };
        Outcome outcome = Rejected;
        bool alwaysAsk = true; // the box's state as the dialog closed
    };

    // The question when a server's SSH key is not the one known for it.
    struct HostKeyRequest
    {
        ViewSignals* parent = nullptr;
        QString title;       // the window title: the program's name
        QString serverName;
        QString fingerprint; // the new key's, "SHA256:..."
        // The service publishes the server's key and this is not it: no trust is offered.
        bool pinned = false;
    };
    // Disconnect is the default, and the answer of a closed dialog.
    enum class HostKeyAnswer { Disconnect, TrustNewKey };

    virtual ~IDialogs();

    // The button the user pressed. Closing the box (Escape, the title bar) answers its escape
    // button: Cancel or No when it has one, otherwise its only button.
    virtual Button showMessage(const Message& message) = 0;
    // The chosen file; empty when the dialog was cancelled.
    virtual QString openFileName(const FileRequest& request) = 0;
    // The chosen folder; empty when the dialog was cancelled.
    virtual QString existingFolder(const FolderRequest& request) = 0;
    // The text as entered (possibly empty); no value when the dialog was cancelled.
    virtual std::optional<QString> textInput(const TextRequest& request) = 0;
    // Closing the dialog rejects it.
    virtual ClientRestartAnswer askClientRestart(const ClientRestartRequest& request) = 0;
    // Never answers TrustNewKey for a pinned request.
    virtual HostKeyAnswer askHostKeyChange(const HostKeyRequest& request) = 0;

    // Message boxes with one OK button.
    Button information(ViewSignals* parent, const QString& title, const QString& text);
    Button warning(ViewSignals* parent, const QString& title, const QString& text);
    Button critical(ViewSignals* parent, const QString& title, const QString& text);
    // A question box; Yes and No with Yes the default unless told otherwise.
    Button question(ViewSignals* parent, const QString& title, const QString& text,
                    Buttons buttons = Buttons(Yes) | No, Button defaultButton = Yes);

protected:
    IDialogs() = default;
    IDialogs(const IDialogs&) = delete;
    IDialogs& operator=(const IDialogs&) = delete;

private:
    Button box(ViewSignals* parent, Icon icon, const QString& title, const QString& text,
               Buttons buttons, Button defaultButton);
};

} // namespace MvpCore

Q_DECLARE_OPERATORS_FOR_FLAGS(MvpCore::IDialogs::Buttons)
