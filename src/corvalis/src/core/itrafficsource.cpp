/*
 * Defines the traffic source interface's virtual destructor out of line.
 */
#include "core/itrafficsource.h"

namespace Core {

ITrafficSource::~ITrafficSource() = default;

} // namespace Core
