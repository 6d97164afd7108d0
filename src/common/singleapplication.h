#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QWidget;

namespace Common {

// An application object of which one instance runs per user and identifier. Later starts
// hand a message (a list of texts) to the running one over a local socket in the user's
// runtime folder, and learn whether it arrived.
//
// A program whose instances share a folder of their own (the settings) names it: a lock
// inside it then decides which start runs, also between login sessions of the same user,
// whose runtime folders (and so their sockets) differ.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    // `lockFolder`, when given, is asked once the application object exists (the folder may
    // depend on where the program lies); the folder is made when missing.
    SingleApplication(const QString& id, int& argc, char** argv,
                      const std::function<QString()>& lockFolder = nullptr);
    ~SingleApplication() override;

    QString id() const { return m_id; }
    // True when another process holds the identifier (or the folder's lock).
    bool isRunning() const { return m_running; }
    // Another process holds the folder's lock but answers on no socket of this session: it
    // runs in another login session of the user.
    bool isRunningElsewhere() const { return m_running && !m_reachable; }

    // Sends the items to the running instance; true once it confirmed receipt.
    bool sendMessage(const QStringList& items, int timeoutMs = 5000);
    bool sendMessage(const QString& message, int timeoutMs = 5000);

    // Messages of later starts are kept until the program is ready for them: from this call
    // on they are announced (those that came before first).
    void startDelivering();

    void setActivationWindow(QWidget* window, bool activateOnMessage = true);
    QWidget* activationWindow() const;

public slots:
    void activateWindow();

signals:
    void messageReceived(const QStringList& items);

private:
    void claim(const QString& lockFolder);
    bool claimLock(const QString& lockFolder);
    void listen();
    void handleConnection();
    void readMessage(QLocalSocket* socket);
    void deliver(const QStringList& items);

    QString m_id;
    QString m_socketPath;
    bool m_running = false;
    bool m_reachable = true;
    std::unique_ptr<QLockFile> m_instanceLock;
    QLocalServer* m_server = nullptr;
    bool m_delivering = false;
    QList<QStringList> m_undelivered;
    QPointer<QWidget> m_activationWindow;
    bool m_activateOnMessage = false;
};

} // namespace Common
