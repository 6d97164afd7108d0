#pragma once

#include "mvpcore/presenter.h"
#include "torrent/client/clienttype.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace MvpCore {

class ClientModel;
class TorrentInputCheck;
class IClientView;
class IDialogs;

// Drives the Torrent Client Settings page: the set-up wizard that links the program to a
// client (finishing it stores the choice and restarts the program), and the built-in
// client's page with its file, folder and text dialogs.
class ClientPresenter : public QObject, public Presenter
{
    Q_OBJECT

public:
    // The model is shared (the main model owns it); `dialogs` must outlive the presenter.
    ClientPresenter(IClientView* view, ClientModel* model, IDialogs* dialogs,
                    QObject* parent = nullptr);
    ~ClientPresenter() override;

    ClientModel* model() const { return m_model; }
    IClientView* view() const { return m_view; }

    void updateModel() override;
    // The page shows what it was told as things happened; nothing to show anew.
    void updateView() override;
    void serializeModel() override;
    void initModel() override;
    void connectModelView() override;

signals:
    void showWindow();
    void builtInClientSelected();
    void unlinkClient();

public slots:
    void downloadClient(Torrent::Client::ClientType type);
    void installClient(Torrent::Client::ClientType type);
    void processProgressChanging(qint64 done, qint64 total);
    void processDownloadFinish();
    void processDownloadError(const QString& text);
    void openTorrentFile();
    void addMagnetUri();
    void removeTorrentFile(int pos);
    void startStopTorrentFile(int pos);
    void torrentSelectionChanged(int pos);
    void useBuiltinClient();
    void useExternalClient();
    void processUpdateStats(int downloadRate, int uploadRate, qint64 totalDownload,
                            qint64 totalUpload);
    void processUnlinkClient();
    // The wizard was finished: stores the choice, stops the clients, restarts the program.
    void processClientSelecting();
    // A torrent file handed to the program; a file that does not exist is ignored. Before the
    // built-in client runs (the program was started with the file and is still signing in or
    // connecting), the file waits for it instead of being refused. With an external client
    // linked, a box says where to open the file instead.
    void openTorrent(const QString& fileName);
    // The built-in client has started: the files that waited for it are opened.
    void openWaitingTorrents();
    // A magnet link handed to the program: only the folder is asked.
    void openMagnetUri(const QString& uri);

    // done of total bytes as whole percents, a started percent counting as one.
    static int progressPercent(qint64 done, qint64 total);

private:
    void addClientsToView();
    void setupWizardState();
    // A torrent file handed over while an external client is linked: says where to open it.
    void tellWhereTorrentWent(const QString& fileName, const QString& clientName);
    // The name of the external client that is linked; empty with the built-in client.
    QString linkedExternalClient() const;
    // Names the running clients that cannot be protected (they have no proxy setting).
    void warnOfUnsupportedClients(const QStringList& running);
    void chooseSavePath(const QString& fileName);
    void addCheckedMagnetUri(const QString& uri);
    // Tells the user why what they handed over is no torrent.
    void refuseInput(const TorrentInputCheck& check);
    // Empty when the user chose no folder.
    QString chooseFolder();
    static bool isMagnetLink(const QString& item);

    ClientModel* m_model = nullptr;
    IClientView* m_view = nullptr;
    IDialogs* m_dialogs = nullptr;
    // Torrent files and magnet links handed over before the built-in client ran.
    QStringList m_waitingTorrents;
    // The restart that follows the clients' end (one at a time).
    QMetaObject::Connection m_restartAfterEnding;
};

} // namespace MvpCore
