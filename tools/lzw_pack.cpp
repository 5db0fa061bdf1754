// 12-bit LZW packer for the built-in data; it mirrors the unpacker in src/gfx/core/lzw.cpp
// step for step, so both sides grow and freeze the dictionary at the same code.
#include "lzw_pack.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

namespace zn {

namespace {

constexpr std::uint32_t FIRST_FREE_CODE = 256;
constexpr std::uint32_t LAST_DICTIONARY_CODE = 4094;
constexpr std::uint32_t END_CODE = 4095;

class CodeWriter {
public:
    void put(std::uint32_t code) {
        if (count_ % 2 == 0) {
            bytes_.push_back(static_cast<std::uint8_t>(code));
            bytes_.push_back(static_cast<std::uint8_t>(code >> 8));
        } else {
            bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (code << 4));
            bytes_.push_back(static_cast<std::uint8_t>(code >> 4));
        }
        ++count_;
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t count_ = 0;
};

}  // namespace

std::vector<std::uint8_t> lzw_pack(const std::vector<std::uint8_t>& data) {
    if (data.empty()) {
        return {};
    }

    // Key: prefix code << 8 | next byte.
    std::unordered_map<std::uint32_t, std::uint32_t> dictionary;
    std::uint32_t next_free = FIRST_FREE_CODE;
    CodeWriter writer;

    std::uint32_t current = data[0];
    for (std::size_t i = 1; i < data.size(); ++i) {
        const std::uint32_t key = current << 8 | data[i];
        const auto found = dictionary.find(key);
        if (found != dictionary.end()) {
            current = found->second;
            continue;
        }
        writer.put(current);
        // The unpacker adds this same entry when it reads the code after `current`.
        if (next_free <= LAST_DICTIONARY_CODE) {
            dictionary.emplace(key, next_free++);
        }
        current = data[i];
    }
    writer.put(current);
    writer.put(END_CODE);
    return writer.take();
}

}  // namespace zn
