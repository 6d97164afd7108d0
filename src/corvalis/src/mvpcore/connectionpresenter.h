#pragma once

#include "mvpcore/connectionmodel.h"
#include "mvpcore/presenter.h"

#include <QObject>
#include <QTimer>

namespace MvpCore {

class ClientModel;
class IConnectionView;
class IDialogs;

// Drives the Connection Settings page: how the server is chosen, the server table with its
// latencies (measured anew every five minutes), the linked torrent client and the two
// switches. Choosing another client asks to restart the program.
class ConnectionPresenter : public QObject, public Presenter
{
    Q_OBJECT

public:
    static constexpr int refreshIntervalMs = 300000;

    // The client model is shared, not owned; `dialogs` must outlive the presenter.
    ConnectionPresenter(IConnectionView* view, ClientModel* clientModel, IDialogs* dialogs,
                        QObject* parent = nullptr);
    // The connection model measures and resolves with the given probes.
    ConnectionPresenter(IConnectionView* view, ClientModel* clientModel, IDialogs* dialogs,
                        ConnectionModel::Probes probes, QObject* parent = nullptr);
    ~ConnectionPresenter() override;

    ConnectionModel* model() const { return m_model; }
    IConnectionView* view() const { return m_view; }

    // The main presenter shows the page to have the server picked at start-up: the next
    // Apply is the pick, whatever client the page shows.
    void setSelectingServer() { m_selectingServer = true; }
    bool isSelectingServer() const { return m_selectingServer; }
    // The page shows another server than the model holds.
    bool isServerChanged() const;
    // The page shows another client than the client model holds.
    bool isClientChanged() const;

    void updateModel() override;
    void updateView() override;
    void serializeModel() override;
    void initModel() override;
    void connectModelView() override;

signals:
    void cancelPressed();
    void applyPressed();
    void errorOccurred(const QString& text);
    void messageSent(const QString& text);

public slots:
    void processCancelAction();
    void processApplyAction();
    void processShowEvent();

private:
    ConnectionModel* m_model = nullptr;
    ClientModel* m_clientModel = nullptr;
    IConnectionView* m_view = nullptr;
    IDialogs* m_dialogs = nullptr;
    bool m_selectingServer = false;
    QTimer m_refreshTimer;
    // The restart that follows the clients' end (one at a time).
    QMetaObject::Connection m_restartAfterEnding;
};

} // namespace MvpCore
