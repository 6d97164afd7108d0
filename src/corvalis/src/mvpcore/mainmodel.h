#pragma once

#include "core/serviceapi.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/hollowwayadapter.h"
#include "torrent/client/clienttype.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace Torrent::Client {
class ClientConfig;
class ClientHelper;
class ClientStopper;
class SettingsCheck;
} // namespace Torrent::Client

namespace MvpCore {

class IDialogs;
class IUrlOpener;

// Starts and stops a protected download: holds the chosen tunnel server, drives the tunnel
// adapter, switches an external client between the user's own settings file and the privacy
// copy and starts it once the tunnel is up (or enables the built-in client), and gives the
// external client its own settings back when it goes.
//
// Once an external client runs, its effective settings are read back from it (where it offers
// a way) and compared with the privacy copy: clientVerified(), or clientUnsafe() after the
// client was stopped. While an external client runs on the privacy copy, quitting the program
// first ends the client (signals and timers, never a wait of the GUI thread) and only then
// gives it its own settings back, so that the client cannot write the privacy copy's settings
// over them as it exits.
//
// Every failure is reported through errorOccurred() with a text for the user.
class MainModel : public QObject
{
    Q_OBJECT

public:
    // One tunnel server as a start needs it. Texts stay text all the way to the tunnel and
    // the clients, which send them as UTF-8: a password that is not ASCII works too.
    struct SshServerParams
    {
        QString host;
        int port = 0;      // SSH
        int proxyPort = 0; // the server's own SOCKS proxy
        int maxSessions = 0;
        QString login;     // SSH login
        QString password;  // SSH password

        bool operator==(const SshServerParams& other) const
        {
            return host == other.host && port == other.port && proxyPort == other.proxyPort
                && maxSessions == other.maxSessions && login == other.login
                && password == other.password;
        }
        bool operator!=(const SshServerParams& other) const { return !(*this == other); }
    };

    // The proxy host given to a client while the tunnel is used.
    static constexpr char LocalProxyHost[] = "127.0.0.1";

    // `dialogs` answers the built-in client's questions, `urlOpener` opens the support page;
    // both must outlive the model.
    MainModel(IDialogs* dialogs, IUrlOpener* urlOpener, QObject* parent = nullptr);
    // Pages of the service at `api`'s address; the client model with `probes`.
    MainModel(IDialogs* dialogs, IUrlOpener* urlOpener, const Core::ServiceApi& api,
              ClientModel::Probes probes, QObject* parent = nullptr);
    // Gives the current external client its own settings file back, stops the tunnel.
    ~MainModel() override;

    ClientModel* clientModel() const { return m_clientModel; }

    void setSshServerParams(const SshServerParams& params);
    SshServerParams sshServerParams() const { return m_serverParams; }
    // Stores the record and hands it to the tunnel adapter.
    bool changeSshServerParams(const SshServerParams& params);

    // The chosen external client is about to be prepared while it runs (it would keep its old
    // settings in memory and write them back over the privacy copy), or the client is still
    // being ended for another reason: starts or joins its ending without waiting for it, and
    // clientEndedForStart() follows. False when there is nothing to wait for.
    bool endClientBeforeStart(Torrent::Client::ClientType type);
    // Prepares an external client: puts the privacy settings in place and opens them. False
    // (reported through errorOccurred()) while the client runs: endClientBeforeStart() first.
    // True at once with the built-in client.
    bool startClient(Torrent::Client::ClientType type);
    // Prepares the client, then starts the tunnel; the client starts once it is up. False
    // (reported through errorOccurred()) when the client or the tunnel could not be started.
    bool startClientWithSsh(Torrent::Client::ClientType type);
    // Starts the tunnel alone again, with the same server.
    bool startProxy();
    // Stops the tunnel; stopped() and then clientStopped() follow.
    void stopProxy();
    // Ends the selected external client (without waiting for it) and then puts the user's own
    // settings file back.
    void switchClientToUserConfig();

    Torrent::Client::ClientType clientType() const { return m_clientType; }
    Torrent::Client::ClientType startedClientType() const { return m_startedClientType; }
    // A client was started and the tunnel (or the server's own proxy) is in use.
    bool isRunning() const { return m_running; }
    // The started external client's settings are being read back: the connection may not
    // count as protected before clientVerified().
    bool isClientCheckPending() const;

    // The account's support page in the browser.
    void openSupportPage();

signals:
    void clientStarted();
    void clientStopped();
    void statusChanged(HollowwayAdapter::Status status);
    void errorOccurred(const QString& error);
    // The started external client runs with the privacy settings, as read back from it.
    void clientVerified();
    // It does not, and it has been stopped: `setting` is the client's own name of the first
    // setting that differs, empty when its settings could not be read back.
    void clientUnsafe(const QString& setting);
    // The ending that endClientBeforeStart() waits for is over; `error` says why a client
    // still runs.
    void clientEndedForStart(bool stopped, const QString& error);

public slots:
    void changeConfigType(Torrent::Client::ClientType client, Torrent::Client::ConfigType config);
    void processTunnelStopped();
    // Torrent files are not registered with the desktop on this platform.
    void registerFileType();
    void unregisterFileType();
    // The tunnel is up (or, called with 0 and 0, the server's own proxy is to be used):
    // points the client at it and starts it. The ports come from the adapter, not from here.
    void processTunnelStarted(int proxyPort, int listenPort);

protected:
    // Holds the application's quit while the external client is ended (see the class).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class QuitState { Open, EndingClient, Ready };

    void makeClientObjects(Torrent::Client::ClientType type);
    // Ends the current client's processes (see ClientStopper) in place of an ending under way.
    void startStopper(bool killLast);
    void dropStopper();
    // The rest of switchClientToUserConfig(), once the client has ended.
    void restoreUserConfig();
    bool checkStartPossibility();
    bool startExternalClient();
    bool useBuiltinClient() const;
    bool useTunnel() const;
    void startSettingsCheck();
    void settingsCheckEnded(const QString& setting, bool safe);
    bool holdQuitForClient();
    void clientEndedForQuit(bool stopped);
    void giveUserConfigBack();

    ClientModel* m_clientModel = nullptr;
    IDialogs* m_dialogs = nullptr;
    IUrlOpener* m_urlOpener = nullptr;
    Core::ServiceApi m_api;
    std::unique_ptr<Torrent::Client::ClientConfig> m_clientConfig;
    std::unique_ptr<Torrent::Client::ClientHelper> m_clientHelper;
    // The type the two objects above were made for.
    Torrent::Client::ClientType m_clientType = Torrent::Client::UndefinedClient;
    Torrent::Client::ClientType m_startedClientType = Torrent::Client::UndefinedClient;
    // The client whose privacy settings are in place and open; a failed preparation is not
    // mistaken for a finished one by the next start.
    Torrent::Client::ClientType m_preparedType = Torrent::Client::UndefinedClient;
    Torrent::Client::ConfigType m_configType = Torrent::Client::UndefinedConfig;
    SshServerParams m_serverParams;
    bool m_firstRun = false;
    bool m_running = false;
    // Enables the built-in client a moment after the tunnel came up; a stop cancels it.
    QTimer m_builtinClientDelay;
    std::unique_ptr<Torrent::Client::SettingsCheck> m_settingsCheck;
    // Ends a client that is unsafe, or the client before the program quits.
    std::unique_ptr<Torrent::Client::ClientStopper> m_stopper;
    QuitState m_quit = QuitState::Open;
    // The client would not end at quit: its privacy copy stays in place, and the user's own
    // file stays saved, until a later run gives it back.
    bool m_keepPrivacyCopy = false;
};

} // namespace MvpCore
