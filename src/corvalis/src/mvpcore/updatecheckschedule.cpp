/*
 * Runs the update check through the help model at start and then daily at 21:00. A one-shot timer
 * is rescheduled before each check, so the next day's check stays queued unless the update mode is
 * DisableUpdate.
 */
#include "mvpcore/updatecheckschedule.h"

#include "mvpcore/generalsettingsmodel.h"
#include "mvpcore/helpmodel.h"

#include <QTime>
#include <QTimer>

namespace MvpCore {

UpdateCheckSchedule::UpdateCheckSchedule(HelpModel* help, GeneralSettingsModel* settings,
                                         std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent)
    , m_help(help)
    , m_settings(settings)
    , m_clock(std::move(clock))
    , m_timer(new QTimer(this))
{
    // Single shot: checkDaily starts it again, so each day's interval is computed afresh from the
    // clock instead of being a fixed 24 hours.
    m_timer->setSingleShot(true);
    m_timer->setObjectName(QStringLiteral("dailyCheckTimer"));
    connect(m_timer, &QTimer::timeout, this, &UpdateCheckSchedule::checkDaily);
}

int UpdateCheckSchedule::minutesUntilDailyCheck(const QTime& now)
{
    // Worked numbers: at 20:30 it is 1260 - 1230 = 30; at 22:00 it is 1260 - 1320 = -60, plus 1440
    // gives 1380. Seconds are dropped, so a start at 20:30:45 fires at 21:00:45.
    int minutes = dailyCheckMinuteOfDay - (now.hour() * 60 + now.minute());
    if (minutes <= 0)
        minutes += 24 * 60;
    return minutes;
}

void UpdateCheckSchedule::scheduleDailyCheck()
{
    if (m_settings->updateMode() == GeneralSettingsModel::DisableUpdate)
        return;
    m_timer->start(minutesUntilDailyCheck(m_clock().time()) * 60000);
}

void UpdateCheckSchedule::start(const QStringList& arguments)
{
    scheduleDailyCheck();
    // Started by the updater without an update: it has just checked.
    if (arguments.size() == 2 && arguments.at(1) == QLatin1String("-wu"))
        return;
    m_help->updateApp(true);
}

void UpdateCheckSchedule::checkDaily()
{
    scheduleDailyCheck();
    m_help->updateApp(true);
}

} // namespace MvpCore
