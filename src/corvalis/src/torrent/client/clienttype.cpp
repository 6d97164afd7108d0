/*
 * Maps client type numbers to display names through each type's ClientKind. It maps names back by
 * comparing them with the name of every type in ClientTypeArray.
 */
#include "torrent/client/clienttype.h"

#include "torrent/client/clientkind.h"

#include <QDebug>

namespace Torrent::Client {

QString clientNameString(int type)
{
    // Answered before any ClientKind lookup.
    if (type == UndefinedClient)
        return QStringLiteral("Undefined client");
    if (const ClientKind* kind = ClientKind::of(type))
        return kind->name();
    qWarning().nospace() << "Warning: There is no string for client type #" << type;
    return QString();
}

ClientType clientTypeByName(const QString& name)
{
    for (const ClientType type : ClientTypeArray) {
        if (name == clientNameString(type))
            return type;
    }
    // UndefinedClient is not in ClientTypeArray, so "Undefined client" and every unknown name end
    // here.
    return UndefinedClient;
}

} // namespace Torrent::Client
