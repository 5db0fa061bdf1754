// Tests of the 12-bit LZW unpacker, against hand-built code streams and against the
// packer in tools/, including malformed, truncated and oversized streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../tools/lzw_pack.h"
#include "gfx/core/builtin.h"

namespace zn {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Unpacked {
    std::int32_t result;
    std::int32_t count;  // the capacity out-value
    Bytes out;           // the first `count` bytes written
};

// Unpacks from and into heap blocks of exactly the given sizes, so that a sanitizer
// build catches any read or write past either end.
Unpacked unpack(const Bytes& packed, std::int32_t capacity) {
    auto in = std::make_unique<std::uint8_t[]>(packed.size() + (packed.empty() ? 1 : 0));
    std::copy(packed.begin(), packed.end(), in.get());
    auto out = std::make_unique<std::uint8_t[]>(capacity > 0 ? capacity : 1);
    std::int32_t count = capacity;
    const std::int32_t result =
        lzw_unpack(in.get(), static_cast<std::int32_t>(packed.size()), out.get(), &count);
    Bytes written;
    if (count >= 0 && count <= capacity) {
        written.assign(out.get(), out.get() + count);
    }
    return {result, count, written};
}

// Lays codes out two per three bytes; a lone last code takes two bytes.
Bytes codes_to_bytes(const std::vector<std::uint32_t>& codes) {
    Bytes bytes;
    for (std::size_t i = 0; i < codes.size(); i += 2) {
        const std::uint32_t a = codes[i];
        bytes.push_back(static_cast<std::uint8_t>(a & 0xFF));
        if (i + 1 == codes.size()) {
            bytes.push_back(static_cast<std::uint8_t>(a >> 8));
            break;
        }
        const std::uint32_t b = codes[i + 1];
        bytes.push_back(static_cast<std::uint8_t>((a >> 8) | ((b & 0x0F) << 4)));
        bytes.push_back(static_cast<std::uint8_t>(b >> 4));
    }
    return bytes;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes repeat(const std::string& s, int times) {
    Bytes bytes;
    for (int i = 0; i < times; ++i) {
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    return bytes;
}

Bytes random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes(n);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(rng());
    }
    return bytes;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LzwUnpack, DecodesHandBuiltCodeStreams) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> codes;
        std::string expected;
    };
    const Case cases[] = {
        {"one literal", {'A', 4095}, "A"},
        {"literals", {'a', 'b', 'c', 4095}, "abc"},
        // Reading 'b' adds 256 = "ab"; reading 256 adds 257 = "ba".
        {"dictionary strings", {'a', 'b', 256, 'c', 257, 4095}, "ababcba"},
        // A code equal to the next free one: the previous string plus its first byte.
        {"code equal to next free", {'A', 256, 4095}, "AAA"},
        {"next-free chain", {'x', 256, 257, 4095}, "xxxxxx"},
        {"bytes after the end code are ignored", {'q', 4095, 0x123, 0x456}, "q"},
    };
    for (const Case& c : cases) {
        const Unpacked u = unpack(codes_to_bytes(c.codes), 64);
        EXPECT_EQ(u.result, 0) << c.name;
        EXPECT_EQ(u.out, text(c.expected)) << c.name;
    }
}

TEST(LzwUnpack, DictionaryFreezesAfterCode4094) {
    // 3839 literals fill codes 256..4093; 4094 is then the next free code and names the
    // previous string plus its first byte. After it the dictionary is full, 4094 stays
    // valid and 4095 ends the stream instead of naming a new string.
    std::vector<std::uint32_t> codes;
    Bytes expected;
    for (std::uint32_t i = 0; i < 3839; ++i) {
        codes.push_back(i % 251);
        expected.push_back(static_cast<std::uint8_t>(i % 251));
    }
    const std::uint8_t last = expected.back();
    codes.insert(codes.end(), {4094, 4094, 4095, 'x'});
    expected.insert(expected.end(), {last, last, last, last});
    const Unpacked u = unpack(codes_to_bytes(codes), 8000);
    EXPECT_EQ(u.result, 0);
    EXPECT_EQ(u.count, static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(u.out, expected);
}

TEST(LzwPack, RoundTripsThroughTheUnpacker) {
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes ascending(256);
    for (int i = 0; i < 256; ++i) {
        ascending[i] = static_cast<std::uint8_t>(i);
    }
    Bytes sawtooth(100000);
    for (std::size_t i = 0; i < sawtooth.size(); ++i) {
        sawtooth[i] = static_cast<std::uint8_t>((i * i / 7) % 61);
    }
    const Case cases[] = {
        {"one byte", {0x7F}},
        {"two bytes", {0x00, 0xFF}},
        {"odd code count", text("abc")},
        {"even code count", text("abcd")},
        {"run of one byte", Bytes(1000, 'z')},
        {"alternating", repeat("xy", 500)},
        {"repeated phrase", repeat("to be or not ", 300)},
        {"every byte value", ascending},
        {"random past the full dictionary", random_bytes(60000, 1)},
        // The run starts with about 3900 codes in use, so its next-free codes cross 4094.
        {"run across the freeze", concat(random_bytes(3700, 2), Bytes(40000, 'z'))},
        {"long strings after the freeze", sawtooth},
    };
    for (const Case& c : cases) {
        const Bytes packed = lzw_pack(c.data);
        const std::int32_t size = static_cast<std::int32_t>(c.data.size());
        const Unpacked exact = unpack(packed, size);
        EXPECT_EQ(exact.result, 0) << c.name;
        EXPECT_EQ(exact.count, size) << c.name;
        EXPECT_TRUE(exact.out == c.data) << c.name;
        const Unpacked roomy = unpack(packed, size + 100);
        EXPECT_EQ(roomy.result, 0) << c.name;
        EXPECT_EQ(roomy.count, size) << c.name;
    }
}

TEST(LzwPack, EmptyInputHasNoStream) {
    EXPECT_TRUE(lzw_pack({}).empty());
    EXPECT_EQ(unpack({}, 16).result, -1);
}

TEST(LzwUnpack, RefusesMalformedStreams) {
    const Bytes data =
        concat(text("the quick brown fox jumps over the lazy dog; "), random_bytes(300, 3));
    const Bytes packed = lzw_pack(data);
    const std::int32_t size = static_cast<std::int32_t>(data.size());
    const Bytes half(packed.begin(), packed.begin() + packed.size() / 2);
    const Bytes one_short(packed.begin(), packed.end() - 1);

    struct Case {
        const char* name;
        Bytes packed;
        std::int32_t capacity;
        std::int32_t min_count;  // bytes that must have been written before the failure
    };
    const Case cases[] = {
        {"empty", {}, 16, 0},
        {"one byte", {'A'}, 16, 0},
        {"truncated in the middle", half, size, 1},
        {"last byte missing", one_short, size, size / 2},
        {"no end code, even count", codes_to_bytes({'a', 'b'}), 16, 2},
        {"no end code, odd count", codes_to_bytes({'a', 'b', 'c'}), 16, 3},
        {"code above the next free", codes_to_bytes({'a', 257, 4095}), 16, 1},
        {"code far above the next free", codes_to_bytes({'a', 'b', 'c', 3000, 4095}), 16, 3},
        {"first code 256", codes_to_bytes({256, 4095}), 16, 0},
        {"first code is the end code", codes_to_bytes({4095}), 16, 0},
        {"output over capacity by one", packed, size - 1, size / 2},
        {"no room at all", packed, 0, 0},
        {"negative capacity", packed, -5, 0},
    };
    for (const Case& c : cases) {
        const Unpacked u = unpack(c.packed, c.capacity);
        EXPECT_EQ(u.result, -1) << c.name;
        // The out-value counts the whole strings written before the failure.
        EXPECT_GE(u.count, c.min_count) << c.name;
        EXPECT_LE(u.count, std::max(c.capacity, 0)) << c.name;
        if (c.packed == packed || c.packed == half || c.packed == one_short) {
            EXPECT_TRUE(std::equal(u.out.begin(), u.out.end(), data.begin())) << c.name;
        }
    }
}

TEST(LzwUnpack, RefusesNullArguments) {
    const Bytes packed = lzw_pack(text("abc"));
    std::uint8_t out[8];
    std::int32_t capacity = 8;
    EXPECT_EQ(lzw_unpack(nullptr, 4, out, &capacity), -1);
    EXPECT_EQ(capacity, 0);
    capacity = 8;
    EXPECT_EQ(
        lzw_unpack(packed.data(), static_cast<std::int32_t>(packed.size()), nullptr, &capacity),
        -1);
    EXPECT_EQ(lzw_unpack(packed.data(), static_cast<std::int32_t>(packed.size()), out, nullptr),
              -1);
}

TEST(LzwUnpack, SurvivesCorruptedStreams) {
    // Random damage must end in 0 or -1 with the count inside the buffer; run under the
    // sanitizers this also shows that no byte outside either block is touched.
    const Bytes data = concat(random_bytes(2000, 4), Bytes(3000, 'r'));
    const Bytes packed = lzw_pack(data);
    std::mt19937 rng(5);
    for (int round = 0; round < 500; ++round) {
        Bytes damaged = packed;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        }
        damaged.resize(damaged.size() - rng() % 3);
        const std::int32_t capacity = static_cast<std::int32_t>(data.size() - rng() % 8);
        const Unpacked u = unpack(damaged, capacity);
        ASSERT_TRUE(u.result == 0 || u.result == -1) << "round " << round;
        ASSERT_GE(u.count, 0) << "round " << round;
        ASSERT_LE(u.count, capacity) << "round " << round;
    }
}

}  // namespace
}  // namespace zn
