#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace MvpCore {

class ClientModel;
class ClientPresenter;
class IDialogs;
class IMainView;

// Torrents that reach the program from outside its own dialogs: the command line of this start
// and of later ones (the desktop's "open with", a clicked magnet link), files and links
// dropped on the window, a link pasted into the torrents table.
//
// Each item is looked at when it arrives: one that cannot be added (no such file, no torrent,
// a magnet link without a usable info-hash, another kind of URL) is named in one message
// with the reason, and one that the built-in client cannot take because an external client
// is linked is named in a message that says so. The others wait until the built-in client
// may add them, that is while it runs and the connection is protected, and then go to it in
// the order they came, each asking for its folder as the page's own buttons do.
class TorrentHandOver : public QObject
{
    Q_OBJECT

public:
    // `view` carries the drops and pastes, and parents the messages; all four must outlive
    // the hand-over.
    TorrentHandOver(IMainView* view, ClientModel* model, ClientPresenter* presenter,
                    IDialogs* dialogs, QObject* parent = nullptr);
    ~TorrentHandOver() override;

    // Torrent files as absolute paths, and magnet links.
    void take(const QStringList& items);

    // What waits for the protected connection, in order.
    QStringList waiting() const { return m_waiting; }
    bool canAdd() const;

private:
    // Empty when the item may be added, else why not, for the user (the engine's own check of
    // what the user hands it).
    static QString problemWith(const QString& item);
    static bool isMagnetLink(const QString& item);
    static QString displayName(const QString& item);
    void addWaiting();
    void refuse(const QStringList& items);
    void redirectToBuiltinClient(const QStringList& items);

    IMainView* m_view = nullptr;
    ClientModel* m_model = nullptr;
    ClientPresenter* m_presenter = nullptr;
    IDialogs* m_dialogs = nullptr;
    QStringList m_waiting;
    // Adding asks for folders in modal dialogs, during which more may be handed over: those
    // join the queue that is being worked off instead of opening dialogs of their own.
    bool m_adding = false;
};

} // namespace MvpCore
