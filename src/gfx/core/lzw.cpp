// 12-bit LZW unpacker for the built-in data: two codes per three bytes, no clear code,
// dictionary frozen once full, code 4095 ends the stream.
#include <cstdint>
#include <memory>
#include <new>

#include "gfx/core/builtin.h"

namespace zn {

namespace {

constexpr std::int32_t FIRST_FREE_CODE = 256;
constexpr std::int32_t LAST_DICTIONARY_CODE = 4094;
constexpr std::int32_t END_CODE = 4095;

// Dictionary of the unpacker. Every string is its prefix code plus one byte; keeping each
// string's length and first byte lets a string be written back to front in one walk.
struct Dictionary {
    std::uint16_t prefix[END_CODE];
    std::uint8_t suffix[END_CODE];
    std::uint8_t first[END_CODE];
    std::int32_t length[END_CODE];
};

// Reads code number `index` of the stream into `code`; false when its bytes are missing.
// The last code may stand alone in two bytes, so only the bytes a code uses are required.
bool read_code(const std::uint8_t* packed, std::int32_t packed_length, std::int32_t index,
               std::int32_t* code) {
    const std::int64_t at = static_cast<std::int64_t>(index / 2) * 3;
    if (index % 2 == 0) {
        if (at + 1 >= packed_length) {
            return false;
        }
        *code = packed[at] | ((packed[at + 1] & 0x0F) << 8);
    } else {
        if (at + 2 >= packed_length) {
            return false;
        }
        *code = (packed[at + 1] >> 4) | (packed[at + 2] << 4);
    }
    return true;
}

// Writes the string of `code` to `out`; the caller has checked that it fits.
void write_string(const Dictionary& dict, std::int32_t code, std::uint8_t* out) {
    for (std::int32_t i = dict.length[code] - 1; i >= 0; --i) {
        out[i] = dict.suffix[code];
        code = dict.prefix[code];
    }
}

}  // namespace

std::int32_t lzw_unpack(const std::uint8_t* packed, std::int32_t packed_length, std::uint8_t* out,
                        std::int32_t* capacity) {
    if (capacity == nullptr) {
        return -1;
    }
    const std::int32_t room = *capacity;
    *capacity = 0;
    if (packed == nullptr || out == nullptr || packed_length < 0 || room < 1) {
        return -1;
    }

    // About 32 KiB: kept off the stack, which may be a small thread's.
    std::unique_ptr<Dictionary> dict(new (std::nothrow) Dictionary);
    if (!dict) {
        return -1;
    }
    for (std::int32_t c = 0; c < FIRST_FREE_CODE; ++c) {
        dict->prefix[c] = 0;
        dict->suffix[c] = static_cast<std::uint8_t>(c);
        dict->first[c] = static_cast<std::uint8_t>(c);
        dict->length[c] = 1;
    }

    std::int32_t previous = 0;
    if (!read_code(packed, packed_length, 0, &previous) || previous >= FIRST_FREE_CODE) {
        return -1;
    }
    out[0] = static_cast<std::uint8_t>(previous);
    std::int32_t count = 1;
    std::int32_t next_free = FIRST_FREE_CODE;

    for (std::int32_t index = 1;; ++index) {
        std::int32_t code = 0;
        if (!read_code(packed, packed_length, index, &code)) {
            break;  // no end code
        }
        if (code == END_CODE) {
            *capacity = count;
            return 0;
        }
        if (code > next_free) {
            break;
        }

        // A code equal to the next free one is the previous string plus its own first byte.
        const bool pending = code == next_free;
        const std::int32_t length = pending ? dict->length[previous] + 1 : dict->length[code];
        if (length > room - count) {
            break;
        }
        if (pending) {
            write_string(*dict, previous, out + count);
            out[count + length - 1] = dict->first[previous];
        } else {
            write_string(*dict, code, out + count);
        }
        count += length;

        if (next_free <= LAST_DICTIONARY_CODE) {
            dict->prefix[next_free] = static_cast<std::uint16_t>(previous);
            dict->suffix[next_free] = out[count - length];
            dict->first[next_free] = dict->first[previous];
            dict->length[next_free] = dict->length[previous] + 1;
            ++next_free;
        }
        previous = code;
    }
    *capacity = count;
    return -1;
}

}  // namespace zn
