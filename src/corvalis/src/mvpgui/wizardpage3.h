#pragma once

#include "mvpgui/ui_wizardpage3.h"
#include "torrent/client/clienttype.h"

#include <QWidget>

namespace MvpGui {

// The wizard's configured page: names the chosen external client and offers either finishing
// the set-up (which restarts the program) or, once linked, launching and unlinking the client.
class WizardPage3 : public QWidget
{
    Q_OBJECT

public:
    // The two sets of buttons below the client's name.
    enum ButtonPage {
        FinishButtons, // "atpage3": finish and restart
        UnlinkButtons, // "atpage4": unlink; the launch button shows with it
    };

    explicit WizardPage3(QWidget* parent = nullptr);
    ~WizardPage3() override;

    // Shows the logo of that client alone (none for a type without one) and names it.
    void setClientName(Torrent::Client::ClientType type);
    Torrent::Client::ClientType client() const { return m_client; }

    void showButtonPage(ButtonPage page);
    ButtonPage buttonPage() const;

    Ui_WizardPage3 ui;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateLaunchButton();

    Torrent::Client::ClientType m_client = Torrent::Client::UndefinedClient;
};

} // namespace MvpGui
