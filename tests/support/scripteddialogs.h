#pragma once

#include "mvpcore/idialogs.h"

#include <QList>
#include <QQueue>
#include <QString>

#include <optional>

namespace TestSupport {

// The dialog seam for presenter tests: records every request and answers at once from the
// answers the test queued beforehand, one queue per kind of dialog. A request that finds no
// answer is counted as unanswered, logged, and answered as if the user had cancelled, so a
// test never blocks on a dialog.
class ScriptedDialogs : public MvpCore::IDialogs
{
public:
    enum class Kind { Message, OpenFile, Folder, Text, ClientRestart, HostKey };

    // One request, with the fields of its kind filled in.
    struct Request
    {
        Kind kind = Kind::Message;
        MvpCore::ViewSignals* parent = nullptr;
        QString title;  // title or caption
        QString text;   // message text, the text field's first content, or the client's name
        QString label;  // text input label
        QString folder; // where a file or folder dialog starts
        QString filter; // file dialog filter
        Icon icon = Icon::NoIcon;
        Buttons buttons;
        Button defaultButton = NoButton;
        bool builtinClient = false; // client restart: the built-in client restarts
        bool alwaysAsk = false;     // client restart: the box's state as the dialog opens
        bool pinned = false;        // host key: no trust offered
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answerMessage(Button button) { m_messageAnswers.enqueue(button); }
    void answerFile(const QString& path) { m_fileAnswers.enqueue(path); }
    void answerFolder(const QString& path) { m_folderAnswers.enqueue(path); }
    // No value answers as a cancelled dialog.
    void answerText(const std::optional<QString>& text) { m_textAnswers.enqueue(text); }
    void answerClientRestart(ClientRestartAnswer::Outcome outcome, bool alwaysAsk = true)
    {
        m_restartAnswers.enqueue(ClientRestartAnswer{outcome, alwaysAsk});
    }

    void answerHostKey(HostKeyAnswer answer) { m_hostKeyAnswers.enqueue(answer); }

    const QList<Request>& requests() const { return m_requests; }
    Request lastRequest() const { return m_requests.isEmpty() ? Request() : m_requests.last(); }
    int unansweredCount() const { return m_unanswered; }
    // Answers queued but never asked for.
    int pendingAnswerCount() const;

    Button showMessage(const Message& message) override;
    QString openFileName(const FileRequest& request) override;
    QString existingFolder(const FolderRequest& request) override;
    std::optional<QString> textInput(const TextRequest& request) override;
    // Unanswered, the dialog counts as closed: rejected, its box as it was.
    ClientRestartAnswer askClientRestart(const ClientRestartRequest& request) override;
    // Unanswered, the dialog counts as closed: Disconnect. A pinned request is never
    // answered with trust, whatever was queued.
    HostKeyAnswer askHostKeyChange(const HostKeyRequest& request) override;

    // What closing the box answers: Cancel, else No, else its only (or first) button.
    static Button escapeButton(Buttons buttons);

private:
    // Records the request and answers with the next queued answer, or as cancelled.
    template <typename Answer>
    Answer take(QQueue<Answer>& answers, const Request& request, const Answer& cancelled);

    QList<Request> m_requests;
    QQueue<Button> m_messageAnswers;
    QQueue<QString> m_fileAnswers;
    QQueue<QString> m_folderAnswers;
    QQueue<std::optional<QString>> m_textAnswers;
    QQueue<ClientRestartAnswer> m_restartAnswers;
    QQueue<HostKeyAnswer> m_hostKeyAnswers;
    int m_unanswered = 0;
};

} // namespace TestSupport
