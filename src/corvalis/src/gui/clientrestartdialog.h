#pragma once

#include "gui/questiondialog.h"

namespace Gui {

// Asks before a new connection point restarts the torrent client: the built-in client
// restarts with the whole program, an external one (named by setAppName) on its own.
class ClientRestartDialog : public QuestionDialog
{
    Q_OBJECT

public:
    explicit ClientRestartDialog(QWidget* parent = nullptr);
    ~ClientRestartDialog() override;

    // The display name of the external client that will be restarted.
    void setAppName(const QString& name);
    QString appName() const { return m_appName; }
    // Whether the built-in client is the one in use (use_builtin_client); false at first.
    void setBuiltinClient(bool builtin);
    bool isBuiltinClient() const { return m_builtinClient; }

protected:
    void retranslateQuestion() override;

private:
    QString m_appName;
    bool m_builtinClient = false;
};

} // namespace Gui
