#pragma once

#include "mvpgui/clientbuttons.h"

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
    ClientButtons clientButtons; // one per external client
    QPushButton* nextButton = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

} // namespace MvpGui
