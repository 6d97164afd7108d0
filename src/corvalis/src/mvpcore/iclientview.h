#pragma once

#include "mvpcore/viewsignals.h"
#include "torrent/client/clienttype.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QAbstractTableModel;

namespace MvpCore {

// The signals of an IClientView (see ViewSignals).
class ClientViewSignals : public ViewSignals
{
    Q_OBJECT

public:
    using ViewSignals::ViewSignals;

signals:
    // The user finished the set-up wizard with the client of selectedClient().
    void clientSelected();
    void downloadActionTriggered(Torrent::Client::ClientType client);
    void installActionTriggered(Torrent::Client::ClientType client);
    // Built-in client page: add a torrent file or a magnet link; `pos` is a row of the
    // torrents table, -1 for none.
    void openTorrent();
    void addMagnetUri();
    void removeTorrent(int pos);
    void startStopTorrent(int pos);
    void torrentSelectionChanged(int pos);
    void useBuiltinClient();
    void useExternalClient();
    void unlinkClient();
    // The built-in client's tables came on the screen (the page, in the shown window) or
    // went from it.
    void tablesShownChanged(bool shown);
    // Magnet links (and torrent files) pasted into the torrents table.
    void torrentsPasted(const QStringList& items);
};

// The Torrent Client Settings page (set-up wizard and built-in client) as its presenter
// (ClientPresenter) sees it.
class IClientView
{
public:
    enum Page : int {
        ChooseClientPage = 1, // pick a client
        ConfiguredPage = 2,   // a client is configured
        FinishSetupPage = 3,  // configured; finishing (and restarting) offered
        LinkedClientPage = 4, // configured; unlinking offered
        // The stages of downloading and installing a client; the wizard shows the
        // configured page for both.
        DownloadClientPage = 21,
        InstallClientPage = 22,
    };

    // The confirmed choice; UndefinedClient (0) stands for none and for the built-in client.
    virtual Torrent::Client::ClientType selectedClient() const = 0;
    virtual void addClient(Torrent::Client::ClientType type, const QString& name,
                           const QString& path) = 0;
    virtual void finishAddingClients() = 0;
    virtual void setSelectedClient(Torrent::Client::ClientType type) = 0;
    virtual void changePage(Page page) = 0;
    virtual void setDownloadProgress(int percent) = 0;
    virtual void setDownloadFinish() = 0;
    virtual void setDownloadError(const QString& text) = 0;
    virtual void setTorrentsTableModel(QAbstractTableModel* torrents, QAbstractTableModel* info,
                                       QAbstractTableModel* files, QAbstractTableModel* peers,
                                       QAbstractTableModel* trackers) = 0;
    virtual void setCurrentTorrentActive(bool active) = 0;
    // Rates in bytes per second, totals in bytes.
    virtual void updateStatus(int downloadRate, int uploadRate, qint64 totalDownload,
                              qint64 totalUpload) = 0;
    // Whether the built-in client's tables are on the screen now (see tablesShownChanged).
    virtual bool tablesShown() const = 0;

    virtual ClientViewSignals* viewSignals() = 0;

protected:
    ~IClientView() = default;
};

} // namespace MvpCore
