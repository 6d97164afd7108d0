#pragma once

#include "mvpcore/iclientview.h"
#include "torrent/client/clienttype.h"

#include <QMap>
#include <QStringList>
#include <QWidget>

class QItemSelection;
class QStackedWidget;
class QTableView;

namespace Core {
class ApplicationSettings;
}

namespace MvpCore {
class IDialogs;
}

namespace MvpGui {

class BuiltinClient;
class ProgressBarDelegate;
class WizardPage1;
class WizardPage3;

// The Torrent Client Settings page: the set-up wizard that links an external client or the
// built-in one, and, while the built-in client is in use, the built-in client's own page.
//
// The wizard records the user's choice of the built-in client, an unlink and a switch to an
// external client in the settings at once (the presenter handles the rest); `settings` is the
// program's settings object and must outlive the form. The question before switching to an
// external client goes through `dialogs`, which must outlive the form too.
class ClientForm : public QWidget, public MvpCore::IClientView
{
    Q_OBJECT

public:
    ClientForm(MvpCore::IDialogs* dialogs, Core::ApplicationSettings* settings,
               QWidget* parent = nullptr);
    ~ClientForm() override;

    Torrent::Client::ClientType selectedClient() const override;
    void addClient(Torrent::Client::ClientType type, const QString& name,
                   const QString& path) override;
    void finishAddingClients() override;
    void setSelectedClient(Torrent::Client::ClientType type) override;
    void changePage(Page page) override;
    // Client downloads are not offered by this wizard: these three do nothing.
    void setDownloadProgress(int percent) override;
    void setDownloadFinish() override;
    void setDownloadError(const QString& text) override;
    void setTorrentsTableModel(QAbstractTableModel* torrents, QAbstractTableModel* info,
                               QAbstractTableModel* files, QAbstractTableModel* peers,
                               QAbstractTableModel* trackers) override;
    void setCurrentTorrentActive(bool active) override;
    void updateStatus(int downloadRate, int uploadRate, qint64 totalDownload,
                      qint64 totalUpload) override;
    bool tablesShown() const override;
    MvpCore::ClientViewSignals* viewSignals() override { return &m_viewSignals; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void processOpenTorrentAction();
    void processOpenMagnetUriAction();
    void processRemoveTorrentAction();
    void processStartStopTorrentAction();
    void processTorrentSelectionChange(const QItemSelection& selected,
                                       const QItemSelection& deselected);

private:
    // An installed external client as the presenter announced it.
    struct ClientEntry
    {
        int position = 0; // order of announcement
        QString name;
        QString path;
    };

    // Wizard.
    void connectWizard();
    void resetWizard();
    void continueWizard();
    void finishWizard();
    void unlinkClient();
    void chooseBuiltinClient();
    void switchToExternalClient();
    // Stores use_builtin_client and client_settings (no client, wizardCompleted) in one write.
    void storeClientChoice(bool useBuiltinClient, bool wizardCompleted);

    // Built-in client page.
    void connectClientPage();
    void clearSelection();
    void initTorrentsTable();
    void initTable(QTableView* view);
    void setSelectedRow(int row);
    void setTorrentButtonsEnabled(bool enabled);
    void processTorrentsModelReset();
    void pasteTorrents();
    QString hrSize(long double value) const;

    MvpCore::ClientViewSignals m_viewSignals{this};
    MvpCore::IDialogs* m_dialogs = nullptr;
    Core::ApplicationSettings* m_settings = nullptr;

    QStackedWidget* m_wizard = nullptr;
    WizardPage1* m_page1 = nullptr;
    WizardPage3* m_page3 = nullptr;
    BuiltinClient* m_clientPage = nullptr;
    ProgressBarDelegate* m_progressDelegate = nullptr;

    QMap<Torrent::Client::ClientType, ClientEntry> m_clients;
    Torrent::Client::ClientType m_chosenClient = Torrent::Client::UndefinedClient;
    bool m_choiceConfirmed = false;

    int m_selectedRow = -1;
    const QStringList m_units;
};

} // namespace MvpGui
