/*
 * The view is the parent, so view() returns it through parent().
 */
#include "mvpcore/viewsignals.h"

namespace MvpCore {

ViewSignals::ViewSignals(QObject* view)
    : QObject(view)
{
}

ViewSignals::~ViewSignals() = default;

} // namespace MvpCore
