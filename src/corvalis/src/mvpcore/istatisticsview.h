#pragma once

#include "mvpcore/viewsignals.h"

class QAbstractTableModel;

namespace MvpCore {

// The signals of an IStatisticsView (see ViewSignals).
class StatisticsViewSignals : public ViewSignals
{
    Q_OBJECT

public:
    using ViewSignals::ViewSignals;

signals:
    void clearStatisticsTriggered();
    // The user unlinked the program from the account; the account data are gone.
    void lostUserSettings();
};

// The account page as its presenter (StatisticsPresenter) sees it.
class IStatisticsView
{
public:
    virtual void setStatisticsTableModel(QAbstractTableModel* model) = 0;
    virtual bool statisticsEnabled() const = 0;
    virtual void setStatisticsEnabled(bool enabled) = 0;
    // Shows the account's subscriptions anew.
    virtual void updateSubscriptions() = 0;

    virtual StatisticsViewSignals* viewSignals() = 0;

protected:
    // Views belong to the main window; nobody deletes one through its interface.
    ~IStatisticsView() = default;
};

} // namespace MvpCore
