/*
 * Builds the shared frame top to bottom in one vertical layout with no margins or spacing, so the
 * panel, the line and the button strip meet edge to edge. The caller then adds its widgets through
 * the panel and button pointers the constructor fills in.
 */
#include "gui/dialogframe.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace Gui {

namespace {

constexpr int iconSize = 32;

} // namespace

DialogFrame::DialogFrame(QDialog* dialog, const QString& panelName, const QIcon& icon)
{
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    panel = new QWidget(dialog);
    panel->setObjectName(panelName);
    panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(20, 20, 24, 20);
    panelLayout->setSpacing(14);
    auto* iconLabel = new QLabel(panel);
    iconLabel->setObjectName(QStringLiteral("iconLabel"));
    iconLabel->setFixedSize(iconSize, iconSize);
    // The label's fixed size holds the message column at the same place even when the icon gives a
    // smaller pixmap than 32 x 32.
    iconLabel->setPixmap(icon.pixmap(iconSize, iconSize));
    panelLayout->addWidget(iconLabel, 0, Qt::AlignTop);
    layout->addWidget(panel);

    auto* line = new QFrame(dialog);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    buttonPanel = new QWidget(dialog);
    buttonPanel->setObjectName(QStringLiteral("buttonPanel"));
    buttonLayout = new QHBoxLayout(buttonPanel);
    buttonLayout->setContentsMargins(20, 12, 20, 12);
    layout->addWidget(buttonPanel);
}

} // namespace Gui
