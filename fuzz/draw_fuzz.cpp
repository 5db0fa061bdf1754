// Fuzz target for the drawing calls: the input is decoded into a stream of public calls
// (modes opened and closed, views, clears, palette, text, lines, ellipses, rows) against
// the screen and against image blocks of every header kind, well-formed or not. Memory
// faults are the sanitizers' to find; the target itself checks that no call writes into
// the part of an image that is not pixels (the slack at the end of each line, the header).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/core/mode_set.h"
#include "gfx/core/graphics_hooks.h"
#include "zn/zngfx.h"

namespace {

using namespace zn;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u16() { return byte() | std::uint32_t{byte()} << 8; }
    std::uint32_t u32() { return u16() | u16() << 16; }
    std::int32_t small() { return static_cast<std::int16_t>(u16()); }
    // Mostly coordinates in quarter pixels around a small screen; now and then any bits.
    float real() {
        const std::uint8_t kind = byte();
        if (kind < 224)
            return static_cast<float>(small()) * 0.25f;
        return std::bit_cast<float>(u32());
    }
    // Mostly small values, sometimes anything at all.
    std::int32_t value() {
        const std::uint8_t kind = byte();
        if (kind < 200)
            return small() % 200;
        return static_cast<std::int32_t>(u32());
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::uint8_t FILL = 0xA5;
constexpr int SLOTS = 4;

// One image block. `pitch`, `row_bytes` and `rows` describe the pixels of a current
// header; the bytes outside them must keep FILL. Short headers (whose depth is the
// screen's) and refused headers are only watched by the sanitizers.
struct Image {
    std::vector<std::uint8_t> block;
    bool watched = false;
    std::size_t pitch = 0, row_bytes = 0, rows = 0;
};

Image g_images[SLOTS];

void check(bool ok) {
    if (!ok)
        std::abort();
}

void check_images() {
    for (const Image& image : g_images) {
        if (!image.watched)
            continue;
        for (std::size_t i = 20; i < 32; ++i)
            check(image.block[i] == FILL);
        for (std::size_t at = 32; at < image.block.size(); ++at) {
            const std::size_t offset = at - 32;
            const bool pixel =
                offset / image.pitch < image.rows && offset % image.pitch < image.row_bytes;
            if (!pixel)
                check(image.block[at] == FILL);
        }
    }
}

void put_header(Image& image, std::uint32_t bpp, std::uint32_t w, std::uint32_t h,
                std::uint32_t pitch) {
    const std::uint32_t header[5] = {7, bpp, w, h, pitch};
    std::memcpy(image.block.data(), header, sizeof header);
}

void make_image(Reader& in) {
    Image& image = g_images[in.byte() % SLOTS];
    const std::uint8_t kind = in.byte() % 6;
    if (kind <= 2) {
        const std::uint32_t bpp = 1u << kind;
        const std::uint32_t w = in.byte() % 65, h = in.byte() % 49, slack = in.byte() % 8;
        const std::uint32_t pitch = w * bpp + slack;
        image = Image{std::vector<std::uint8_t>(32 + std::size_t{pitch} * h, FILL), pitch > 0,
                      pitch, std::size_t{w} * bpp, h};
        put_header(image, bpp, w, h, pitch);
    } else if (kind == 3) {
        // Room for the deepest screen, as the screen's depth may change under it.
        const std::uint32_t w = in.byte() % 33, h = in.byte() % 49;
        image = Image{std::vector<std::uint8_t>(4 + std::size_t{w} * h * 4, FILL), false, 0, 0, 0};
        const std::uint16_t header[2] = {static_cast<std::uint16_t>(w << 3),
                                         static_cast<std::uint16_t>(h)};
        std::memcpy(image.block.data(), header, sizeof header);
    } else if (kind == 4) {
        // Headers no image can have, over a block far too small for what they claim.
        image = Image{std::vector<std::uint8_t>(64, FILL), false, 0, 0, 0};
        static const std::uint32_t bad[][4] = {
            {3, 4, 4, 12},         {0, 4, 4, 4},           {4, 100, 2, 16},
            {1, 65536, 1, 65536},  {1, 1, 65536, 1},       {1, 0, 0x7FFFFFFF, 0},
            {2, 0x7FFFFFFF, 1, 0}, {4, 1, 0x80000000u, 4}, {1, 65535, 65535, 0xFFFFFFFFu},
        };
        const auto& b = bad[in.byte() % (sizeof bad / sizeof bad[0])];
        put_header(image, b[0], b[1], b[2], b[3]);
    } else if (image.watched) {
        // The same block rewritten in place for a smaller image of any depth.
        const std::uint32_t bpp = 1u << (in.byte() % 3);
        std::uint32_t w = in.byte() % 65, h = in.byte() % 49;
        const std::size_t room = image.block.size() - 32;
        if (w * bpp > room)
            w = static_cast<std::uint32_t>(room / bpp);
        const std::uint32_t pitch = w * bpp;
        if (pitch == 0 || std::size_t{pitch} * h > room)
            h = pitch == 0 ? 0 : static_cast<std::uint32_t>(room / pitch);
        image.pitch = pitch > 0 ? pitch : 1;
        image.row_bytes = pitch;
        image.rows = h;
        // What the old image's drawing left is wiped, so only the new shape is watched.
        std::memset(image.block.data(), FILL, image.block.size());
        put_header(image, bpp, w, h, pitch);
    }
}

const void* target(Reader& in) {
    const std::uint8_t pick = in.byte() % (SLOTS + 2);
    if (pick >= SLOTS)
        return nullptr;
    const Image& image = g_images[pick];
    return image.block.empty() ? nullptr : image.block.data();
}

void open_mode(Reader& in) {
    static const std::int32_t depths[] = {1, 2, 4, 8, 15, 16, 24, 32};
    const std::int32_t w = 1 + in.byte() % 80, h = 1 + in.byte() % 60;
    const std::int32_t depth = depths[in.byte() % 8];
    const std::int32_t pages = 1 + in.byte() % 2;
    screen_open_sized(w, h, depth, pages, zn::SCREEN_HEADLESS, 0);
}

void step(Reader& in) {
    const bool open = screen_mode() != nullptr;
    switch (in.byte() % 16) {
        case 0: {
            const void* t = target(in);
            const float x1 = in.real(), y1 = in.real(), x2 = in.real(), y2 = in.real();
            const std::uint32_t colour = in.u32();
            const std::int32_t shape = in.byte() % 8;
            const std::uint32_t style = in.u16();
            draw_line(t, x1, y1, x2, y2, colour, shape, style, static_cast<std::int32_t>(in.u32()));
            break;
        }
        case 1:
        case 2: {
            const void* t = target(in);
            const float x = in.real(), y = in.real(), r = in.real();
            const std::uint32_t colour = in.u32();
            const float aspect = in.byte() < 128 ? 0.0f : in.real();
            const bool whole = in.byte() < 128;
            const float start = whole ? 0.0f : in.real();
            const float end = whole ? ELLIPSE_WHOLE_END : in.real();
            const std::int32_t fill = in.byte() & 1 ? -1 : 0;
            draw_ellipse(t, x, y, r, colour, aspect, start, end, fill,
                         static_cast<std::int32_t>(in.u32()));
            break;
        }
        case 3: {
            const std::int32_t x1 = in.value(), y1 = in.value(), x2 = in.value(), y2 = in.value();
            const std::uint32_t fill = in.u32(), border = in.u32();
            set_view(x1, y1, x2, y2, fill, border, in.u32());
            break;
        }
        case 4: {
            static const std::int32_t kinds[] = {0, 1, 2, static_cast<std::int32_t>(0xFFFF0000u)};
            screen_clear(kinds[in.byte() % 4]);
            break;
        }
        case 5: {
            const std::int32_t index = in.value(), colour = in.value();
            const std::int32_t green = in.value(), blue = in.value();
            palette_set(index, colour, green, blue);
            break;
        }
        case 6: {
            const std::uint32_t fg = in.u32(), bg = in.u32();
            colour_set(fg, bg, in.byte() % 4);
            break;
        }
        case 7: {
            char text[40];
            const std::int32_t length = in.byte() % 40;
            for (std::int32_t i = 0; i < length; ++i)
                text[i] = static_cast<char>(in.byte());
            const std::int32_t flags = in.byte();
            if (open)
                gfx_print_text(text, length, flags);  // the console would print it
            break;
        }
        case 8: {
            const std::int32_t row = in.value(), column = in.value();
            if (open)
                gfx_move_cursor(row, column, 0);
            break;
        }
        case 9: {
            const std::int32_t columns = in.value(), rows = in.value();
            if (open)
                gfx_set_text_size(columns, rows);
            break;
        }
        case 10: {
            if (in.byte() & 1) {
                screen_lock();
            } else {
                const std::int32_t first = in.value(), last = in.value();
                screen_unlock(first, last);
            }
            break;
        }
        case 11: {
            static const std::int32_t ports[] = {0x3C7, 0x3C8, 0x3C9, 0x3DA};
            const std::int32_t port = ports[in.byte() % 4];
            if (in.byte() & 1) {
                port_write(port, in.byte());
            } else {
                port_read(port);
            }
            break;
        }
        case 12:
            make_image(in);
            break;
        case 13:
            if (in.byte() < 64 || !open) {
                screen_close_at_exit();
                if (in.byte() & 1)
                    open_mode(in);
            }
            break;
        default: {
            const std::int32_t column = in.value(), row = in.value();
            read_screen_cell(column, row, in.byte() % 3);
            if (screen_pointer() == nullptr)
                check(!open);
            break;
        }
    }
    check_images();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    open_mode(in);
    for (int n = 0; n < 512 && !in.done(); ++n)
        step(in);
    zn::screen_close_at_exit();
    for (Image& image : g_images)
        image = Image{};
    return 0;
}
