#pragma once

#include <QObject>

class QSocketNotifier;

namespace Common {

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop, so that an ending desktop
// session, a Ctrl-C in a terminal or a service manager's stop take the program down the same
// path as its own Exit (the tunnel stopped, an external client's own settings given back)
// rather than killing it half-way. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the handlers could not be installed; the default actions then stay.
    bool install();

signals:
    void received(int signalNumber);

private:
    static void handle(int signalNumber);
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};

} // namespace Common
