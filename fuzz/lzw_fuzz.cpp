// Fuzz target for the LZW unpacker: any bytes with any room must give a result inside the
// room, and a successful unpack must survive packing and unpacking again unchanged.
// The first input byte chooses the room (and whether the rest is unpacked or packed first).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/core/builtin.h"
#include "lzw_pack.h"

namespace {

// Rooms around the interesting sizes: none, one byte, short, the built-in block, large.
constexpr std::int32_t ROOMS[8] = {0, 1, 7, 300, 4096, zn::BUILTIN_BLOCK_SIZE, 65536, 1 << 20};

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Unpacks `packed` into exactly `room` bytes (so any write past them is an overflow ASan
// sees); returns the bytes written on success.
bool unpack(const std::uint8_t* packed, std::size_t size, std::int32_t room,
            std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(room > 0 ? room : 1));
    std::int32_t capacity = room;
    const std::int32_t result = zn::lzw_unpack(packed, static_cast<std::int32_t>(size),
                                               room > 0 ? buffer.data() : nullptr, &capacity);
    check(result == 0 || result == -1);
    check(capacity >= 0 && capacity <= (room > 0 ? room : 0));
    check(result == -1 || capacity >= 1);
    buffer.resize(static_cast<std::size_t>(capacity));
    *out = std::move(buffer);
    return result == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    const std::uint8_t control = data[0];
    const std::int32_t room = ROOMS[control & 7];
    const std::uint8_t* rest = data + 1;
    const std::size_t rest_size = size - 1;

    if (control & 0x80) {
        // Arbitrary bytes packed, then unpacked: the same bytes, exactly.
        const std::vector<std::uint8_t> plain(rest, rest + rest_size);
        const std::vector<std::uint8_t> packed = zn::lzw_pack(plain);
        if (plain.empty())
            return 0;
        std::vector<std::uint8_t> back;
        const bool whole =
            unpack(packed.data(), packed.size(), static_cast<std::int32_t>(plain.size()), &back);
        check(whole && back == plain);
        return 0;
    }

    std::vector<std::uint8_t> first;
    if (!unpack(rest, rest_size, room, &first))
        return 0;
    const std::vector<std::uint8_t> packed = zn::lzw_pack(first);
    std::vector<std::uint8_t> second;
    check(unpack(packed.data(), packed.size(), static_cast<std::int32_t>(first.size()), &second));
    check(second == first);
    return 0;
}
