/*
 * Answers the dialog requests with Qt widgets. Each dialog is parented to the window of the
 * requesting view and run modally from the heap through execGuarded. Its result is then read back
 * into the request's answer type. The message, file, folder, text and host-key dialogs are made
 * for each call and deleted afterwards. The restart dialog is kept in m_restartDialog and reused,
 * so a second request while it is open only brings it forward.
 */
#include "gui/widgetdialogs.h"

#include "gui/clientrestartdialog.h"
#include "gui/hostkeydialog.h"
#include "mvpcore/connectionstate.h"
#include "mvpcore/viewsignals.h"

#include <QDebug>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace Gui {

// The seam's values are the widget layer's own, so they convert one to one.
static_assert(int(MvpCore::IDialogs::Icon::NoIcon) == QMessageBox::NoIcon);
static_assert(int(MvpCore::IDialogs::Icon::Information) == QMessageBox::Information);
static_assert(int(MvpCore::IDialogs::Icon::Warning) == QMessageBox::Warning);
static_assert(int(MvpCore::IDialogs::Icon::Critical) == QMessageBox::Critical);
static_assert(int(MvpCore::IDialogs::Icon::Question) == QMessageBox::Question);
static_assert(unsigned(MvpCore::IDialogs::NoButton) == unsigned(QMessageBox::NoButton));
static_assert(unsigned(MvpCore::IDialogs::Ok) == unsigned(QMessageBox::Ok));
static_assert(unsigned(MvpCore::IDialogs::Yes) == unsigned(QMessageBox::Yes));
static_assert(unsigned(MvpCore::IDialogs::No) == unsigned(QMessageBox::No));
static_assert(unsigned(MvpCore::IDialogs::Cancel) == unsigned(QMessageBox::Cancel));

namespace {

// Unknown buttons are dropped before a message is shown, so the box never shows a button that
// cannot be named back.
constexpr unsigned KnownButtons = MvpCore::IDialogs::Ok | MvpCore::IDialogs::Yes
                                  | MvpCore::IDialogs::No | MvpCore::IDialogs::Cancel;

// Runs a dialog made on the heap: the parent window may go away while the dialog is open
// (and take its child with it), which a dialog on the stack would not survive. Returns
// whether the dialog is still there; `accepted` tells how it ended.
template <typename Dialog>
bool execGuarded(QPointer<Dialog>& dialog, bool* accepted)
{
    // exec runs a nested event loop. The QPointer is null afterwards when the dialog was destroyed
    // meanwhile, and then the result is not read.
    const int result = dialog->exec();
    if (!dialog)
        return false;
    *accepted = result == QDialog::Accepted;
    return true;
}

// The file or folder chosen in the dialog; empty when it was cancelled.
QString chosenPath(QPointer<QFileDialog> dialog)
{
    bool accepted = false;
    if (!execGuarded(dialog, &accepted))
        return QString();
    // value(0) gives an empty string when nothing was selected.
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}

} // namespace

WidgetDialogs::WidgetDialogs() = default;

WidgetDialogs::~WidgetDialogs()
{
    delete m_restartDialog;
}

QWidget* WidgetDialogs::parentWindow(MvpCore::ViewSignals* carrier)
{
    // Without a carrier, or when its view is not a widget, the dialog gets no parent and opens as
    // a top-level window.
    auto* view = carrier ? qobject_cast<QWidget*>(carrier->view()) : nullptr;
    return view ? view->window() : nullptr;
}

MvpCore::IDialogs::Button WidgetDialogs::escapeButton(Buttons buttons)
{
    // The order decides the escape answer: Yes with No gives No; Ok with Cancel gives Cancel; Ok
    // alone gives Ok.
    for (Button button : {Cancel, No, Ok, Yes}) {
        if (buttons.testFlag(button))
            return button;
    }
    return NoButton;
}

MvpCore::IDialogs::Button WidgetDialogs::showMessage(const Message& message)
{
    // Example: Yes|No with an unknown bit keeps Yes|No. No known button at all gives Ok, so the
    // box always has a way to close.
    Buttons buttons = Buttons::fromInt(message.buttons.toInt() & KnownButtons);
    if (!buttons)
        buttons = Ok;
    const Button escape = escapeButton(buttons);

    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Icon(message.icon), message.title,
                                                message.text,
                                                QMessageBox::StandardButtons(buttons.toInt()),
                                                parentWindow(message.parent));
    // Texts may come from the service or from the user's files: never rich text.
    box->setTextFormat(Qt::PlainText);
    // A default that is not among the shown buttons is ignored, and the box keeps its own choice.
    if (message.defaultButton != NoButton && buttons.testFlag(message.defaultButton))
        box->setDefaultButton(QMessageBox::StandardButton(message.defaultButton));
    box->setEscapeButton(QMessageBox::StandardButton(escape));

    // The log keeps what the user was told, as with the tray's messages.
    qDebug().noquote() << QStringLiteral("Message box: %1: %2").arg(message.title, message.text);
    box->exec();
    // When the parent took the box with it, the answer is the escape button, as if the user had
    // cancelled.
    if (!box)
        return escape;
    const unsigned pressed = box->standardButton(box->clickedButton());
    delete box;
    // Any pressed value that is not among the shown buttons maps to the escape button.
    return buttons.testFlag(Button(pressed)) ? Button(pressed) : escape;
}

QString WidgetDialogs::openFileName(const FileRequest& request)
{
    auto* dialog = new QFileDialog(parentWindow(request.parent), request.caption, request.folder,
                                   request.filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return chosenPath(dialog);
}

QString WidgetDialogs::existingFolder(const FolderRequest& request)
{
    auto* dialog = new QFileDialog(parentWindow(request.parent), request.caption, request.folder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return chosenPath(dialog);
}

std::optional<QString> WidgetDialogs::textInput(const TextRequest& request)
{
    QPointer<QInputDialog> dialog = new QInputDialog(parentWindow(request.parent));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(request.title);
    dialog->setLabelText(request.label);
    dialog->setTextEchoMode(QLineEdit::Normal);
    dialog->setTextValue(request.text);
    // The label text comes from the request, so every label of the input dialog is switched to
    // plain text before it shows.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    bool accepted = false;
    if (!execGuarded(dialog, &accepted))
        return std::nullopt;
    // An empty optional means cancelled; an accepted empty entry gives an optional holding an
    // empty string.
    std::optional<QString> text;
    if (accepted)
        text = dialog->textValue();
    delete dialog;
    return text;
}

MvpCore::IDialogs::ClientRestartAnswer
WidgetDialogs::askClientRestart(const ClientRestartRequest& request)
{
    ClientRestartAnswer answer;
    answer.alwaysAsk = request.alwaysAsk;
    // A request while the dialog is showing starts no nested exec. It raises the open dialog and
    // reports AlreadyOpen, with the caller's alwaysAsk unchanged.
    if (m_restartDialog && m_restartDialog->isVisible()) {
        m_restartDialog->raise();
        m_restartDialog->activateWindow();
        m_restartDialog->setFocus();
        answer.outcome = ClientRestartAnswer::AlreadyOpen;
        return answer;
    }
    if (!m_restartDialog)
        m_restartDialog = new ClientRestartDialog(parentWindow(request.parent));
    QPointer<ClientRestartDialog> dialog = m_restartDialog;
    // Each setter rebuilds and refits the question, so after both calls the text matches the
    // request.
    dialog->setBuiltinClient(request.builtinClient);
    dialog->setAppName(request.clientName);
    dialog->setWindowTitle(request.title);
    dialog->setAlwaysAskChecked(request.alwaysAsk);
    bool accepted = false;
    // If the dialog disappeared during exec, the answer carries only the request's alwaysAsk.
    if (!execGuarded(dialog, &accepted))
        return answer;
    answer.outcome = accepted ? ClientRestartAnswer::Accepted : ClientRestartAnswer::Rejected;
    // The dialog is not deleted here; it is kept for the next request.
    answer.alwaysAsk = dialog->isAlwaysAskChecked();
    return answer;
}

WidgetDialogs::HostKeyAnswer WidgetDialogs::askHostKeyChange(const HostKeyRequest& request)
{
    MvpCore::ConnectionState state;
    state.phase = MvpCore::ConnectionState::Stopped;
    // A pinned request becomes HostKeyRejected, and that state hides the trust button.
    state.reason = request.pinned ? MvpCore::ConnectionState::HostKeyRejected
                                  : MvpCore::ConnectionState::HostKeyChanged;
    state.serverName = request.serverName;
    state.detail = request.fingerprint;
    QPointer<HostKeyDialog> dialog = new HostKeyDialog(state, parentWindow(request.parent));
    dialog->setWindowTitle(request.title);
    // The log keeps what the user was asked, as with the message boxes.
    qDebug().noquote() << QStringLiteral("Message box: %1: %2")
                              .arg(request.title, MvpCore::ConnectionStateText::sentence(state));
    bool accepted = false;
    if (!execGuarded(dialog, &accepted))
        return HostKeyAnswer::Disconnect;
    // Trust counts only when the dialog offered it, so an accepted dialog in the pinned case still
    // disconnects.
    const bool trusted = accepted && dialog->offersTrust();
    delete dialog;
    return trusted ? HostKeyAnswer::TrustNewKey : HostKeyAnswer::Disconnect;
}

} // namespace Gui
