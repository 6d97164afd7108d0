#pragma once

#include <optional>
#include <string>

namespace hollowway {

// An SSH public key as the service publishes it and known_hosts stores it: "type base64"
// with an optional comment, which is dropped.
class public_key
{
public:
    // Nothing for anything but one key of a known type whose blob names that type, so that a
    // published key can never smuggle a second line into a known_hosts file.
    static std::optional<public_key> parse(const std::string& text);

    const std::string& type() const { return m_type; }
    const std::string& blob() const { return m_blob; }
    // "type base64", as a known_hosts line carries it after the host names.
    std::string text() const;
    // "SHA256:" and the unpadded base64 of the blob's SHA-256, as ssh-keygen -l prints it.
    std::string fingerprint() const;
    // The key type as ssh names it in its messages: "ED25519", "RSA", "ECDSA".
    std::string label() const;

private:
    public_key(std::string type, std::string blob, std::string encoded);

    std::string m_type;
    std::string m_blob;
    std::string m_encoded;
};

} // namespace hollowway
