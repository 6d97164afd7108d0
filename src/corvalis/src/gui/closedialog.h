#pragma once

#include "gui/questiondialog.h"

namespace Gui {

// Asks before the program ends: "Do you really want to exit <name>?". The main window runs
// it for the tray menu's Exit and sets its window title.
class CloseDialog : public QuestionDialog
{
    Q_OBJECT

public:
    explicit CloseDialog(QWidget* parent = nullptr);
    ~CloseDialog() override;

    // The program's name, as the question names it.
    void setAppName(const QString& name);
    QString appName() const { return m_appName; }

protected:
    void retranslateQuestion() override;

private:
    QString m_appName;
};

} // namespace Gui
