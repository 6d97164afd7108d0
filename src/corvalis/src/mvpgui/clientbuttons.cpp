/*
 * Makes one radio button per client kind and keys it by the kind's type, so button() and checked()
 * look buttons up by type.
 */
#include "mvpgui/clientbuttons.h"

#include "torrent/client/clientkind.h"

#include <QBoxLayout>
#include <QRadioButton>

namespace MvpGui {

void ClientButtons::create(QWidget* parent, QBoxLayout* layout)
{
    for (const Torrent::Client::ClientKind* kind : Torrent::Client::ClientKind::all()) {
        auto* button = new QRadioButton(kind->name(), parent);
        button->setObjectName(kind->buttonName());
        layout->addWidget(button);
        m_buttons.insert(kind->type(), button);
    }
}

Torrent::Client::ClientType ClientButtons::checked() const
{
    // Walks the map in ascending type order and returns the first checked button's type.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        if (it.value()->isChecked())
            return it.key();
    }
    return Torrent::Client::UndefinedClient;
}

} // namespace MvpGui
