#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>

class QTime;
class QTimer;

namespace MvpCore {

class GeneralSettingsModel;
class HelpModel;

// When the program checks for a newer version of itself: at start (unless the updater has
// just checked and started it with "-wu") and every day at 21:00 local time, unless the user
// turned updates off.
class UpdateCheckSchedule : public QObject
{
    Q_OBJECT

public:
    static constexpr int dailyCheckMinuteOfDay = 21 * 60;

    // `help` runs the check, `settings` holds the update mode, `clock` gives local time; the
    // models must outlive this object.
    UpdateCheckSchedule(HelpModel* help, GeneralSettingsModel* settings, std::function<QDateTime()> clock,
                        QObject* parent = nullptr);

    // The check at start, given the program's command line.
    void start(const QStringList& arguments);
    // The daily check, and the next one scheduled.
    void checkDaily();

    // Minutes from `now` to the next 21:00; 1440 at 21:00 itself.
    static int minutesUntilDailyCheck(const QTime& now);

private:
    void scheduleDailyCheck();

    HelpModel* m_help = nullptr;
    GeneralSettingsModel* m_settings = nullptr;
    std::function<QDateTime()> m_clock;
    QTimer* m_timer = nullptr;
};

} // namespace MvpCore
