/*
 * Out-of-line destructor and empty defaults for the optional settings hooks.
 */
#include "mvpcore/presenter.h"

namespace MvpCore {

Presenter::~Presenter() = default;

void Presenter::serializeModel()
{
}

void Presenter::initModel()
{
}

} // namespace MvpCore
