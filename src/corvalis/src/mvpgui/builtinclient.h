#pragma once

#include "mvpgui/ui_builtinclient.h"

#include <QWidget>

namespace MvpGui {

// The built-in client page: the torrent buttons, the torrent list above the four detail tabs,
// and the status row. It has no behaviour of its own; ClientForm wires its widgets.
class BuiltinClient : public QWidget
{
    Q_OBJECT

public:
    explicit BuiltinClient(QWidget* parent = nullptr);
    ~BuiltinClient() override;

    Ui_BuiltinClient ui;

protected:
    void changeEvent(QEvent* event) override;
};

} // namespace MvpGui
