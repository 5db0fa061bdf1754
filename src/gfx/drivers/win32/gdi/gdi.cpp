// The "GDI" driver: window and DIB description, conversion buffer and logical palette, and
// the driver thread that presents the dirty span about every 10 ms.
#include "gfx/drivers/win32/gdi/gdi.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "gfx/drivers/common/dirty_span.h"
#include "gfx/drivers/converters.h"
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/win32/window.h"

namespace zn {

namespace {

using SetLayeredAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

// A 40-byte header (the static_assert checks it), then a 256-entry colour table of 4-byte
// RGBQUADs, then 4 more bytes.
constexpr std::size_t BITMAP_INFO_BYTES = 40 + 256 * 4 + 4;
constexpr DWORD STYLE_FULLSCREEN = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;  // 0x86000000
constexpr DWORD STYLE_WINDOWED = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD STYLE_FIXED = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD STYLE_BORDERLESS = WS_POPUP;
// COLORREF is 0x00BBGGRR, so this is full red plus full blue. It is the colour key for layered
// windows deeper than 8 bits.
constexpr COLORREF KEY_MAGENTA = 0xFF00FF;
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// unique_ptr calls its deleter only for a non-null handle, so DeleteObject is never passed null.
struct PaletteDeleter {
    void operator()(HPALETTE palette) const { DeleteObject(palette); }
};
using PaletteHandle = std::unique_ptr<std::remove_pointer_t<HPALETTE>, PaletteDeleter>;

// The driver's single state. gdi_open releases its buffers and palette before rebuilding them, and
// gdi_close frees them.
struct GdiState {
    std::unique_ptr<std::uint8_t[]> bitmap_info;
    PaletteHandle logical_palette;
    std::unique_ptr<std::uint8_t[]> conversion_buffer;
    std::size_t conversion_bytes = 0;
    SetLayeredAttributesFn set_layered_attributes = nullptr;
    std::uint32_t palette[256] = {};  // the entries last applied, 0x00BBGGRR
};

GdiState g_gdi;

BITMAPINFO* bitmap_info() {
    return reinterpret_cast<BITMAPINFO*>(g_gdi.bitmap_info.get());
}

// Bytes per conversion buffer row: the framebuffer's row rounded up to the DIB's 4 bytes.
std::int32_t conversion_pitch() {
    // For example, a pitch of 318 gives 320.
    return (screen_mode()->pitch + 3) & ~3;
}

std::unique_ptr<std::uint8_t[]> allocate_zeroed(std::size_t bytes) {
    // The () zeroes every byte. nothrow new returns null instead of throwing, and each caller
    // checks for that.
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[bytes]());
}

bool change_display_for_fullscreen(const WindowRequest& ws) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(ws.width);
    mode.dmPelsHeight = static_cast<DWORD>(ws.height);
    mode.dmBitsPerPel = static_cast<DWORD>(ws.depth);
    mode.dmDisplayFrequency = static_cast<DWORD>(ws.refresh);  // not marked valid
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    // CDS_FULLSCREEN makes the mode change temporary. gdi_close puts the registry mode back with
    // ChangeDisplaySettingsA(nullptr, 0).
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// The converter, when the DIB cannot be set straight from the framebuffer.
bool choose_converter(WindowState& ws, const ScreenMode& mode) {
    const WindowRequest& r = window_core().request;
    ws.converter = nullptr;
    // A 16-bit DIB without masks is 5-5-5; DIB rows are whole multiples of 4 bytes; and a
    // mode with repeated lines needs twice its framebuffer's lines on the display.
    const bool needs_converter = r.depth == 16 || r.width % 4 != 0 || mode.line_repeat != 1;
    if (needs_converter) {
        // A 16-bit request asks for the 15-bit converter, and bgr is always 0 here. For example, a
        // width of 318 needs a converter because 318 % 4 is 2.
        ws.converter = select_converter(r.depth == 16 ? 15 : r.depth, 0);
        if (ws.converter == nullptr)
            return false;
    }
    // Layered windows take a clear top byte; only 32-bit pixels have one to clear.
    if ((r.flags & SCREEN_LAYERED) && mode.depth == 32)
        ws.converter = alpha_clear_copy;
    if (ws.converter == nullptr)
        return true;

    // Rows are rounded up to 4 pixels, then multiplied by height and bytes per pixel. For example,
    // 318x200 at 1 byte gives 320 * 200 = 64000 bytes.
    g_gdi.conversion_bytes = static_cast<std::size_t>((r.width + 3) & ~3) *
                             static_cast<std::size_t>(r.height) *
                             static_cast<std::size_t>(mode.bytes_per_pixel);
    g_gdi.conversion_buffer = allocate_zeroed(g_gdi.conversion_bytes);
    return g_gdi.conversion_buffer != nullptr;
}

void fill_bitmap_header(const WindowRequest& ws) {
    BITMAPINFOHEADER& header = bitmap_info()->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = ws.width;
    header.biHeight = -ws.height;  // top-down rows
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(ws.depth);
    header.biCompression = BI_RGB;
    // The table always declares 256 colours; apply_palette fills them.
    header.biClrUsed = 256;
}

// The entries in the form logical palettes take: red, green, blue, no-collapse.
void palette_entries(PALETTEENTRY out[256]) {
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = g_gdi.palette[i];
        // Palette entries hold 0x00BBGGRR, so the low byte is red and the third byte is blue.
        out[i] = PALETTEENTRY{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8),
                              static_cast<BYTE>(c >> 16), PC_NOCOLLAPSE};
    }
}

bool create_logical_palette() {
    // LOGPALETTE already includes one entry, so 255 more make 256.
    constexpr std::size_t bytes = sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY);
    auto block = allocate_zeroed(bytes);
    if (block == nullptr)
        return false;
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.get());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    palette_entries(logical->palPalEntry);
    // reset deletes any earlier palette. A failed CreatePalette leaves the handle null, and
    // gdi_open then fails.
    g_gdi.logical_palette.reset(CreatePalette(logical));
    return g_gdi.logical_palette != nullptr;
}

// The palette selected into a window DC for one use; the stock palette goes back in before
// the DC is released, so the logical palette is never left selected when it is deleted.
class SelectedPalette {
public:
    explicit SelectedPalette(HDC dc) : dc_(dc) {
        previous_ = SelectPalette(dc_, g_gdi.logical_palette.get(), FALSE);
        RealizePalette(dc_);
    }
    ~SelectedPalette() {
        // previous_ is null when SelectPalette failed. In that case nothing was swapped in, so
        // nothing is put back.
        if (previous_ != nullptr)
            SelectPalette(dc_, previous_, FALSE);
    }
    // Copying is deleted so the old palette is put back exactly once.
    SelectedPalette(const SelectedPalette&) = delete;
    SelectedPalette& operator=(const SelectedPalette&) = delete;

private:
    HDC dc_;
    HPALETTE previous_;
};

void apply_palette() {
    RGBQUAD* colours = bitmap_info()->bmiColors;
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = g_gdi.palette[i];
        // RGBQUAD is ordered blue, green, red, reserved, so the bytes of 0x00BBGGRR go in reverse.
        colours[i] =
            RGBQUAD{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
    }
    PALETTEENTRY entries[256];
    palette_entries(entries);
    // The same colours go to the DIB colour table that SetDIBitsToDevice reads with
    // DIB_RGB_COLORS, and to the logical palette realized in the DC.
    SetPaletteEntries(g_gdi.logical_palette.get(), 0, 256, entries);
}

// One pass of the presenting loop: palette, then the one span from the first to the last
// dirty line, converted first when there is a converter.
void present_dirty_span(ScreenMode& mode) {
    WindowState& ws = window_state();
    const std::int32_t width = window_core().request.width;
    HDC dc = GetDC(ws.hwnd);
    if (dc == nullptr)
        return;
    // The tables are rewritten only when take returns true. Passes with no palette change leave
    // them as they are.
    if (window_core().palette.take(g_gdi.palette))
        apply_palette();
    {
        SelectedPalette selected(dc);
        // DirtyLines is indexed by framebuffer line; with repeated lines each one covers
        // line_repeat display lines.
        std::int32_t first = 0, last = 0;
        if (dirty_span(mode, &first, &last)) {
            const std::int32_t y0 = first * mode.line_repeat;
            const std::int32_t count = (last - first + 1) * mode.line_repeat;
            const std::uint8_t* source;
            if (ws.converter != nullptr) {
                const std::int32_t pitch = conversion_pitch();
                // The converter gets the whole buffer and its pitch. The span is then read from
                // its output starting at row y0.
                ws.converter(g_gdi.conversion_buffer.get(), pitch);
                source = g_gdi.conversion_buffer.get() + static_cast<std::size_t>(pitch) * y0;
            } else {
                source = mode.visible_buffer + static_cast<std::size_t>(mode.pitch) * y0;
            }
            // The start scan is 0 and the source point is (0, 0), so the first row drawn is
            // whatever source points at. The pointer is what selects row y0 of the top-down DIB.
            SetDIBitsToDevice(dc, 0, y0, static_cast<DWORD>(width), static_cast<DWORD>(count), 0, 0,
                              0, static_cast<UINT>(count), source, bitmap_info(), DIB_RGB_COLORS);
            if (ws.os_version <= 0x4FF) {
                RECT span{0, y0, width, y0 + count};
                // FALSE leaves the background unerased.
                InvalidateRect(ws.hwnd, &span, FALSE);
            }
        }
    }
    // The SelectedPalette scope has already closed, so the previous palette is back in the DC when
    // it is released.
    ReleaseDC(ws.hwnd, dc);
}

}  // namespace

// Only init and fetch_modes are GDI's own; the rest come from the window layer. flip and
// poll_events stay null.
const DisplayDriver gdi_driver = {
    .name = "GDI",
    .init = gdi_init,
    .exit = window_exit,
    .lock = window_lock,
    .unlock = window_unlock,
    .set_palette = window_set_palette,
    .wait_vsync = window_wait_vsync,
    .get_mouse = window_get_mouse,
    .set_mouse = window_set_mouse,
    .set_window_title = window_set_title,
    .set_window_pos = window_set_position,
    .fetch_modes = gdi_fetch_modes,
    .flip = nullptr,
    .poll_events = nullptr,
};

std::int32_t gdi_init(const char* title, std::int32_t width, std::int32_t height,
                      std::int32_t depth, std::int32_t refresh, std::int32_t flags) {
    WindowState& ws = window_state();
    // The reset comes first so hooks and a converter left by an earlier driver do not carry over.
    ws = WindowState{};
    // OpenGL is refused only when flags is non-negative.
    if (flags >= 0 && (flags & SCREEN_OPENGL))
        return -1;
    ws.open_hook = gdi_open;
    ws.close_hook = gdi_close;
    ws.paint_hook = gdi_paint;
    ws.present_hook = present_dirty_span;
    // Depths below 8 are raised to 8. The hooks are set before window_init so the window layer
    // finds them.
    return window_init(title, width, height, depth < 8 ? 8 : depth, refresh, flags);
}

std::int32_t gdi_open() {
    WindowState& ws = window_state();
    const WindowRequest& r = window_core().request;
    const ScreenMode* mode = screen_mode();
    // Anything from an earlier open is released first, so a failed open leaves no stale buffer,
    // header or palette behind.
    g_gdi.conversion_buffer.reset();
    g_gdi.conversion_bytes = 0;
    g_gdi.bitmap_info.reset();
    g_gdi.logical_palette.reset();
    ws.converter = nullptr;
    if (mode == nullptr)
        return -1;

    DWORD ex_style = 0;
    DWORD style;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = r.width;
    std::int32_t height = r.height;
    if (r.flags & SCREEN_FULLSCREEN) {
        if (!change_display_for_fullscreen(r))
            return -1;
        style = STYLE_FULLSCREEN;
    } else {
        style = (r.flags & SCREEN_FIXED) ? STYLE_FIXED : STYLE_WINDOWED;
        // Borderless overrides both the fixed and the resizable style.
        if (r.flags & SCREEN_BORDERLESS)
            style = STYLE_BORDERLESS;
        if (r.flags & SCREEN_LAYERED) {
            if (ws.os_version <= 0x4FF)
                return -1;
            ex_style = WS_EX_LAYERED;
        }
        RECT frame{0, 0, r.width, r.height};
        // The frame grows to the outer size whose client area is r.width x r.height, then is
        // centred. A 646-wide frame on a 1920-wide screen gets x = 637.
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
        width = frame.right - frame.left;
        height = frame.bottom - frame.top;
        x = (GetSystemMetrics(SM_CXSCREEN) - width) >> 1;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) >> 1;
    }
    if (window_create(style | WS_VISIBLE, ex_style, x, y, width, height) != 0)
        return -1;

    if (r.flags & SCREEN_LAYERED) {
        // Looked up at run time rather than imported, so the program can still load where user32
        // lacks the function.
        HMODULE user32 = GetModuleHandleA("user32.dll");
        FARPROC entry =
            user32 != nullptr ? GetProcAddress(user32, "SetLayeredWindowAttributes") : nullptr;
        if (entry == nullptr)
            return -1;
        g_gdi.set_layered_attributes =
            reinterpret_cast<SetLayeredAttributesFn>(reinterpret_cast<void*>(entry));
        // With LWA_COLORKEY only the key is used and the alpha of 0 is ignored. Windows of 8 bits
        // or fewer key on 0; deeper ones key on magenta.
        g_gdi.set_layered_attributes(ws.hwnd, r.depth <= 8 ? 0 : KEY_MAGENTA, 0, LWA_COLORKEY);
    }

    g_gdi.bitmap_info = allocate_zeroed(BITMAP_INFO_BYTES);
    if (g_gdi.bitmap_info == nullptr)
        return -1;
    fill_bitmap_header(r);
    if (!choose_converter(ws, *mode))
        return -1;

    HDC dc = GetDC(ws.hwnd);
    // The refresh rate recorded in the screen mode is read from the new window's DC.
    screen_mode()->refresh_rate = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(ws.hwnd, dc);
    return create_logical_palette() ? 0 : -1;
}

void gdi_close() {
    WindowState& ws = window_state();
    const WindowRequest& r = window_core().request;
    g_gdi.conversion_buffer.reset();
    g_gdi.conversion_bytes = 0;
    g_gdi.bitmap_info.reset();
    if (ws.hwnd != nullptr) {
        // The display mode is restored before the window is destroyed. The logical palette is
        // deleted only after the window is gone.
        if (r.flags & SCREEN_FULLSCREEN)
            ChangeDisplaySettingsA(nullptr, 0);
        DestroyWindow(ws.hwnd);
        ws.hwnd = nullptr;
    }
    g_gdi.logical_palette.reset();
}

void gdi_paint() {
    WindowState& ws = window_state();
    const WindowRequest& r = window_core().request;
    const ScreenMode* mode = screen_mode();
    // These are null before a successful open or after close, so painting then does nothing.
    if (mode == nullptr || ws.hwnd == nullptr || g_gdi.bitmap_info == nullptr)
        return;
    // The conversion buffer is shown as last converted: nothing is converted here.
    const std::uint8_t* source =
        ws.converter != nullptr ? g_gdi.conversion_buffer.get() : mode->visible_buffer;
    HDC dc = GetDC(ws.hwnd);
    if (dc == nullptr)
        return;
    {
        SelectedPalette selected(dc);
        // This redraws the whole frame, not just a span, from the buffer as it stands.
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(r.width), static_cast<DWORD>(r.height), 0, 0,
                          0, static_cast<UINT>(r.height), source, bitmap_info(), DIB_RGB_COLORS);
        InvalidateRect(ws.hwnd, nullptr, FALSE);
    }
    ReleaseDC(ws.hwnd, dc);
}

std::uint32_t* gdi_fetch_modes(std::int32_t depth, std::int32_t* count) {
    auto same_depth = [depth](std::int32_t bits) {
        // Unlike the DirectDraw list, 15 and 16 match each other here, as do 24 and 32.
        return bits == depth || (bits == 15 && depth == 16) || (bits == 16 && depth == 15) ||
               (bits == 24 && depth == 32) || (bits == 32 && depth == 24);
    };
    std::uint32_t* modes = nullptr;
    std::int32_t taken = 0;
    DEVMODEA setting{};
    setting.dmSize = sizeof setting;
    // EnumDisplaySettingsA returns false past the last index, which ends the loop. Settings that
    // differ only in refresh rate or other fields each add an entry, so sizes can repeat.
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &setting); ++i) {
        if (!same_depth(static_cast<std::int32_t>(setting.dmBitsPerPel)))
            continue;
        auto* grown = static_cast<std::uint32_t*>(
            std::realloc(modes, static_cast<std::size_t>(taken + 1) * sizeof(std::uint32_t)));
        // After a failed realloc, modes and taken still describe what was gathered.
        if (grown == nullptr)
            break;  // keep what was gathered
        modes = grown;
        modes[taken++] = (setting.dmPelsWidth << 16) | (setting.dmPelsHeight & 0xFFFF);
    }
    *count = taken;
    // Returns null with count 0 when nothing matched. The block comes from realloc, so std::free
    // releases it.
    return modes;
}

GdiSurface gdi_surface() {
    // The conversion pitch is computed inline so a null mode gives 0 instead of being
    // dereferenced.
    const ScreenMode* mode = screen_mode();
    return GdiSurface{
        .bitmap_info = bitmap_info(),
        .logical_palette = g_gdi.logical_palette.get(),
        .conversion_buffer = g_gdi.conversion_buffer.get(),
        .conversion_pitch = mode != nullptr ? (mode->pitch + 3) & ~3 : 0,
        .conversion_bytes = g_gdi.conversion_bytes,
    };
}

}  // namespace zn
