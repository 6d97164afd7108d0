/*
 * Converts bytes to standard base64 text and back. Encoding packs each three bytes into 24 bits
 * and writes them as four 6-bit symbols from the table, then writes a 1- or 2-byte tail with
 * optional '=' padding. Decoding takes only text whose length is a multiple of four, drops up to
 * two trailing '=', and maps each symbol back through value_of.
 */
#include "hollowway/base64.h"

#include <cstdint>

namespace hollowway {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string base64::encode(std::string_view bytes, bool padded)
{
    std::string text;
    // Room for the padded length: 5 bytes give (5+2)/3*4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = std::uint32_t(std::uint8_t(bytes[i])) << 16
            | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += alphabet[(group >> shift) & 0x3f];
    }
    const std::size_t rest = bytes.size() - i;
    // A 1-byte tail gives two symbols plus "==", and a 2-byte tail gives three symbols plus "=".
    if (rest > 0) {
        std::uint32_t group = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2)
            group |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        text += alphabet[(group >> 18) & 0x3f];
        text += alphabet[(group >> 12) & 0x3f];
        if (rest == 2)
            text += alphabet[(group >> 6) & 0x3f];
        if (padded)
            text.append(3 - rest, '=');
    }
    return text;
}

std::optional<std::string> base64::decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int bits = 0;
    // Empty text gives an empty string.
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = value_of(text[i]);
        if (value < 0)
            return std::nullopt;
        group = (group << 6) | std::uint32_t(value);
        bits += 6;
        // Every 8 collected bits give one byte. Bits left over after the last symbol are dropped,
        // and high bits shifted out of the 32-bit group are never read.
        if (bits >= 8) {
            bits -= 8;
            bytes += char((group >> bits) & 0xff);
        }
    }
    return bytes;
}

} // namespace hollowway
