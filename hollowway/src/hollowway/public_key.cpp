/*
 * Turns one SSH public-key line into its type, decoded blob and original base64, and derives the
 * known_hosts text, fingerprint and label from them. parse screens characters, reads only the
 * first two whitespace-separated fields, and requires a known type that the decoded blob repeats.
 * find_type serves both parse and label.
 */
#include "hollowway/public_key.h"

#include "hollowway/base64.h"
#include "hollowway/sha256.h"

#include <cstdint>
#include <sstream>

namespace hollowway {

namespace {

struct key_type
{
    const char* name;
    const char* label;
};

// Several wire names share one label, so label() cannot tell the ECDSA curves apart.
constexpr key_type known_types[] = {
    {"ssh-ed25519", "ED25519"},
    {"ssh-rsa", "RSA"},
    {"ecdsa-sha2-nistp256", "ECDSA"},
    {"ecdsa-sha2-nistp384", "ECDSA"},
    {"ecdsa-sha2-nistp521", "ECDSA"},
    {"sk-ssh-ed25519@openssh.com", "ED25519-SK"},
    {"sk-ecdsa-sha2-nistp256@openssh.com", "ECDSA-SK"},
};

const key_type* find_type(const std::string& name)
{
    for (const key_type& type : known_types) {
        if (name == type.name)
            return &type;
    }
    return nullptr;
}

// The blob starts with the key type as an SSH string: a 32-bit big-endian length and the
// bytes.
std::string type_in_blob(const std::string& blob)
{
    if (blob.size() < 4)
        return {};
    // Big-endian assembly: bytes 00 00 00 0b give 11, the length of "ssh-ed25519".
    const std::uint32_t length = std::uint32_t(std::uint8_t(blob[0])) << 24
        | std::uint32_t(std::uint8_t(blob[1])) << 16 | std::uint32_t(std::uint8_t(blob[2])) << 8
        | std::uint8_t(blob[3]);
    // Compared against size minus 4 rather than length plus 4, so a huge length cannot wrap; the
    // check above keeps the subtraction from underflowing.
    if (length > blob.size() - 4)
        return {};
    return blob.substr(4, length);
}

} // namespace

public_key::public_key(std::string type, std::string blob, std::string encoded)
    : m_type(std::move(type)), m_blob(std::move(blob)), m_encoded(std::move(encoded))
{
}

std::optional<public_key> public_key::parse(const std::string& text)
{
    for (const char c : text) {
        // Tab passes because the stream below treats it as a separator; newline, carriage return,
        // other bytes below 0x20 and 0x7f fail.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
            return std::nullopt;
    }
    std::istringstream fields(text);
    std::string type, encoded;
    if (!(fields >> type >> encoded) || !find_type(type))
        return std::nullopt;
    std::optional<std::string> blob = base64::decode(encoded);
    // An empty result from type_in_blob never matches, since every name in the table is non-empty.
    if (!blob || type_in_blob(*blob) != type)
        return std::nullopt;
    return public_key(type, std::move(*blob), encoded);
}

std::string public_key::text() const
{
    return m_type + " " + m_encoded;
}

std::string public_key::fingerprint() const
{
    const sha256::digest_type digest = sha256::of(m_blob);
    // 32 digest bytes give 43 base64 characters without padding.
    return "SHA256:"
        + base64::encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()),
                         false);
}

std::string public_key::label() const
{
    const key_type* type = find_type(m_type);
    return type ? type->label : m_type;
}

} // namespace hollowway
