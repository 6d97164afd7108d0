/*
 * Defines the abstract one-shot timer's protected constructor and destructor out of line.
 */
#include "core/clocktimer.h"

namespace Core {

ClockTimer::ClockTimer(QObject* parent)
    : QObject(parent)
{
}

ClockTimer::~ClockTimer() = default;

} // namespace Core
