#pragma once

#include "mvpgui/clientbuttons.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;

namespace MvpGui {

// The widgets of the Connection Settings page, in the manner of a designer form.
class Ui_ConnectionForm
{
public:
    // How the tunnel server is chosen.
    QGroupBox* serverGroupBox = nullptr;
    QRadioButton* autoServerRadioButton = nullptr;
    QLabel* recommendedServerLabel = nullptr;
    QRadioButton* manualServerRadioButton = nullptr;
    QComboBox* serversComboBox = nullptr;
    QCheckBox* askServerCheckButton = nullptr;
    QTableView* serverTableView = nullptr;

    // The torrent client Corvalis is linked to.
    QGroupBox* clientGroupBox = nullptr;
    QLabel* clientHintLabel = nullptr;
    QRadioButton* builtinClientButton = nullptr;
    QLabel* recommendedClientLabel = nullptr;
    ClientButtons clientButtons; // one per external client

    QCheckBox* notificationsCheckBox = nullptr;
    QCheckBox* launchCheckBox = nullptr;
    // Where the swarm sees the user; hidden while not known.
    QLabel* swarmAddressLabel = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* applyButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace MvpGui
