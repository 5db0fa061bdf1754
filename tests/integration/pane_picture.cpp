// Reads a terminal screen as `tmux capture-pane -e -p` prints it (half-block cells in SGR
// colours) and turns it into the picture it shows, two pixels a cell. With --check it also
// judges that picture as the demo's: nothing outside the fitted page, ring colours of the
// demo's palette (green and blue in one proportion), lit in every quadrant and mirror-
// symmetric about both centre lines. Exit 0 when it passes, 1 when not, 2 on bad input.
//   pane_picture COLS ROWS [--ppm OUT.ppm] [--check] < capture
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/drivers/terminal/cell_colour.h"
#include "gfx/drivers/terminal/cell_picture.h"

namespace {

// The 16 system colours as 0xRRGGBB. Entries 0–7 serve SGR 30–37 and 40–47, entries 8–15 serve
// 90–97 and 100–107, and 256-colour indices below 16 also read from this table.
constexpr std::uint32_t SYSTEM_COLOURS[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Each text cell gives two pixels stacked vertically: cell row r fills pixel rows 2·r and 2·r+1.
// Pixels are 0xRRGGBB, and 0 stands for both black and the terminal's default colour.
struct Screen {
    int cols, rows;
    std::vector<std::uint32_t> pixels;  // cols × 2·rows
    int stray = 0;                      // cells that are neither a half block nor blank
    // No bounds check here; callers keep x below cols and y below 2·rows.
    std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * cols + x]; }
};

// Negative indices clamp to 0 and indices above 255 clamp to 255, so any int maps to some colour;
// 0–15 come from SYSTEM_COLOURS, the rest from the 256-colour palette.
std::uint32_t indexed(int n) {
    if (n < 16)
        return SYSTEM_COLOURS[std::max(n, 0)];
    return zn::palette256_colour(static_cast<std::uint8_t>(std::min(n, 255)));
}

// One SGR parameter list: foreground and background changes.
void apply_sgr(const std::string& params, std::uint32_t& fg, std::uint32_t& bg) {
    // Splits on both ';' and ':', so "38:5:208" and "38;5;208" give the same list. An empty field
    // counts as 0, so a bare ESC[m yields {0} and resets both colours.
    std::vector<int> p;
    std::size_t at = 0;
    while (at <= params.size()) {
        const std::size_t end = std::min(params.find_first_of(";:", at), params.size());
        p.push_back(end > at ? std::atoi(params.substr(at, end - at).c_str()) : 0);
        at = end + 1;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int v = p[i];
        // Reset and "default" store 0, so the default colours decode as black.
        if (v == 0)
            fg = bg = 0;
        else if (v == 39)
            fg = 0;
        else if (v == 49)
            bg = 0;
        else if (v >= 30 && v <= 37)
            fg = SYSTEM_COLOURS[v - 30];
        else if (v >= 40 && v <= 47)
            bg = SYSTEM_COLOURS[v - 40];
        else if (v >= 90 && v <= 97)
            fg = SYSTEM_COLOURS[v - 90 + 8];
        else if (v >= 100 && v <= 107)
            bg = SYSTEM_COLOURS[v - 100 + 8];
        else if ((v == 38 || v == 48) && i + 1 < p.size()) {
            // Extended colour: 5;n picks an indexed colour, 2;r;g;b a direct one. If too few
            // values follow, the colour stays as it was and the following values are read as codes
            // of their own.
            std::uint32_t& c = v == 38 ? fg : bg;
            if (p[i + 1] == 5 && i + 2 < p.size()) {
                c = indexed(p[i + 2]);
                i += 2;
            } else if (p[i + 1] == 2 && i + 4 < p.size()) {
                // Each component is masked to a byte, e.g. 38;2;255;128;0 gives 0xFF8000.
                c = static_cast<std::uint32_t>(p[i + 2] & 0xFF) << 16 |
                    static_cast<std::uint32_t>(p[i + 3] & 0xFF) << 8 | (p[i + 4] & 0xFF);
                i += 4;
            }
        }
    }
}

// Keeps the current SGR colours while walking the capture. Lines after the last screen row are
// dropped, and glyphs past the last column are consumed but not stored.
Screen parse(const std::string& text, int cols, int rows) {
    // Zero-filled, so cells the capture never reaches stay dark.
    Screen s{cols, rows, std::vector<std::uint32_t>(static_cast<std::size_t>(cols) * rows * 2, 0)};
    std::uint32_t fg = 0, bg = 0;
    int row = 0, col = 0;
    for (std::size_t i = 0; i < text.size() && row < rows;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++row;
            col = 0;
            ++i;
        } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E))
                ++end;
            if (end < text.size() && text[end] == 'm')
                apply_sgr(text.substr(i + 2, end - i - 2), fg, bg);
            i = end + 1;
        } else {
            // UTF-8 sequence length from the lead byte, so a multi-byte glyph is compared whole
            // and counts as one cell.
            std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            const std::string glyph = text.substr(i, length);
            i += length;
            if (col >= cols)
                continue;
            // U+2580, the upper half block: the foreground paints the upper pixel and the
            // background the lower.
            if (glyph == "\xE2\x96\x80") {
                s.at(col, 2 * row) = fg;
                s.at(col, 2 * row + 1) = bg;
            } else if (glyph == " ") {
                // A blank cell shows its background in both halves. Any other glyph counts as
                // stray, leaves both pixels 0, and still takes a column.
                s.at(col, 2 * row) = s.at(col, 2 * row + 1) = bg;
            } else {
                ++s.stray;
            }
            ++col;
        }
    }
    return s;
}

// Binary PPM, cols wide and 2·rows high, each pixel written as R, G, B bytes in row order. The
// function does nothing when the file cannot be opened.
void write_ppm(Screen& s, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", s.cols, 2 * s.rows);
    for (std::uint32_t p : s.pixels) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                      static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// Shift 16 gives red, 8 green, 0 blue.
int component(std::uint32_t c, int shift) {
    return static_cast<int>((c >> shift) & 0xFF);
}

// The demo's picture, fitted as the driver fits a 640 × 480 page.
int check(Screen& s) {
    // As this code uses them, left and top are cell positions, while width and height are pixel
    // sizes. The top row is doubled into a pixel row.
    const zn::CellFit fit = zn::cell_fit(640, 480, s.cols, s.rows);
    const int x0 = fit.left, y0 = 2 * fit.top, w = fit.width, h = fit.height;
    int bad = 0, outside = 0, reddish = 0, lit = 0, checked = 0, off_x = 0, off_y = 0;
    int quadrants[4] = {0, 0, 0, 0};
    std::vector<double> hues;
    // A picture pixel is lit when green or blue reaches 48. Coordinates outside w×h are unlit, so
    // the mirror checks may ask one pixel past an edge.
    auto on = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return false;
        const std::uint32_t c = s.at(x0 + x, y0 + y);
        return std::max(component(c, 8), component(c, 0)) >= 48;
    };
    // First pass over the whole screen. Pixels outside the fitted page must all be 0, and any
    // nonzero pixel there counts, lit or not.
    for (int y = 0; y < 2 * s.rows; ++y) {
        for (int x = 0; x < s.cols; ++x) {
            const std::uint32_t c = s.at(x, y);
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            if (!inside) {
                outside += c != 0;
                continue;
            }
            const int r = component(c, 16), g = component(c, 8), b = component(c, 0);
            // Ring colours have no red; the 256 colours may round them to a grey.
            if (r > std::min(g, b))
                ++reddish;
            if (!on(x - x0, y - y0))
                continue;
            ++lit;
            // Left or right adds 0 or 1, top or bottom adds 0 or 2. With w = 5, x − x0 = 2 already
            // falls on the right.
            ++quadrants[(x - x0 < w / 2 ? 0 : 1) + (y - y0 < h / 2 ? 0 : 2)];
            // Hue is blue's share of green plus blue, taken only from bright enough pixels: g =
            // 64, b = 192 gives 0.75.
            if (g + b >= 96)
                hues.push_back(static_cast<double>(b) / (g + b));
        }
    }
    // Counts only pixels that are lit themselves or in a mirror, so large dark areas cannot dilute
    // the asymmetry ratio.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool a = on(x, y);
            const int mx = w - 1 - x, my = h - 1 - y;
            if (!a && !on(mx, y) && !on(x, my))
                continue;
            ++checked;
            // Scaling rounds a circle's edge either way: a neighbour of the mirror pixel may match.
            if (a != on(mx, y) && a != on(mx - 1, y) && a != on(mx + 1, y))
                ++off_x;
            if (a != on(x, my) && a != on(x, my - 1) && a != on(x, my + 1))
                ++off_y;
        }
    }
    std::sort(hues.begin(), hues.end());
    int hue_off = 0;
    // For an even count this takes the upper of the two middle values; an empty list gives 0,
    // which the hue check below rejects.
    const double median = hues.empty() ? 0.0 : hues[hues.size() / 2];
    for (double v : hues)
        hue_off += std::abs(v - median) > 0.12;
    std::printf(
        "picture %dx%d at cell %d,%d; lit %d (quadrants %d %d %d %d), stray cells %d, "
        "lit outside %d, reddish %d, hue median %.2f off %d of %zu, checked %d, "
        "asymmetric about the vertical axis %d, the horizontal %d\n",
        w, h, fit.left, fit.top, lit, quadrants[0], quadrants[1], quadrants[2], quadrants[3],
        s.stray, outside, reddish, median, hue_off, hues.size(), checked, off_x, off_y);
    if (s.stray > 0) {
        ++bad;
        std::puts("text on the screen");
    }
    if (outside > 0) {
        ++bad;
        std::puts("lit cells outside the fitted page");
    }
    if (reddish > 0) {
        ++bad;
        std::puts("colours that are no ring colour");
    }
    // At least 2% of the picture must be lit: 6144 pixels for 640×480.
    if (lit < w * h / 50) {
        ++bad;
        std::puts("too few lit pixels");
    }
    for (int q : quadrants)
        if (q == 0) {
            ++bad;
            std::puts("a quadrant without rings");
            break;
        }
    // At least 8 samples, with at most a tenth more than 0.12 from the median; 100 samples allow
    // 10.
    if (hues.size() < 8 || hue_off * 10 > static_cast<int>(hues.size())) {
        ++bad;
        std::puts("the rings are not in the palette's colours");
    }
    // Each axis may disagree in at most 5% of the checked pixels.
    if (off_x * 20 > checked || off_y * 20 > checked) {
        ++bad;
        std::puts("not mirror-symmetric");
    }
    // Every failed test prints its line, and any failure gives exit 1.
    return bad > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: pane_picture COLS ROWS [--ppm OUT.ppm] [--check] < capture\n", stderr);
        return 2;
    }
    // Sizes outside 1..1000 return 2, including non-numbers, which atoi turns into 0.
    const int cols = std::atoi(argv[1]), rows = std::atoi(argv[2]);
    if (cols <= 0 || rows <= 0 || cols > 1000 || rows > 1000)
        return 2;
    const char* ppm = nullptr;
    bool judge = false;
    for (int i = 3; i < argc; ++i) {
        // A trailing "--ppm" with no path falls through to the unknown-option case and returns 2.
        if (std::strcmp(argv[i], "--ppm") == 0 && i + 1 < argc)
            ppm = argv[++i];
        else if (std::strcmp(argv[i], "--check") == 0)
            judge = true;
        else
            return 2;
    }
    // Reads stdin whole, keeping every byte including whitespace and escapes.
    const std::string text((std::istreambuf_iterator<char>(std::cin)),
                           std::istreambuf_iterator<char>());
    Screen s = parse(text, cols, rows);
    if (ppm != nullptr)
        write_ppm(s, ppm);
    // Without --check the exit is 0 whatever the capture held.
    return judge ? check(s) : 0;
}
