// 12-bit LZW packer, the exact inverse of zn::lzw_unpack: two codes per three bytes,
// the first code a literal, no clear code, dictionary frozen at 4095, end code 4095.
#pragma once

#include <cstdint>
#include <vector>

namespace zn {

// Packs `data`. The format has no empty stream, so empty input gives an empty result.
// The last code, when it is the first of a pair, takes two bytes instead of three.
std::vector<std::uint8_t> lzw_pack(const std::vector<std::uint8_t>& data);

}  // namespace zn
