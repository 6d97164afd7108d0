#pragma once

#include "torrent/client/settingscheck.h"

#include <QString>

namespace TestSupport {

// A check of a started client's settings that answers as the test says, a moment after it
// started: for fake clients, which have no interface to read settings back from.
class ScriptedSettingsCheck : public Torrent::Client::SettingsCheck
{
    Q_OBJECT

public:
    // `unsafeSetting` empty: the settings are verified; the answer comes `delayMs` after the
    // start.
    explicit ScriptedSettingsCheck(const QString& unsafeSetting = QString(), int delayMs = 50)
        : m_unsafeSetting(unsafeSetting)
        , m_delayMs(delayMs)
    {
    }

    void start() override;

private:
    QString m_unsafeSetting;
    int m_delayMs = 50;
};

} // namespace TestSupport
