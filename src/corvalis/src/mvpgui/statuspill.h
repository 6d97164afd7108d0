#pragma once

#include "mvpcore/connectionstate.h"

#include <QWidget>

class QLabel;

namespace MvpGui {

// The connection's state on the header band: a pill with a lamp and the state's short text
// ("Protected", "Reconnecting...", "Not protected"), green, amber or red. Its look is the
// main window's style sheet's, which picks the colours by the pill's property "phase"
// ("protected", "connecting", "unprotected").
class StatusPill : public QWidget
{
    Q_OBJECT

public:
    explicit StatusPill(QWidget* parent = nullptr);

    void showState(const MvpCore::ConnectionState& state);
    QString text() const;
    QString phase() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_lamp = nullptr;
    QLabel* m_text = nullptr;
    MvpCore::ConnectionState m_state;
};

} // namespace MvpGui
