#pragma once

#include <QString>

namespace Core {

// What the service publishes about a tunnel server's identity: the SSH key its sshd shows,
// and the address its traffic leaves from. Both come from the network (and from user.conf,
// which may have been edited by hand) and decide whom the tunnel trusts, so each is checked
// before anything relies on it; a text that fails is dropped, never half-used.
class PublishedIdentity
{
public:
    // Longest key text taken: an RSA key of 16384 bits is about 2800 characters.
    static constexpr int maxHostKeyLength = 4096;

    // "TYPE BASE64" of a known SSH key type, the key blob naming the same type, in the form
    // "TYPE BASE64" with one blank; an empty string, and `problem` saying why, for anything
    // else. An empty text is no key and no problem.
    static QString hostKey(const QString& text, QString* problem);
    // An IPv4 or IPv6 address in its usual form; empty, and `problem`, for anything else.
    static QString exitAddress(const QString& text, QString* problem);
};

} // namespace Core
