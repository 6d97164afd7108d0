#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace MvpCore {

// The General Settings page's values: the program's version, the time of the last version
// check, the update mode and the silent launch. The choices live here for the running
// program (the main presenter reads the update mode).
class GeneralSettingsModel : public QObject
{
    Q_OBJECT

public:
    // Stored as update_mode in app.conf.
    enum UpdateMode : int { AutoUpdate = 0, AskUpdate = 1, DisableUpdate = 2 };
    Q_ENUM(UpdateMode)

    // `arguments` is the program's command line; "-u <version>" (the updater restarting the
    // program after an update) records now as the last version check.
    explicit GeneralSettingsModel(const QStringList& arguments, QObject* parent = nullptr);
    ~GeneralSettingsModel() override;

    void init();

    QString version() const { return m_version; }
    QDateTime lastUpdate() const { return m_lastUpdate; }
    UpdateMode updateMode() const { return m_updateMode; }
    void setUpdateMode(UpdateMode mode) { m_updateMode = mode; }
    bool silentLaunch() const { return m_silentLaunch; }
    void setSilentLaunch(bool silent) { m_silentLaunch = silent; }

private:
    void recordUpdateFromArguments();

    QStringList m_arguments;
    QString m_version;
    QDateTime m_lastUpdate;
    UpdateMode m_updateMode = AutoUpdate;
    bool m_silentLaunch = true;
};

} // namespace MvpCore
