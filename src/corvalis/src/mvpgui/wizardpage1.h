#pragma once

#include "mvpgui/ui_wizardpage1.h"
#include "torrent/client/clienttype.h"

#include <QWidget>

class QRadioButton;

namespace MvpGui {

// The wizard's first page: the built-in client or one of the installed external clients.
// The buttons of the external clients start disabled; ClientForm enables those installed.
class WizardPage1 : public QWidget
{
    Q_OBJECT

public:
    explicit WizardPage1(QWidget* parent = nullptr);
    ~WizardPage1() override;

    // The button of an external client; null for any other type.
    QRadioButton* clientButton(Torrent::Client::ClientType type) const;
    // The external client whose button is checked; UndefinedClient when the built-in client's
    // button or none is checked.
    Torrent::Client::ClientType checkedClient() const;

    Ui_WizardPage1 ui;

protected:
    void changeEvent(QEvent* event) override;
};

} // namespace MvpGui
