#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QIcon;
class QWidget;

namespace Gui {

// The frame the program's own question dialogs share: on white, a panel with the message's
// icon (32 x 32) at the top left and room for the message beside it; a line; a paler strip
// for the buttons. The style sheets know the parts by name: the panel by the name given,
// iconLabel, line and buttonPanel.
struct DialogFrame
{
    // Lays the frame out on `dialog`, which must have no layout yet.
    DialogFrame(QDialog* dialog, const QString& panelName, const QIcon& icon);

    QWidget* panel = nullptr;
    QHBoxLayout* panelLayout = nullptr; // the icon is in it; the message goes after it
    QWidget* buttonPanel = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
};

} // namespace Gui
