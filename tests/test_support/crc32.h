// CRC-32 (IEEE, reflected, as zlib computes it) for golden checks of framebuffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zn::test {

// Pass an earlier result as crc to continue: crc32(b, nb, crc32(a, na)) is the CRC of a followed
// by b, and the default 0 starts fresh.
inline std::uint32_t crc32(const void* data, std::size_t size, std::uint32_t crc = 0) {
    // Built once, on first call, as a function-local static.
    static const auto table = [] {
        struct Table {
            std::uint32_t v[256];
        } t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[i] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The inversion in and out is what lets a returned value be fed straight back as crc.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i)
        crc = table.v[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace zn::test
