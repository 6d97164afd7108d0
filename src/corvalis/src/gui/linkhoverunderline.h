#pragma once

#include <QObject>

class QAbstractButton;

namespace Gui {

// Makes flat buttons behave like the links they look like: underlined while the pointer is
// away, not underlined while it is over them. It only watches the buttons' enter and leave
// events and lets them through, so the buttons' own hover styling still happens.
class LinkHoverUnderline : public QObject
{
    Q_OBJECT

public:
    explicit LinkHoverUnderline(QObject* parent);
    ~LinkHoverUnderline() override;

    // Underlines the button now and follows the pointer from then on.
    void watch(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Gui
