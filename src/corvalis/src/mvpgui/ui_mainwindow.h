#pragma once

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace MvpGui {

class StatusPill;

// The main window's header band and page area, in the manner of a designer form. The pages
// themselves and the login form are the window's to add.
class Ui_MainWindow
{
public:
    // The header band: the program's name (a picture), the four page selectors, the
    // encryption level and the connection's state.
    QWidget* titleWidget = nullptr;
    QPushButton* connectionButton = nullptr;
    QPushButton* clientButton = nullptr;
    QPushButton* statisticsButton = nullptr;
    QPushButton* helpButton = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* comboBox = nullptr;
    StatusPill* statusPill = nullptr;

    // Below the band: the pages.
    QWidget* mainAreaWidget = nullptr;
    QStackedWidget* inlayStackedWidget = nullptr;

    void setupUi(QWidget* window);
    void retranslateUi(QWidget* window);
};

} // namespace MvpGui
