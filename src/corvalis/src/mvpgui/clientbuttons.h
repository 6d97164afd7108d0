#pragma once

#include "torrent/client/clienttype.h"

#include <QMap>

class QBoxLayout;
class QRadioButton;
class QWidget;

namespace MvpGui {

// The choice buttons of the external clients, one per client kind in the order of
// ClientTypeArray, each named after its client ("qBittorrentButton") and showing the client's
// own name. The pages that offer the choice of a client hold one set each.
class ClientButtons
{
public:
    // Makes the buttons as children of `parent` and adds them to `layout`.
    void create(QWidget* parent, QBoxLayout* layout);

    // Null for a type without a button (the built-in client's is the page's own).
    QRadioButton* button(Torrent::Client::ClientType type) const { return m_buttons.value(type, nullptr); }
    // The client whose button is checked; UndefinedClient when none of these is.
    Torrent::Client::ClientType checked() const;
    QList<QRadioButton*> all() const { return m_buttons.values(); }

private:
    QMap<Torrent::Client::ClientType, QRadioButton*> m_buttons;
};

} // namespace MvpGui
