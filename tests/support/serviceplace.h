#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// Where a fixture runs its server: this machine's loopback by default, or a network
// namespace of the test's own (see PeerNamespace::place()).
struct ServicePlace
{
    QString address = QStringLiteral("127.0.0.1"); // the server listens here
    QStringList launcher;                          // run programs through this prefix

    QString program(const QString& program) const
    {
        return launcher.isEmpty() ? program : launcher.first();
    }
    QStringList arguments(const QString& program, const QStringList& arguments) const
    {
        if (launcher.isEmpty())
            return arguments;
        return launcher.mid(1) + QStringList{program} + arguments;
    }
};

} // namespace TestSupport
