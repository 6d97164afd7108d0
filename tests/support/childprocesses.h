#pragma once

#include <QByteArray>
#include <QList>

namespace TestSupport {

// Processes called `name` among the children of `parent`.
QList<qint64> childrenNamed(qint64 parent, const QByteArray& name);

} // namespace TestSupport
