/*
 * Every dialog method copies its request's fields into one common Request record and passes it to
 * take(), together with its own kind's queue and the answer a cancelled dialog would give. take()
 * records each request before it answers, so requests() lists answered and unanswered dialogs
 * alike. Answers come out of each kind's queue in the order the test queued them. The host-key
 * method may override the taken answer afterwards.
 */
#include "support/scripteddialogs.h"

#include <QDebug>

namespace TestSupport {

ScriptedDialogs::ScriptedDialogs() = default;

ScriptedDialogs::~ScriptedDialogs() = default;

template <typename Answer>
Answer ScriptedDialogs::take(QQueue<Answer>& answers, const Request& request,
                             const Answer& cancelled)
{
    // Recorded before any answer is chosen, so a dialog that falls back to the cancelled answer
    // still shows up in requests() and lastRequest().
    m_requests << request;
    if (!answers.isEmpty())
        return answers.dequeue();
    ++m_unanswered;
    qWarning() << "ScriptedDialogs: no answer queued for the dialog" << request.title;
    return cancelled;
}

int ScriptedDialogs::pendingAnswerCount() const
{
    // Adds up what is left in all six queues; a test that queued one message answer too many sees
    // 1 here.
    return int(m_messageAnswers.size() + m_fileAnswers.size() + m_folderAnswers.size()
               + m_textAnswers.size() + m_restartAnswers.size() + m_hostKeyAnswers.size());
}

MvpCore::IDialogs::Button ScriptedDialogs::showMessage(const Message& message)
{
    Request request;
    request.kind = Kind::Message;
    request.parent = message.parent;
    request.title = message.title;
    request.text = message.text;
    request.icon = message.icon;
    request.buttons = message.buttons;
    request.defaultButton = message.defaultButton;
    // With no answer queued, the message gets the button that closing the box would give, e.g.
    // Cancel for Ok|Cancel.
    return take(m_messageAnswers, request, escapeButton(message.buttons));
}

QString ScriptedDialogs::openFileName(const FileRequest& fileRequest)
{
    Request request;
    request.kind = Kind::OpenFile;
    request.parent = fileRequest.parent;
    request.title = fileRequest.caption;
    request.folder = fileRequest.folder;
    request.filter = fileRequest.filter;
    return take(m_fileAnswers, request, QString());
}

QString ScriptedDialogs::existingFolder(const FolderRequest& folderRequest)
{
    Request request;
    request.kind = Kind::Folder;
    request.parent = folderRequest.parent;
    request.title = folderRequest.caption;
    request.folder = folderRequest.folder;
    return take(m_folderAnswers, request, QString());
}

std::optional<QString> ScriptedDialogs::textInput(const TextRequest& textRequest)
{
    Request request;
    request.kind = Kind::Text;
    request.parent = textRequest.parent;
    request.title = textRequest.title;
    request.label = textRequest.label;
    request.text = textRequest.text;
    // An empty optional stands for the cancelled text dialog, which is distinct from an answer
    // that is an empty string.
    return take(m_textAnswers, request, std::optional<QString>());
}

MvpCore::IDialogs::ClientRestartAnswer
ScriptedDialogs::askClientRestart(const ClientRestartRequest& restartRequest)
{
    Request request;
    request.kind = Kind::ClientRestart;
    request.parent = restartRequest.parent;
    request.title = restartRequest.title;
    request.text = restartRequest.clientName;
    request.builtinClient = restartRequest.builtinClient;
    request.alwaysAsk = restartRequest.alwaysAsk;
    // Unanswered, the result is Rejected, with alwaysAsk handed back exactly as the request had
    // it, as if the box had not been touched.
    return take(m_restartAnswers, request,
                ClientRestartAnswer{ClientRestartAnswer::Rejected, restartRequest.alwaysAsk});
}

MvpCore::IDialogs::HostKeyAnswer ScriptedDialogs::askHostKeyChange(const HostKeyRequest& hostKeyRequest)
{
    Request request;
    request.kind = Kind::HostKey;
    request.parent = hostKeyRequest.parent;
    request.title = hostKeyRequest.title;
    // Server name and fingerprint share the text field, one blank apart, so a test can match
    // either one.
    request.text = hostKeyRequest.serverName + QLatin1Char(' ') + hostKeyRequest.fingerprint;
    request.pinned = hostKeyRequest.pinned;
    const HostKeyAnswer answer = take(m_hostKeyAnswers, request, HostKeyAnswer::Disconnect);
    // The queued answer is taken even for a pinned request, so a queued trust is used up here
    // rather than left over for the next host-key dialog.
    return hostKeyRequest.pinned ? HostKeyAnswer::Disconnect : answer;
}

MvpCore::IDialogs::Button ScriptedDialogs::escapeButton(Buttons buttons)
{
    // The list order sets the precedence: Ok|Cancel gives Cancel, Yes|No gives No, Ok alone gives
    // Ok, and no buttons at all give NoButton.
    for (Button button : {Cancel, No, Ok, Yes}) {
        if (buttons.testFlag(button))
            return button;
    }
    return NoButton;
}

} // namespace TestSupport
