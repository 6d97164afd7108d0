#pragma once

#include "mvpcore/generalsettingsmodel.h"
#include "mvpcore/viewsignals.h"

#include <QString>

namespace MvpCore {

// The signals of an IGeneralSettingsView (see ViewSignals).
class GeneralSettingsViewSignals : public ViewSignals
{
    Q_OBJECT

public:
    using ViewSignals::ViewSignals;

signals:
    void updateActionTriggered();
    // The user turned "Open magnet links and torrent files with Corvalis" on or off.
    void defaultTorrentHandlerToggled(bool on);
};

// The General Settings page as its presenter (GeneralSettingsPresenter) sees it.
class IGeneralSettingsView
{
public:
    virtual void setAppVersion(const QString& version) = 0;
    // Empty when the date of the last version check is not known.
    virtual void setLastUpdate(const QString& date) = 0;
    virtual GeneralSettingsModel::UpdateMode updateMode() const = 0;
    // A value outside the three modes selects none of them.
    virtual void setUpdateMode(GeneralSettingsModel::UpdateMode mode) = 0;
    virtual bool silentStart() const = 0;
    virtual void setSilentStart(bool silent) = 0;
    // Whether the desktop opens magnet links and torrent files with Corvalis; `problem` says
    // why the last change did not happen, or is empty.
    virtual void setDefaultTorrentHandler(bool on, const QString& problem) = 0;
    // While the desktop takes a change, the choice waits.
    virtual void setDefaultTorrentHandlerBusy(bool busy) = 0;

    virtual GeneralSettingsViewSignals* viewSignals() = 0;

protected:
    ~IGeneralSettingsView() = default;
};

} // namespace MvpCore
