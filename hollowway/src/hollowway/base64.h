#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hollowway {

// Base64 in the standard alphabet (RFC 4648), as known_hosts lines and key fingerprints
// use it.
class base64
{
public:
    // Fingerprints are printed without the trailing '=' padding; key blobs with it.
    static std::string encode(std::string_view bytes, bool padded = true);
    // Strict: standard alphabet only, padded to a multiple of four, no blanks.
    static std::optional<std::string> decode(std::string_view text);
};

} // namespace hollowway
