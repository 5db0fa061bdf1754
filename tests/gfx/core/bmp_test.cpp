// Saving the visible page as BMP: headers, colour table from the palette, rows bottom-up
// with padding, 16- and 32-bit pages as 32-bit pixels, and the failures that give error 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "gfx/core/mode_set.h"
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "zn/zngfx.h"

namespace zn {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Files beside `path` whose names start with its own: what a save may have left behind.
std::vector<std::string> siblings(const std::string& path) {
    const fs::path p(path);
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(p.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name != p.filename().string() && name.rfind(p.filename().string(), 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

std::uint32_t u32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint32_t u16(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

class SaveBmp : public ::testing::Test {
protected:
    void open(std::int32_t w, std::int32_t h, std::int32_t depth) {
        ASSERT_EQ(screen_open_sized(w, h, depth, 1, SCREEN_HEADLESS, 0), 0);
        page = screen_pointer();
    }
    void TearDown() override {
        screen_close_at_exit();
        std::remove(path.c_str());
    }
    Bytes save_and_read() {
        EXPECT_EQ(screen_save_bmp(path.c_str()), 0);
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    std::string path = ::testing::TempDir() + "zngfx_bmp_test.bmp";
    std::uint8_t* page = nullptr;
};

TEST_F(SaveBmp, PaletteDepthWritesEightBitsWithTheColourTable) {
    open(5, 3, 8);                     // rows of 5 bytes, padded to 8 in the file
    palette_set(7, 0x40, 0x80, 0xFC);  // 6-bit components ×4, widened back to 8 bits
    const std::uint32_t entry = screen_mode()->palette[7];
    page[0] = 7;          // top-left
    page[2 * 5 + 4] = 9;  // bottom-right
    const Bytes b = save_and_read();
    ASSERT_EQ(b.size(), 14u + 40u + 256u * 4u + 8u * 3u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u32(b, 10), 14u + 40u + 1024u);  // pixel data offset
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u32(b, 18), 5u);
    EXPECT_EQ(u32(b, 22), 3u);
    EXPECT_EQ(u16(b, 28), 8u);
    EXPECT_EQ(u32(b, 30), 0u);  // uncompressed
    EXPECT_EQ(u32(b, 46), 256u);
    // Colour table entry 7: blue, green, red, 0.
    const std::size_t table = 54;
    EXPECT_EQ(b[table + 7 * 4 + 0], (entry >> 16) & 0xFF);
    EXPECT_EQ(b[table + 7 * 4 + 1], (entry >> 8) & 0xFF);
    EXPECT_EQ(b[table + 7 * 4 + 2], entry & 0xFF);
    EXPECT_EQ(b[table + 7 * 4 + 3], 0);
    // Bottom row first.
    const std::size_t pixels = u32(b, 10);
    EXPECT_EQ(b[pixels + 4], 9);          // file row 0 = page row 2
    EXPECT_EQ(b[pixels + 2 * 8 + 0], 7);  // file row 2 = page row 0
}

TEST_F(SaveBmp, FourBitDepthHasSixteenColours) {
    open(8, 2, 4);
    const Bytes b = save_and_read();
    EXPECT_EQ(u16(b, 28), 8u);
    EXPECT_EQ(u32(b, 46), 16u);
    EXPECT_EQ(u32(b, 10), 14u + 40u + 16u * 4u);
}

TEST_F(SaveBmp, ThirtyTwoBitPagesKeepTheirColours) {
    open(2, 2, 32);
    auto* pixels32 = reinterpret_cast<std::uint32_t*>(page);
    pixels32[0] = 0xFF123456u;  // top-left, 0xAARRGGBB
    pixels32[3] = 0x00ABCDEFu;  // bottom-right
    const Bytes b = save_and_read();
    EXPECT_EQ(u16(b, 28), 32u);
    EXPECT_EQ(u32(b, 46), 0u);
    const std::size_t at = u32(b, 10);
    EXPECT_EQ(u32(b, at + 4), 0x00ABCDEFu);  // bottom row first
    EXPECT_EQ(u32(b, at + 8), 0x00123456u);  // the unused top byte cleared
}

TEST_F(SaveBmp, SixteenBitPagesAreWidenedToEightBitComponents) {
    open(1, 1, 16);
    page[0] = 0xFF;  // 0xF8FF in 5-6-5: red 31, green 7, blue 31
    page[1] = 0xF8;
    const Bytes b = save_and_read();
    const std::size_t at = u32(b, 10);
    EXPECT_EQ(b[at + 0], 0xFF);                 // blue 31 → 255
    EXPECT_EQ(b[at + 1], (7 << 2) | (7 >> 4));  // green 7 → 28
    EXPECT_EQ(b[at + 2], 0xFF);                 // red 31 → 255
    EXPECT_EQ(b[at + 3], 0);
}

TEST_F(SaveBmp, FailuresGiveErrorOne) {
    EXPECT_EQ(screen_save_bmp(path.c_str()), 1);  // no mode open
    EXPECT_EQ(error_get(), 1);
    open(4, 4, 8);
    EXPECT_EQ(screen_save_bmp(nullptr), 1);
    EXPECT_EQ(screen_save_bmp((::testing::TempDir() + "no/such/folder/x.bmp").c_str()), 1);
    EXPECT_EQ(screen_save_bmp(path.c_str()), 0);
    EXPECT_EQ(error_get(), 0);
}

// The old file is replaced whole; nothing is left beside it.
TEST_F(SaveBmp, ReplacesAnOldFileWholeAndLeavesNothingBeside) {
    open(8, 4, 8);
    write_file(path, std::string(5000, 'x'));  // longer than the picture
    ASSERT_EQ(screen_save_bmp(path.c_str()), 0);
    const Bytes b = read_file(path);
    ASSERT_EQ(b.size(), 14u + 40u + 1024u + 8u * 4u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(siblings(path), std::vector<std::string>{});
}

// Anything but a regular file or a new name is refused, and left as it was.
TEST_F(SaveBmp, OnlyRegularFilesAndNewNamesAreWritten) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the browser build's file system has no links, FIFOs or size limits";
#endif
    open(8, 4, 8);
    const std::string folder = ::testing::TempDir() + "zngfx_bmp_folder";
    fs::remove_all(folder);
    fs::create_directory(folder);
    EXPECT_EQ(screen_save_bmp(folder.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove_all(folder);
#ifndef _WIN32
    const std::string target = ::testing::TempDir() + "zngfx_bmp_target";
    const std::string link = ::testing::TempDir() + "zngfx_bmp_link.bmp";
    write_file(target, "not a picture");
    fs::remove(link);
    fs::create_symlink(target, link);
    EXPECT_EQ(screen_save_bmp(link.c_str()), 1);
    EXPECT_EQ(read_file(target),
              Bytes({'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove(target);  // a dangling link: its target is not created either
    EXPECT_EQ(screen_save_bmp(link.c_str()), 1);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(siblings(link), std::vector<std::string>{});
    fs::remove(link);

    // A FIFO would block the program until a reader came: refused at once. Should the save
    // block, the reading end is opened after a while so the test can end.
    const std::string fifo = ::testing::TempDir() + "zngfx_bmp_fifo";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto save = std::async(std::launch::async, [&] { return screen_save_bmp(fifo.c_str()); });
    const bool answered = save.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        char sink[4096];
        while (save.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            if (reader >= 0 && ::read(reader, sink, sizeof sink) < 0)
                continue;
        }
        if (reader >= 0)
            ::close(reader);
    }
    EXPECT_TRUE(answered) << "saving to a FIFO blocked";
    EXPECT_EQ(save.get(), 1);
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove(fifo);
#endif
}

#ifndef _WIN32
// A write that fails halfway (here the file-size limit) leaves the old file untouched and no
// partial file beside it.
TEST_F(SaveBmp, AFailedWriteLeavesTheOldFile) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "the browser build's file system has no links, FIFOs or size limits";
#endif
    open(64, 48, 8);  // about 4 KiB of picture
    write_file(path, "the old picture");
    const Bytes old = read_file(path);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::int32_t result = screen_save_bmp(path.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file(path), old);
    EXPECT_EQ(siblings(path), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace zn
