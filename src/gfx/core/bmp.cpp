// Saving the visible page as a BMP file: 8 bits with the palette as colour table for
// palette depths, 32 bits for 16- and 32-bit pages.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "gfx/core/lock.h"
#include "runtime/os.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

constexpr std::uint32_t FILE_HEADER_SIZE = 14;
constexpr std::uint32_t INFO_HEADER_SIZE = 40;
// Temporary names tried beside the target; more taken ones than this are left-overs of
// something else, not of earlier saves.
constexpr int MAX_TEMPORARY_NAMES = 100;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void put16(std::uint8_t*& p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p += 2;
}

void put32(std::uint8_t*& p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p, v >> 16);
}

std::uint8_t expand5(std::uint32_t v) {
    return static_cast<std::uint8_t>(v << 3 | v >> 2);
}
std::uint8_t expand6(std::uint32_t v) {
    return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

// One page row in the file's pixel layout: indices as they are, 5-6-5 widened to 8 bits
// per component, 32-bit pixels with the unused top byte cleared.
void convert_row(const ScreenMode* mode, const std::uint8_t* src, std::uint8_t* dst) {
    const std::int32_t w = mode->width;
    if (mode->depth <= 8) {
        std::memcpy(dst, src, static_cast<std::size_t>(w));
    } else if (mode->bytes_per_pixel == 2) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t v = src[2 * x] | std::uint32_t{src[2 * x + 1]} << 8;
            dst[4 * x + 0] = expand5(v & 0x1F);
            dst[4 * x + 1] = expand6((v >> 5) & 0x3F);
            dst[4 * x + 2] = expand5(v >> 11);
            dst[4 * x + 3] = 0;
        }
    } else {
        for (std::int32_t x = 0; x < w; ++x) {
            std::memcpy(dst + 4 * x, src + 4 * x, 3);
            dst[4 * x + 3] = 0;
        }
    }
}

}  // namespace

std::int32_t screen_save_bmp(const char* path) {
    ScreenMode* mode = screen_mode();
    if (mode == nullptr || path == nullptr || mode->visible_buffer == nullptr) {
        return error_set(1);
    }
    // Only a regular file or a new name: a link's target, a FIFO (which would block) or a
    // device is never written.
    if (os::path_kind(path) == os::PathKind::other)
        return error_set(1);
    const bool indexed = mode->depth <= 8;
    const std::uint32_t colours = indexed ? 1u << mode->depth : 0;
    const std::uint64_t width = static_cast<std::uint64_t>(mode->width);
    const std::uint64_t row_bytes = indexed ? (width + 3) & ~std::uint64_t{3} : width * 4;
    const std::uint64_t pixel_offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE + colours * 4;
    const std::uint64_t image_size = row_bytes * static_cast<std::uint64_t>(mode->height);
    if (pixel_offset + image_size > 0xFFFFFFFFu)
        return error_set(1);  // the format's limit

    // Copy under the lock, write outside it: the driver's thread keeps presenting meanwhile.
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[image_size]());
    if (image == nullptr)
        return error_set(1);
    std::uint8_t header[FILE_HEADER_SIZE + INFO_HEADER_SIZE + 256 * 4] = {};
    std::uint8_t* p = header;
    put16(p, 0x4D42);  // "BM"
    put32(p, static_cast<std::uint32_t>(pixel_offset + image_size));
    put32(p, 0);
    put32(p, static_cast<std::uint32_t>(pixel_offset));
    put32(p, INFO_HEADER_SIZE);
    put32(p, static_cast<std::uint32_t>(mode->width));
    put32(p, static_cast<std::uint32_t>(mode->height));  // positive: bottom row first
    put16(p, 1);
    put16(p, indexed ? 8 : 32);
    put32(p, 0);  // no compression
    put32(p, static_cast<std::uint32_t>(image_size));
    put32(p, 2835);  // 72 dpi
    put32(p, 2835);
    put32(p, colours);
    put32(p, 0);

    auto_lock();
    for (std::uint32_t i = 0; i < colours; ++i) {
        const std::uint32_t entry = mode->palette[i];  // 0x00BBGGRR
        *p++ = static_cast<std::uint8_t>(entry >> 16);
        *p++ = static_cast<std::uint8_t>(entry >> 8);
        *p++ = static_cast<std::uint8_t>(entry);
        *p++ = 0;
    }
    for (std::int32_t y = 0; y < mode->height; ++y) {
        const std::uint8_t* src =
            mode->visible_buffer + static_cast<std::ptrdiff_t>(y) * mode->pitch;
        convert_row(mode, src, image.get() + (mode->height - 1 - y) * row_bytes);
    }
    auto_unlock();

    // The picture goes to a new file beside the target and takes its place only once it is
    // whole, so a failed save leaves the old file as it was.
    std::string temporary;
    std::unique_ptr<std::FILE, FileCloser> file;
    for (int attempt = 0; attempt < MAX_TEMPORARY_NAMES && file == nullptr; ++attempt) {
        temporary = std::string(path) + ".tmp" + std::to_string(attempt);
        file.reset(os::file_create_new(temporary.c_str()));
        if (file == nullptr && os::path_kind(temporary.c_str()) == os::PathKind::missing) {
            return error_set(1);  // not a taken name: the folder cannot be written
        }
    }
    if (file == nullptr)
        return error_set(1);
    const std::size_t header_size = static_cast<std::size_t>(pixel_offset);
    const bool written =
        std::fwrite(header, 1, header_size, file.get()) == header_size &&
        std::fwrite(image.get(), 1, static_cast<std::size_t>(image_size), file.get()) == image_size;
    // Closing flushes: a full disk may only show here.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed || !os::file_replace(temporary.c_str(), path)) {
        std::remove(temporary.c_str());
        return error_set(1);
    }
    return error_set(0);
}

}  // namespace zn
