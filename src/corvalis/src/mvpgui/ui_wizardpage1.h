#pragma once

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace MvpGui {

// The widgets of the wizard's first page (choose a client), in the manner of a designer form.
class Ui_WizardPage1
{
public:
    QGroupBox* groupBox = nullptr;
    QRadioButton* qvClientButton = nullptr;
    QLabel* recommendedLabel = nullptr;
    QRadioButton* uTorrentButton = nullptr;
    QRadioButton* vuzeButton = nullptr;
    QRadioButton* bitTorrentButton = nullptr;
    QPushButton* nextButton = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

} // namespace MvpGui
