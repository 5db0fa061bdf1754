// Surface formats to converters, the display-mode search, the mode list and the keyboard
// data format of the DirectDraw driver.
#include "gfx/drivers/win32/ddraw/ddraw_format.h"

#include <cstdlib>
#include <initializer_list>

namespace zn {

const GUID DDRAW_IID_DIRECTDRAW2 = {
    0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
const GUID DINPUT_GUID_SYS_KEYBOARD = {
    0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DINPUT_GUID_KEY = {
    0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

constexpr DWORD GREEN_555 = 0x3E0;
constexpr DWORD RED_LOW_5 = 0x1F;
constexpr DWORD RED_LOW_8 = 0xFF;
constexpr std::uint32_t MODE_STANDARD_VGA = 1;  // 320x200x8 as the VGA mode 13h

// Bit count as a list counts it: 16-bit surfaces with a 5-5-5 green mask are 15.
std::int32_t counted_bits(const DDPIXELFORMAT& format) {
    // A 16-bit surface with a green mask of 0x3E0 counts as 15. A 16-bit surface with any other
    // green mask stays 16.
    const auto bits = static_cast<std::int32_t>(format.dwRGBBitCount);
    return bits == 16 && format.dwGBitMask == GREEN_555 ? 15 : bits;
}

// The depth to try when the display refuses the one asked for. 16 and 15 swap, as do 32 and 24.
// Any other depth maps to itself, which the caller reads as having no alternative.
std::int32_t alternative_depth(std::int32_t depth) {
    switch (depth) {
        case 16:
            return 15;
        case 15:
            return 16;
        case 32:
            return 24;
        case 24:
            return 32;
        default:
            return depth;
    }
}

// The next standard height above h, or -1 past 1024. The -1 ends the caller's loop, which needs h
// > 0. For example, 200 gives 240 and 480 gives 600.
std::int32_t next_standard_height(std::int32_t h) {
    for (std::int32_t standard : {240, 480, 600, 768, 1024}) {
        if (h < standard)
            return standard;
    }
    return -1;
}

struct KeyboardFormat {
    DIOBJECTDATAFORMAT objects[256];
    DIDATAFORMAT format;
    KeyboardFormat() {
        for (DWORD i = 0; i < 256; ++i) {
            // Object i sits at byte offset i and carries instance i in the type's instance field.
            // It is optional, so a key the device lacks does not fail the format.
            objects[i] = DIOBJECTDATAFORMAT{&DINPUT_GUID_KEY, i,
                                            (i << 8) | DIDFT_OPTIONAL | DIDFT_BUTTON, 0};
        }
        format = DIDATAFORMAT{
            sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, 256, 256, objects};
    }
};

}  // namespace

SurfaceFormat surface_format(const DDPIXELFORMAT& format) {
    if (!(format.dwFlags & DDPF_RGB))
        return SurfaceFormat{0, 0};
    // Only 15/16-bit and 24-bit-and-up surfaces get a bgr test, so an 8-bit surface is {8, 0}. A
    // 32-bit surface with a red mask of 0xFF gives {32, 1}.
    const std::int32_t bits = counted_bits(format);
    const DWORD red = format.dwRBitMask;
    std::int32_t bgr = 0;
    if (bits == 15 || bits == 16) {
        bgr = red == RED_LOW_5 ? 1 : 0;
    } else if (bits > 23) {
        bgr = red == RED_LOW_8 ? 1 : 0;
    }
    return SurfaceFormat{bits, bgr};
}

std::int32_t set_display_mode_stepping(std::int32_t width, std::int32_t height, std::int32_t depth,
                                       std::int32_t refresh, SetDisplayModeFn set_mode,
                                       void* context) {
    // For 320x200x16 the tries go: 320x200 at 16, then at 15, then 320x240 at 16 and 15, then
    // 320x480, and so on. Only the first try of 320x200x8 carries MODE_STANDARD_VGA.
    for (std::int32_t h = height; h > 0; h = next_standard_height(h)) {
        const std::uint32_t flags = width == 320 && h == 200 && depth == 8 ? MODE_STANDARD_VGA : 0;
        if (set_mode(context, width, h, depth, refresh, flags))
            return h;
        const std::int32_t other = alternative_depth(depth);
        if (other != depth && set_mode(context, width, h, other, refresh, flags))
            return h;
    }
    return -1;
}

HRESULT WINAPI mode_list_add(LPDDSURFACEDESC desc, LPVOID context) {
    auto* list = static_cast<ModeList*>(context);
    if (counted_bits(desc->ddpfPixelFormat) != list->depth)
        return DDENUMRET_OK;
    // The block grows by one entry per matching mode. On a failed realloc the old block stays
    // valid in list->modes.
    auto* grown = static_cast<std::uint32_t*>(std::realloc(
        list->modes, static_cast<std::size_t>(list->count + 1) * sizeof(std::uint32_t)));
    if (grown == nullptr)
        return DDENUMRET_CANCEL;  // keep what was gathered
    list->modes = grown;
    // For example, 640x480 packs to 0x028001E0.
    list->modes[list->count++] = (desc->dwWidth << 16) | (desc->dwHeight & 0xFFFF);
    return DDENUMRET_OK;
}

const DIDATAFORMAT& keyboard_format() {
    // Built once, on the first call. format's object pointer points into this same static, so the
    // returned reference stays valid for the whole program.
    static const KeyboardFormat keyboard;
    return keyboard.format;
}

}  // namespace zn
