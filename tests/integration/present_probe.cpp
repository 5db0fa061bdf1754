// Measures the Windows display drivers under the platform they run on, one after the other in
// one process: presenting latency (screen_unlock until the window shows the new frame, read
// back from the window), CPU use with nothing to show, and the demo's frame rate and CPU use.
//   present_probe [DRIVER...]      (default: DirectX GDI)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "demo/demo.h"
#include "gfx/core/mode_set.h"
#include "gfx/drivers/display_driver.h"
#include "gfx/drivers/win32/window.h"
#include "zn/zngfx.h"

namespace {

LONGLONG now_ticks() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double ticks_to_ms(LONGLONG ticks) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(ticks) / static_cast<double>(f.QuadPart);
}

// CPU seconds (user + kernel) of this process so far.
double cpu_seconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto value = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
    };
    return value(kernel) + value(user);
}

void measure_latency(const char* driver) {
    zn::palette_set(0, 0, 0, 0);
    zn::palette_set(1, 63, 63, 63);
    HDC dc = GetDC(zn::window_handle());
    Sleep(100);
    COLORREF shown = GetPixel(dc, 320, 240);
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        zn::screen_lock();
        zn::ScreenMode* mode = zn::screen_mode();
        std::memset(mode->visible_buffer, 1 - (i & 1),
                    static_cast<std::size_t>(mode->pitch) * mode->height);
        std::memset(mode->dirty, 1, static_cast<std::size_t>(mode->height));
        const LONGLONG start = now_ticks();
        zn::screen_unlock(-1, -1);
        // On screen: the window's own pixel has changed.
        COLORREF now = shown;
        while ((now = GetPixel(dc, 320, 240)) == shown && ticks_to_ms(now_ticks() - start) < 1000) {
            Sleep(0);
        }
        shown = now;
        ms.push_back(ticks_to_ms(now_ticks() - start));
        Sleep(static_cast<DWORD>(i * 7 % 13));  // land at every point of the driver's cycle
    }
    ReleaseDC(zn::window_handle(), dc);
    std::sort(ms.begin(), ms.end());
    std::printf(
        "%-8s presenting latency, 640x480x8, %zu frames: min %.2f  median %.2f  p95 %.2f"
        "  max %.2f ms\n",
        driver, ms.size(), ms.front(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
}

void measure_idle(const char* driver) {
    Sleep(200);
    const double cpu = cpu_seconds();
    Sleep(3000);
    std::printf("%-8s idle, nothing dirty, 3 s: CPU %.1f %%\n", driver,
                100.0 * (cpu_seconds() - cpu) / 3.0);
}

void measure_vsync(const char* driver) {
    std::vector<double> ms;
    for (int i = 0; i < 60; ++i) {
        const LONGLONG start = now_ticks();
        zn::screen_mode()->driver->wait_vsync();
        ms.push_back(ticks_to_ms(now_ticks() - start));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-8s retrace wait, 60 calls: min %.2f  median %.2f  max %.2f ms (refresh %d Hz)\n",
                driver, ms.front(), ms[ms.size() / 2], ms.back(), zn::screen_mode()->refresh_rate);
}

void measure_demo(const char* driver) {
    zn::DemoState state{};
    zn::demo_start(state, nullptr);
    const double cpu = cpu_seconds();
    const double start = zn::timer_seconds();
    int frames = 0;
    while (zn::timer_seconds() - start < 5.0) {
        zn::demo_frame(state);
        ++frames;
    }
    const double seconds = zn::timer_seconds() - start;
    std::printf("%-8s demo, %.1f s: %.1f frames/s, CPU %.1f %% of one core\n", driver, seconds,
                frames / seconds, 100.0 * (cpu_seconds() - cpu) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    static const char* const DEFAULT_DRIVERS[] = {"DirectX", "GDI"};
    const char* const* drivers = argc > 1 ? argv + 1 : DEFAULT_DRIVERS;
    const int count = argc > 1 ? argc - 1 : 2;
    for (int d = 0; d < count; ++d) {
        const char* driver = drivers[d];
        zn::screen_set_driver_name(driver);
        if (zn::screen_open_sized(640, 480, 8, 1, 0, 0) != 0 ||
            std::strcmp(zn::screen_driver_name(), driver) != 0) {
            std::printf("%-8s did not open\n", driver);
            continue;
        }
        Sleep(200);
        measure_latency(driver);
        measure_idle(driver);
        measure_vsync(driver);
        measure_demo(driver);  // the demo opens its own 640x480x8 mode on the same driver
        zn::screen_close_at_exit();
    }
    zn::screen_open_numbered(0, 0, 0, zn::SCREEN_SHUTDOWN, 0);
    return 0;
}
