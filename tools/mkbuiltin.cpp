// mkbuiltin: builds the 10742-byte block of built-in fonts and palettes from PSF console
// fonts, packs it with our LZW packer and writes src/gfx/core/builtin_packed.cpp.
//
// Usage: mkbuiltin OUTPUT FONT...
// Fonts are PSF 1 or 2 files with a Unicode table, plain or gzipped (read through gzip -dc),
// 8 pixels wide and 8, 14 or 16 high. Each character is looked up in the fonts of its height
// in the order given, so several partial fonts of one typeface can fill one code page.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cp437.h"
#include "gfx/core/builtin.h"
#include "lzw_pack.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------
// PSF fonts
// ---------------------------------------------------------------------------------------

struct PsfFont {
    std::string path;
    int width = 0;
    int height = 0;
    int bytes_per_glyph = 0;
    Bytes glyphs;                      // glyph count × bytes_per_glyph, bit 7 leftmost
    std::map<char32_t, int> glyph_of;  // Unicode character -> glyph index
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "mkbuiltin: " << message << "\n";
    std::exit(1);
}

Bytes read_file(const std::string& path) {
    const bool gzipped = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
    if (!gzipped) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            fail("cannot open " + path);
        }
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (path.find('\'') != std::string::npos) {
        fail("quote in file name: " + path);
    }
    const std::string command = "gzip -dc '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        fail("cannot run " + command);
    }
    Bytes bytes;
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (pclose(pipe) != 0) {
        fail(command + " failed");
    }
    return bytes;
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// PSF 1: two-byte magic, mode, height; 256 or 512 glyphs of width 8; the Unicode table
// holds 16-bit entries per glyph, 0xFFFE starting sequences, 0xFFFF ending the glyph.
void read_psf1(const Bytes& file, const std::string& path, PsfFont& font) {
    const std::uint8_t mode = file[2];
    if (!(mode & 0x02)) {
        fail(path + ": no Unicode table");
    }
    const int count = (mode & 0x01) ? 512 : 256;
    font.width = 8;
    font.height = file[3];
    font.bytes_per_glyph = font.height;
    const std::size_t table = 4 + static_cast<std::size_t>(count) * font.bytes_per_glyph;
    if (file.size() < table) {
        fail(path + ": truncated");
    }
    font.glyphs.assign(file.begin() + 4, file.begin() + static_cast<std::ptrdiff_t>(table));

    std::size_t at = table;
    for (int glyph = 0; glyph < count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > file.size()) {
                fail(path + ": truncated Unicode table");
            }
            const char32_t value = file[at] | file[at + 1] << 8;
            at += 2;
            if (value == 0xFFFF) {
                break;
            }
            if (value == 0xFFFE) {
                in_sequence = true;
            }
            if (!in_sequence) {
                font.glyph_of.emplace(value, glyph);
            }
        }
    }
}

// Decodes one UTF-8 character at b[at]; advances `at`.
char32_t utf8(const Bytes& b, std::size_t& at, const std::string& path) {
    const std::uint8_t lead = b[at++];
    int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
    for (; extra > 0; --extra) {
        if (at >= b.size()) {
            fail(path + ": truncated Unicode table");
        }
        value = value << 6 | (b[at++] & 0x3F);
    }
    return value;
}

// PSF 2: 32-byte little-endian header; the Unicode table is UTF-8 per glyph, 0xFE
// starting sequences, 0xFF ending the glyph.
void read_psf2(const Bytes& file, const std::string& path, PsfFont& font) {
    if (file.size() < 32) {
        fail(path + ": truncated");
    }
    const std::uint32_t header_size = le32(file, 8);
    const std::uint32_t flags = le32(file, 12);
    const std::uint32_t count = le32(file, 16);
    font.bytes_per_glyph = static_cast<int>(le32(file, 20));
    font.height = static_cast<int>(le32(file, 24));
    font.width = static_cast<int>(le32(file, 28));
    if (!(flags & 0x01)) {
        fail(path + ": no Unicode table");
    }
    const std::size_t table = header_size + static_cast<std::size_t>(count) * font.bytes_per_glyph;
    if (file.size() < table) {
        fail(path + ": truncated");
    }
    font.glyphs.assign(file.begin() + header_size,
                       file.begin() + static_cast<std::ptrdiff_t>(table));

    std::size_t at = table;
    for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at >= file.size()) {
                fail(path + ": truncated Unicode table");
            }
            if (file[at] == 0xFF) {
                ++at;
                break;
            }
            if (file[at] == 0xFE) {
                in_sequence = true;
                ++at;
                continue;
            }
            const char32_t value = utf8(file, at, path);
            if (!in_sequence) {
                font.glyph_of.emplace(value, static_cast<int>(glyph));
            }
        }
    }
}

PsfFont read_font(const std::string& path) {
    const Bytes file = read_file(path);
    PsfFont font;
    font.path = path;
    if (file.size() >= 4 && file[0] == 0x36 && file[1] == 0x04) {
        read_psf1(file, path, font);
    } else if (file.size() >= 4 && le32(file, 0) == 0x864AB572) {
        read_psf2(file, path, font);
    } else {
        fail(path + ": not a PSF font");
    }
    return font;
}

// ---------------------------------------------------------------------------------------
// Block parts
// ---------------------------------------------------------------------------------------

std::uint8_t reverse(std::uint8_t row) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (row & (1 << bit)) {
            out |= static_cast<std::uint8_t>(0x80 >> bit);
        }
    }
    return out;
}

// Our drawings of one height, by byte value: one byte per row, bit 0 the leftmost pixel.
std::map<int, Bytes> read_drawings(const char* text, int height) {
    std::istringstream in(text);
    std::map<int, Bytes> drawings;
    for (std::string line; std::getline(in, line);) {
        std::istringstream header(line);
        std::vector<int> codes;
        for (std::string code; header >> code;) {
            codes.push_back(std::stoi(code, nullptr, 16));
        }
        if (codes.empty()) {
            continue;
        }
        for (int row = 0; row < height; ++row) {
            if (!std::getline(in, line)) {
                fail("drawing ends early");
            }
            std::istringstream pixels(line);
            for (const int code : codes) {
                std::string picture;
                if (!(pixels >> picture) || picture.size() != 8) {
                    fail("bad drawing row");
                }
                Bytes& rows = drawings[code];
                rows.resize(height);
                for (int x = 0; x < 8; ++x) {
                    if (picture[x] == '#') {
                        rows[row] = static_cast<std::uint8_t>(rows[row] | 1 << x);
                    }
                }
            }
        }
    }
    return drawings;
}

// Fills `out` from the first font that has the character of `code`, else from the first
// that has one of its fallbacks. False when none has any.
bool copy_glyph(const std::vector<PsfFont>& fonts, int height, int code, std::uint8_t* out) {
    std::vector<zn::cp437::Fallback> wanted = {{zn::cp437::UNICODE[code], false}};
    if (const auto extra = zn::cp437::FALLBACKS.find(code); extra != zn::cp437::FALLBACKS.end()) {
        wanted.insert(wanted.end(), extra->second.begin(), extra->second.end());
    }
    for (const zn::cp437::Fallback& choice : wanted) {
        for (const PsfFont& font : fonts) {
            const auto found = font.glyph_of.find(choice.code_point);
            if (found == font.glyph_of.end()) {
                continue;
            }
            const std::uint8_t* rows =
                &font.glyphs[static_cast<std::size_t>(found->second) * height];
            // PSF keeps the leftmost pixel in bit 7, we keep it in bit 0.
            for (int row = 0; row < height; ++row) {
                out[row] = choice.mirrored ? rows[row] : reverse(rows[row]);
            }
            if (choice.code_point != wanted[0].code_point) {
                std::fprintf(stderr, "mkbuiltin: 8x%d 0x%02X U+%04X -> U+%04X%s (%s)\n", height,
                             code, static_cast<unsigned>(wanted[0].code_point),
                             static_cast<unsigned>(choice.code_point),
                             choice.mirrored ? " mirrored" : "", font.path.c_str());
            }
            return true;
        }
    }
    return false;
}

// 256 code page 437 glyphs of one height; code 0 stays blank.
Bytes cp437_font(const std::vector<PsfFont>& fonts, int height) {
    std::map<int, Bytes> drawings;
    if (height == 8) {
        drawings = read_drawings(zn::cp437::DRAWN_8X8, 8);
    } else if (height == 14) {
        drawings = read_drawings(zn::cp437::DRAWN_8X14, 14);
    }
    Bytes out(256 * static_cast<std::size_t>(height), 0);
    for (int code = 1; code < 256; ++code) {
        std::uint8_t* rows = &out[static_cast<std::size_t>(code) * height];
        const char32_t wanted = zn::cp437::UNICODE[code];
        if (const auto drawn = drawings.find(code); drawn != drawings.end()) {
            std::copy(drawn->second.begin(), drawn->second.end(), rows);
            std::fprintf(stderr, "mkbuiltin: 8x%d 0x%02X U+%04X drawn\n", height, code,
                         static_cast<unsigned>(wanted));
        } else if (!copy_glyph(fonts, height, code, rows)) {
            std::fprintf(stderr, "mkbuiltin: 8x%d 0x%02X U+%04X missing, left blank\n", height,
                         code, static_cast<unsigned>(wanted));
        }
    }
    return out;
}

std::uint8_t from6(int v) {
    return static_cast<std::uint8_t>(v * 255 / 63);
}

void push_rgb(Bytes& out, int r, int g, int b) {
    out.push_back(static_cast<std::uint8_t>(r));
    out.push_back(static_cast<std::uint8_t>(g));
    out.push_back(static_cast<std::uint8_t>(b));
}

// The palettes of 2, 16, 64 and 256 entries, in that order, as RGB bytes.
Bytes palettes() {
    Bytes out;
    push_rgb(out, 0, 0, 0);
    push_rgb(out, 255, 255, 255);

    constexpr int EGA[16][3] = {
        {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    };
    for (const auto& c : EGA) {
        push_rgb(out, c[0], c[1], c[2]);
    }

    for (int i = 0; i < 64; ++i) {
        const auto bit = [i](int n) { return (i >> n) & 1; };
        push_rgb(out, 170 * bit(2) + 85 * bit(5), 170 * bit(1) + 85 * bit(4),
                 170 * bit(0) + 85 * bit(3));
    }

    for (const auto& c : EGA) {
        push_rgb(out, c[0], c[1], c[2]);
    }
    constexpr int GREYS[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (const int g : GREYS) {
        push_rgb(out, from6(g), from6(g), from6(g));
    }

    // Each ring walks the hue circle blue, magenta, red, yellow, green, cyan and back,
    // using five 6-bit levels lo < m1 < m2 < m3 < hi.
    constexpr int RINGS[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    enum { LO, M1, M2, M3, HI };
    constexpr int WALK[24][3] = {
        {LO, LO, HI}, {M1, LO, HI}, {M2, LO, HI}, {M3, LO, HI}, {HI, LO, HI}, {HI, LO, M3},
        {HI, LO, M2}, {HI, LO, M1}, {HI, LO, LO}, {HI, M1, LO}, {HI, M2, LO}, {HI, M3, LO},
        {HI, HI, LO}, {M3, HI, LO}, {M2, HI, LO}, {M1, HI, LO}, {LO, HI, LO}, {LO, HI, M1},
        {LO, HI, M2}, {LO, HI, M3}, {LO, HI, HI}, {LO, M3, HI}, {LO, M2, HI}, {LO, M1, HI},
    };
    for (const auto& ring : RINGS) {
        for (const auto& step : WALK) {
            push_rgb(out, from6(ring[step[0]]), from6(ring[step[1]]), from6(ring[step[2]]));
        }
    }
    for (int i = 0; i < 8; ++i) {
        push_rgb(out, 0, 0, 0);
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------------------

void write_source(const std::string& path, const Bytes& packed) {
    std::ostringstream s;
    s << "// Built-in fonts and palettes, LZW-packed: generated by tools/mkbuiltin from the\n"
         "// console fonts named in NOTICE. Do not edit; rerun the generator instead.\n"
         "#include <cstdint>\n"
         "\n"
         "#include \"gfx/core/builtin.h\"\n"
         "\n"
         "namespace zn {\n"
         "\n"
         "extern const std::uint8_t builtin_packed[] = {\n";
    char hex[8];
    for (std::size_t i = 0; i < packed.size(); ++i) {
        if (i % 16 == 0) {
            s << "   ";
        }
        std::snprintf(hex, sizeof hex, " 0x%02X,", packed[i]);
        s << hex;
        if (i % 16 == 15 || i + 1 == packed.size()) {
            s << "\n";
        }
    }
    s << "};\n"
         "\n"
         "extern const std::int32_t builtin_packed_size = "
      << packed.size()
      << ";\n"
         "\n"
         "}  // namespace zn\n";
    std::ofstream out(path, std::ios::binary);
    out << s.str();
    if (!out) {
        fail("cannot write " + path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: mkbuiltin OUTPUT FONT...  (8x8, 8x14 and 8x16 fonts, any order)\n";
        return 2;
    }
    constexpr int HEIGHTS[3] = {8, 14, 16};
    std::map<int, std::vector<PsfFont>> fonts_by_height;
    for (int i = 2; i < argc; ++i) {
        PsfFont font = read_font(argv[i]);
        if (font.width != 8 || font.bytes_per_glyph != font.height ||
            std::find(std::begin(HEIGHTS), std::end(HEIGHTS), font.height) == std::end(HEIGHTS)) {
            fail(font.path + ": not an 8x8, 8x14 or 8x16 font");
        }
        fonts_by_height[font.height].push_back(std::move(font));
    }

    Bytes block;
    for (const int height : HEIGHTS) {
        if (fonts_by_height[height].empty()) {
            fail("no 8x" + std::to_string(height) + " font");
        }
        const Bytes font = cp437_font(fonts_by_height[height], height);
        block.insert(block.end(), font.begin(), font.end());
    }
    const Bytes colours = palettes();
    block.insert(block.end(), colours.begin(), colours.end());
    if (block.size() != static_cast<std::size_t>(zn::BUILTIN_BLOCK_SIZE)) {
        fail("block is " + std::to_string(block.size()) + " bytes");
    }

    // Check the packed block against the runtime's own unpacker before writing it.
    const Bytes packed = zn::lzw_pack(block);
    Bytes check(block.size());
    std::int32_t count = static_cast<std::int32_t>(check.size());
    if (zn::lzw_unpack(packed.data(), static_cast<std::int32_t>(packed.size()), check.data(),
                       &count) != 0 ||
        check != block) {
        fail("packed block does not unpack to the original");
    }
    write_source(argv[1], packed);
    std::fprintf(stderr, "mkbuiltin: %zu bytes packed to %zu\n", block.size(), packed.size());
    return 0;
}
