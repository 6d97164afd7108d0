/*
 * Builds the exit question from the stored program name, and builds it again when the name is set
 * or the language changes.
 */
#include "gui/closedialog.h"

namespace Gui {

CloseDialog::CloseDialog(QWidget* parent)
    : QuestionDialog(QStringLiteral("CloseDialog"), parent)
{
    retranslateQuestion();
}

CloseDialog::~CloseDialog() = default;

void CloseDialog::setAppName(const QString& name)
{
    m_appName = name;
    retranslateQuestion();
}

void CloseDialog::retranslateQuestion()
{
    setQuestion(tr("Do you really want to exit %1?").arg(m_appName));
}

} // namespace Gui
