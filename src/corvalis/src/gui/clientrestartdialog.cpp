/*
 * Keeps the client's name and whether it is built in, and rebuilds the question from them whenever
 * either is set or the language changes.
 */
#include "gui/clientrestartdialog.h"

namespace Gui {

ClientRestartDialog::ClientRestartDialog(QWidget* parent)
    : QuestionDialog(QStringLiteral("ClientRestartDialog"), parent)
{
    // Sets a question before any setter runs; with no name yet, %1 is filled with an empty string.
    retranslateQuestion();
}

ClientRestartDialog::~ClientRestartDialog() = default;

void ClientRestartDialog::setAppName(const QString& name)
{
    m_appName = name;
    retranslateQuestion();
}

void ClientRestartDialog::setBuiltinClient(bool builtin)
{
    m_builtinClient = builtin;
    retranslateQuestion();
}

void ClientRestartDialog::retranslateQuestion()
{
    if (m_builtinClient) {
        setQuestion(tr("You are going to change connection settings. Corvalis will be "
                       "automatically restarted."));
    } else {
        setQuestion(tr("You are going to change connection settings. Your secure torrent-client "
                       "%1 will be automatically restarted.")
                        .arg(m_appName));
    }
}

} // namespace Gui
