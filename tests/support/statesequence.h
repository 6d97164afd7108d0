#pragma once

#include "mvpcore/connectionstate.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace TestSupport {

// The sentences of the states, in order, for a failing test's message.
inline QString describeStates(const QList<MvpCore::ConnectionState>& states)
{
    QStringList parts;
    for (const MvpCore::ConnectionState& state : states)
        parts << MvpCore::ConnectionStateText::sentence(state);
    return parts.join(QStringLiteral(" | "));
}

} // namespace TestSupport
