// The GDI and DirectX drivers in the driver contract suite: both present into a window of
// the Win32 window layer, read back with GetPixel.
#include <windows.h>

#include "input/key_queue.h"
#include "gfx/core/mode_set.h"
#include "gfx/drivers/contract/driver_probe.h"
#include "gfx/drivers/win32/ddraw/ddraw.h"
#include "gfx/drivers/win32/gdi/gdi.h"
#include "gfx/drivers/win32/window.h"

namespace zn::test {

namespace {

bool prepare() {
    return true;
}

bool read_rgb(std::int32_t x, std::int32_t y, std::uint32_t* rgb) {
    window_lock();
    const HWND window = window_handle();
    window_unlock();
    if (window == nullptr)
        return false;
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return false;
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    if (c == CLR_INVALID)
        return false;
    *rgb = static_cast<std::uint32_t>(GetRValue(c)) << 16 |
           static_cast<std::uint32_t>(GetGValue(c)) << 8 | GetBValue(c);
    return true;
}

BOOL CALLBACK count_own_window(HWND window, LPARAM counter) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
        ++*reinterpret_cast<std::int64_t*>(counter);
    return TRUE;
}

// Top-level windows of this process: a leaked window shows here.
std::int64_t resources() {
    std::int64_t count = 0;
    EnumWindows(count_own_window, reinterpret_cast<LPARAM>(&count));
    return count;
}

const bool g_registered = register_driver_probe({&gdi_driver, prepare, read_rgb, resources});
const bool g_registered_ddraw =
    register_driver_probe({&ddraw_driver, prepare, read_rgb, resources});

}  // namespace

}  // namespace zn::test
