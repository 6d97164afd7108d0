#pragma once

#include "mvpcore/connectionstate.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace Gui {

// Asks what to do when a server shows another SSH key than the one known for it: the
// sentence that says so, the new key's fingerprint (readable, selectable, to compare with
// what the service says), and two answers. Disconnect is the default and what Return,
// Escape and closing the dialog answer; "Trust the new key" stands apart on the other side
// and never becomes the default, and it is not offered when the service publishes the
// server's key (then nothing the user knows can overrule it).
//
// Accepted: the user trusts the new key. Rejected: Disconnect.
class HostKeyDialog : public QDialog
{
    Q_OBJECT

public:
    // `state`: the stopped connection, its reason HostKeyChanged (trust offered) or
    // HostKeyRejected (not offered), its detail the fingerprint.
    explicit HostKeyDialog(const MvpCore::ConnectionState& state, QWidget* parent = nullptr);
    ~HostKeyDialog() override;

    bool offersTrust() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    MvpCore::ConnectionState m_state;
    QLabel* m_sentenceLabel = nullptr;
    QLabel* m_fingerprintCaption = nullptr;
    QLabel* m_fingerprintLabel = nullptr;
    QLabel* m_adviceLabel = nullptr;
    QPushButton* m_trustButton = nullptr;
    QPushButton* m_disconnectButton = nullptr;
};

} // namespace Gui
