#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace Torrent::Client {

// Reads a running client's effective settings back through the client's own interface and
// compares them with what its privacy copy says, without blocking: the client may still be
// starting, so it is asked again until it answers or the time is up. One check per start.
class SettingsCheck : public QObject
{
    Q_OBJECT

public:
    struct Timing
    {
        int answerWithinMs = 60000; // from start() until the client must have answered
        int retryMs = 500;          // between two attempts
    };

    explicit SettingsCheck(QObject* parent = nullptr) : QObject(parent) {}

    virtual void start() = 0;
    void setTiming(const Timing& timing) { m_timing = timing; }
    // Why the settings could not be read back, after unsafe() with an empty setting.
    QString errorString() const { return m_error; }

signals:
    // Every setting is what the privacy copy says.
    void verified();
    // `setting`: the client's own name of the first setting that differs (its value is never
    // told: it may be a secret). Empty when the settings could not be read back in time.
    void unsafe(const QString& setting);

protected:
    const Timing& timing() const { return m_timing; }
    // Emits verified() or unsafe() for `actual` against `expected`, by the names in
    // `expected`; a setting missing from `actual` differs.
    void finish(const QVariantMap& expected, const QVariantMap& actual);
    void giveUp(const QString& why);

private:
    Timing m_timing;
    QString m_error;
    bool m_done = false;
};

} // namespace Torrent::Client
