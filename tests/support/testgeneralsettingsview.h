/*
 * Stands in for the general settings page behind MvpCore::IGeneralSettingsView. Each setter logs
 * the call in `calls` and keeps its argument in a public field. The matching getter returns that
 * field, so the presenter reads back what it or the test last set.
 */
#pragma once

#include "mvpcore/igeneralsettingsview.h"

#include <QStringList>

namespace TestSupport {

// A General Settings page for presenter tests: records every call in `calls` and keeps the
// values.
class TestGeneralSettingsView : public MvpCore::IGeneralSettingsView
{
public:
    using UpdateMode = MvpCore::GeneralSettingsModel::UpdateMode;

    void setAppVersion(const QString& text) override
    {
        calls << QStringLiteral("setAppVersion(%1)").arg(text);
        version = text;
    }
    void setLastUpdate(const QString& date) override
    {
        calls << QStringLiteral("setLastUpdate(%1)").arg(date);
        lastUpdate = date;
    }
    UpdateMode updateMode() const override { return mode; }
    void setUpdateMode(UpdateMode newMode) override
    {
        calls << QStringLiteral("setUpdateMode(%1)").arg(int(newMode));
        mode = newMode;
    }
    bool silentStart() const override { return silent; }
    void setSilentStart(bool on) override
    {
        calls << QStringLiteral("setSilentStart(%1)").arg(on);
        silent = on;
    }
    void setDefaultTorrentHandler(bool on, const QString& note) override
    {
        // Both values go into one record; the note is kept in `problem`.
        calls << QStringLiteral("setDefaultTorrentHandler(%1, %2)").arg(on).arg(note);
        defaultHandler = on;
        problem = note;
    }
    void setDefaultTorrentHandlerBusy(bool on) override
    {
        // Busy is kept apart from defaultHandler, so a test can check the pending state and the
        // result separately.
        calls << QStringLiteral("setDefaultTorrentHandlerBusy(%1)").arg(on);
        busy = on;
    }
    MvpCore::GeneralSettingsViewSignals* viewSignals() override { return &carrier; }

    QStringList calls;
    QString version;
    QString lastUpdate;
    // updateMode() returns this without logging, so a test can preset the mode the presenter will
    // read.
    UpdateMode mode = MvpCore::GeneralSettingsModel::AutoUpdate;
    bool silent = false;
    bool defaultHandler = false;
    QString problem;
    bool busy = false;
    MvpCore::GeneralSettingsViewSignals carrier{nullptr};
};

} // namespace TestSupport
