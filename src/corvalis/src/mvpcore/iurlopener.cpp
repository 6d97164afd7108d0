/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "mvpcore/iurlopener.h"

namespace MvpCore {

IUrlOpener::~IUrlOpener() = default;

} // namespace MvpCore
