/*
 * Builds the main window's header band and page area at fixed positions. The band is 823 by 64 and
 * holds four checkable page selectors, the encryption level label and combo box, and the
 * StatusPill. Below it, a 435-high panel holds a stacked widget of the same size for the pages.
 * setupUi sets no texts and does not call retranslateUi, so the combo box's two items are empty
 * and the selectors have no names until retranslateUi runs.
 */
#include "mvpgui/ui_mainwindow.h"

#include "gui/placewidget.h"
#include "mvpgui/statuspill.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace MvpGui {

using Gui::placeWidget;

namespace {

// The context must match the QT_TRANSLATE_NOOP marks in retranslateUi for the marked names to be
// found.
QString windowText(const char* text)
{
    return QCoreApplication::translate("MvpGui::MainWindow", text);
}

// A container whose style-sheet background shows: plain widgets paint it only when asked to.
QWidget* placePanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* panel = placeWidget<QWidget>(parent, name, geometry);
    panel->setAttribute(Qt::WA_StyledBackground);
    return panel;
}

// x is 150 + 88 × index, so index 0 starts at 150 and index 3 spans 414 to 502, before the label
// at 536. Auto-exclusive checkable buttons under one parent act as a radio group. Tab focus lets
// the keyboard reach them without a click taking focus.
QPushButton* placeSelector(QWidget* band, const char* name, int index)
{
    // Right of the name picture, side by side; their faces are the style sheet's pictures.
    auto* button = placeWidget<QPushButton>(band, name, QRect(150 + 88 * index, 0, 88, 64));
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

void Ui_MainWindow::setupUi(QWidget* window)
{
    window->setObjectName(QStringLiteral("MainWindow"));

    titleWidget = placePanel(window, "titleWidget", QRect(0, 0, 823, 64));
    connectionButton = placeSelector(titleWidget, "connectionButton", 0);
    clientButton = placeSelector(titleWidget, "clientButton", 1);
    statisticsButton = placeSelector(titleWidget, "statisticsButton", 2);
    helpButton = placeSelector(titleWidget, "helpButton", 3);

    label_3 = placeWidget<QLabel>(titleWidget, "label_3", QRect(536, 8, 120, 16));
    label_3->setTextFormat(Qt::PlainText);
    comboBox = placeWidget<QComboBox>(titleWidget, "comboBox", QRect(536, 26, 110, 28));
    // Two empty placeholder items, because setItemText in retranslateUi changes nothing at an
    // index that does not exist.
    comboBox->addItems({QString(), QString()});
    comboBox->setCursor(Qt::PointingHandCursor);
    statusPill = new StatusPill(titleWidget);
    // Spans x 671 to 803 and y 18 to 46, centring its 28-pixel height in the 64-pixel band.
    statusPill->setGeometry(QRect(671, 18, 132, 28));

    // Starts at y 64, directly below the band, so the window content is 499 high.
    mainAreaWidget = placePanel(window, "mainAreaWidget", QRect(0, 64, 823, 435));
    inlayStackedWidget =
        placeWidget<QStackedWidget>(mainAreaWidget, "inlayStackedWidget", QRect(0, 0, 823, 435));
}

void Ui_MainWindow::retranslateUi(QWidget* window)
{
    window->setWindowTitle(windowText("Corvalis"));
    // The selectors show pictures only; their names are for tool tips and screen readers.
    const struct
    {
        QPushButton* button;
        const char* name;
    } selectors[] = {{connectionButton, QT_TRANSLATE_NOOP("MvpGui::MainWindow", "Connection")},
                     {clientButton, QT_TRANSLATE_NOOP("MvpGui::MainWindow", "Torrent client")},
                     {statisticsButton, QT_TRANSLATE_NOOP("MvpGui::MainWindow", "My account")},
                     {helpButton, QT_TRANSLATE_NOOP("MvpGui::MainWindow", "Help")}};
    for (const auto& selector : selectors) {
        selector.button->setToolTip(windowText(selector.name));
        selector.button->setAccessibleName(windowText(selector.name));
    }
    label_3->setText(windowText("Encryption level"));
    comboBox->setItemText(0, windowText("Standard"));
    comboBox->setItemText(1, windowText("High"));
    // The <p> tags make Qt treat the tool tip as rich text, so it shows as two paragraphs.
    comboBox->setToolTip(windowText(
        "<p>\"Standard\" encryption level means enabled privacy protection and optimization for "
        "the highest downloading speed.</p><p>\"High\" encryption level means extremely high "
        "privacy protection with medium speed.</p>"));
}

} // namespace MvpGui
