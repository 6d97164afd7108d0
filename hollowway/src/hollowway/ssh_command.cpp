#include "hollowway/ssh_command.h"

#include "hollowway/sshplatform.h"
#include "hollowway/tunnel.h"

namespace hollowway {

namespace {

// An IPv6 literal needs brackets inside the forward argument.
std::string forward_destination(const std::string& host)
{
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

} // namespace

std::vector<std::string> ssh_command::arguments() const
{
    std::vector<std::string> args = {program, "-F", "none"};
    const auto option = [&args](const std::string& value) {
        args.push_back("-o");
        args.push_back(value);
    };
    option("UserKnownHostsFile=" + quoted_path(known_hosts));
    option("GlobalKnownHostsFile=/dev/null");
    option(std::string("StrictHostKeyChecking=") + (strict_host_keys ? "yes" : "accept-new"));
    // Plain names, so that the library can find and forget a server's line; and no keys
    // beyond the one checked, so that a server cannot plant more of its own.
    option("HashKnownHosts=no");
    option("UpdateHostKeys=no");
    for (const std::string& extra : platform::extra_ssh_options())
        args.push_back(extra);
    // The user's own keys and agent identify them to any server that sees them offered.
    option("PubkeyAuthentication=no");
    option("IdentityAgent=none");
    option("PreferredAuthentications=password");
    option("Ciphers=" + ciphers);
    option("Compression=no");
    // A forward that cannot be served must end the session, and a vanished server must end
    // it within about 30 seconds, so that the host's reconnection can act.
    option("ExitOnForwardFailure=yes");
    option("StreamLocalBindUnlink=yes");
    option("ServerAliveInterval=10");
    option("ServerAliveCountMax=3");
    option("ConnectTimeout=15");
    const std::string forward = forward_socket + ":" + forward_destination(host) + ":"
        + std::to_string(tunnel::server_socks_port);
    for (const std::string& arg : {std::string("-t"), std::string("-N"), std::string("-L"), forward,
                                   std::string("-l"), user, host, std::string("-p"),
                                   std::to_string(port)})
        args.push_back(arg);
    return args;
}

std::string ssh_command::preferred_ciphers(bool aes_instructions)
{
    // With AES instructions the GCM ciphers run about half again as fast as ChaCha20;
    // without them ChaCha20 is the fastest by far.
    if (aes_instructions)
        return "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,"
               "aes128-ctr,aes192-ctr,aes256-ctr";
    return "chacha20-poly1305@openssh.com,aes128-gcm@openssh.com,aes256-gcm@openssh.com,"
           "aes128-ctr,aes192-ctr,aes256-ctr";
}

bool ssh_command::passable_path(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return false;
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '$')
            return false;
    }
    return true;
}

std::string ssh_command::quoted_path(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    return quoted + "\"";
}

} // namespace hollowway
