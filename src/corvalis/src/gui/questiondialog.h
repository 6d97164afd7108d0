#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QEvent;
class QLabel;
class QPushButton;

namespace Gui {

// The design that the close dialog and the client restart dialog share: a tool window with
// a title and a close button only; the standard question icon (32 x 32) beside the question;
// a separator; "Always perform this check" (checked at first) with Yes (accepts, the default)
// and No (rejects). The dialog keeps the size of its content and sits in the middle of the
// primary screen. Subclasses say what is asked.
class QuestionDialog : public QDialog
{
    Q_OBJECT

public:
    ~QuestionDialog() override;

    QString question() const;
    void setAlwaysAskChecked(bool checked);
    bool isAlwaysAskChecked() const;
    // Fixes the dialog at the size of its content and centres it on the primary screen.
    void adjust();

protected:
    // `objectName` is the dialog's own name, the one its style sheet knows it by.
    QuestionDialog(const QString& objectName, QWidget* parent);

    // Shows the text (never as rich text) and fits the dialog to it.
    void setQuestion(const QString& text);
    // Called on a language change after the common texts: set the question anew.
    virtual void retranslateQuestion() = 0;

    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QLabel* m_questionLabel = nullptr;
    QCheckBox* m_alwaysAskCheckBox = nullptr;
    QPushButton* m_yesButton = nullptr;
    QPushButton* m_noButton = nullptr;
};

} // namespace Gui
