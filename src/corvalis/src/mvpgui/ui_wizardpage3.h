#pragma once

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace MvpGui {

// The widgets of the wizard's configured page, in the manner of a designer form.
class Ui_WizardPage3
{
public:
    // One logo place per client; the style sheet gives each its picture.
    QWidget* utorrent = nullptr;
    QWidget* vuze = nullptr;
    QWidget* bittorrent = nullptr;
    QWidget* bitcomet = nullptr;
    QLabel* clientLabel = nullptr;
    QPushButton* launchClientButton = nullptr;
    QStackedWidget* wizardButtons = nullptr;
    QWidget* atpage3 = nullptr;
    QLabel* hintLabel4 = nullptr;
    QPushButton* finishButton = nullptr;
    QWidget* atpage4 = nullptr;
    QPushButton* configureAgainButton = nullptr;
    QLabel* restoreLabel = nullptr;

    void setupUi(QWidget* page);
    // The fixed texts; the client's name in clientLabel and restoreLabel is the page's own.
    void retranslateUi(QWidget* page);
};

} // namespace MvpGui
