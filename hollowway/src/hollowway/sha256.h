#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hollowway {

// SHA-256 (FIPS 180-4), enough to fingerprint a host key the way ssh-keygen does without
// pulling a crypto library into a library that may use the standard library only.
class sha256
{
public:
    using digest_type = std::array<std::uint8_t, 32>;

    sha256();
    void update(const void* data, std::size_t size);
    digest_type finish();

    static digest_type of(std::string_view bytes);

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_block_size = 0;
    std::uint64_t m_total_bytes = 0;
};

} // namespace hollowway
