/*
 * Builds the four ready-made boxes on the one virtual showMessage(). Each fills a Message with its
 * icon, buttons and default button and hands it over, so an implementation (the program's modal
 * dialogs or a test's script) answers every box in one place.
 */
#include "mvpcore/idialogs.h"

namespace MvpCore {

IDialogs::~IDialogs() = default;

IDialogs::Button IDialogs::information(ViewSignals* parent, const QString& title,
                                       const QString& text)
{
    // information, warning and critical pass Ok as both the only button and the default.
    return box(parent, Icon::Information, title, text, Ok, Ok);
}

IDialogs::Button IDialogs::warning(ViewSignals* parent, const QString& title, const QString& text)
{
    return box(parent, Icon::Warning, title, text, Ok, Ok);
}

IDialogs::Button IDialogs::critical(ViewSignals* parent, const QString& title, const QString& text)
{
    return box(parent, Icon::Critical, title, text, Ok, Ok);
}

IDialogs::Button IDialogs::question(ViewSignals* parent, const QString& title, const QString& text,
                                    Buttons buttons, Button defaultButton)
{
    return box(parent, Icon::Question, title, text, buttons, defaultButton);
}

// The parent is passed on unchanged, so null still means a box without a parent window.
IDialogs::Button IDialogs::box(ViewSignals* parent, Icon icon, const QString& title,
                               const QString& text, Buttons buttons, Button defaultButton)
{
    Message message;
    message.parent = parent;
    message.icon = icon;
    message.title = title;
    message.text = text;
    message.buttons = buttons;
    message.defaultButton = defaultButton;
    return showMessage(message);
}

} // namespace MvpCore
