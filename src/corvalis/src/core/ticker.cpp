/*
 * Base only: concrete tickers supply start, stop and isActive.
 */
#include "core/ticker.h"

namespace Core {

Ticker::Ticker(QObject* parent)
    : QObject(parent)
{
}

Ticker::~Ticker() = default;

} // namespace Core
