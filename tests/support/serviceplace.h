#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace TestSupport {

// Where a fixture runs its server: this machine's loopback by default, or a network
// namespace of the test's own (NetworkNamespace::place()).
struct ServicePlace
{
    QString address = QStringLiteral("127.0.0.1"); // the server listens here
    QString networkNamespace;                      // empty: the namespace the test runs in

    // The program and arguments that run `program` at this place.
    QString program(const QString& program) const;
    QStringList arguments(const QString& program, const QStringList& arguments) const;

    // Runs `work` with the calling thread in this place's network: the sockets it opens
    // there stay there, and it reaches what the place reaches (a server in a namespace the
    // test has no route to, say). False, without running it, when the thread cannot go there.
    bool within(const std::function<void()>& work) const;
};

} // namespace TestSupport
