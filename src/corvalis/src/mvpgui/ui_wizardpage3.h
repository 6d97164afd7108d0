#pragma once

#include "torrent/client/clienttype.h"

#include <QMap>

class QLabel;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace MvpGui {

// The widgets of the wizard's configured page, in the manner of a designer form.
class Ui_WizardPage3
{
public:
    // One logo place per external client, named after it in lower case ("qbittorrent"), and
    // "bitcomet", which no client of ours has; the style sheet gives each its picture.
    QMap<Torrent::Client::ClientType, QWidget*> logos;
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
