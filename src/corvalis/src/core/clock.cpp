/*
 * Defines the abstract clock's protected constructor and its destructor out of line.
 */
#include "core/clock.h"

namespace Core {

Clock::Clock(QObject* parent)
    : QObject(parent)
{
}

Clock::~Clock() = default;

} // namespace Core
