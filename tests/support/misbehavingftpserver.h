#pragma once

#include "support/threadedtcpserver.h"

#include <atomic>
#include <string>

namespace TestSupport {

// An FTP server on 127.0.0.1 that logs in any account and serves every file badly, as a
// hostile server or one on a failing line would: without end, or one byte a second. It
// announces no size, so only the stream itself can show the client what it gets. Or it
// never says a word: it takes the connection and holds it without a greeting. Threads of
// its own serve it, so a test may block (on a process, say) while it streams.
class MisbehavingFtpServer : public ThreadedTcpServer
{
public:
    enum Behaviour { EndlessFile, OneByteASecond, Silent };

    explicit MisbehavingFtpServer(Behaviour behaviour) : m_behaviour(behaviour) {}
    ~MisbehavingFtpServer() override;

    // How many downloads have begun, and how many bytes of files went out in all.
    int retrievals() const { return m_retrievals.load(); }
    long long bytesSent() const { return m_bytesSent.load(); }
    // Control connections that the client has not closed yet.
    int openConnections() const { return m_openConnections.load(); }

protected:
    void serve(int control) override;

private:
    // The answer to a command other than RETR and QUIT; EPSV and PASV open `passive`.
    std::string reply(const std::string& verb, int& passive);
    // Sends the file on an accepted data connection until the client gives up or stop().
    void stream(int data);

    const Behaviour m_behaviour;
    std::atomic<int> m_retrievals{0};
    std::atomic<long long> m_bytesSent{0};
    std::atomic<int> m_openConnections{0};
};

} // namespace TestSupport
