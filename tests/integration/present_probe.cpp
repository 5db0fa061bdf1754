// Measures the GDI driver under the platform it runs on: presenting latency (screen_unlock to
// the blit's return), CPU use with nothing to show, and the demo's frame rate and CPU use.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "demo/demo.h"
#include "zn/zngfx.h"

// The import slot the driver's blits go through; swapped to time them.
extern "C" void* gdi_blit_import __asm__("__imp__SetDIBitsToDevice@48");

namespace {

using BlitFn = int(WINAPI*)(HDC, int, int, DWORD, DWORD, int, int, UINT, UINT, const void*,
                            const BITMAPINFO*, UINT);
BlitFn g_real_blit = nullptr;
volatile LONG g_blits = 0;
volatile LONGLONG g_last_blit_end = 0;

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

int WINAPI timed_blit(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    const int result = g_real_blit(dc, x, y, w, h, sx, sy, start, lines, bits, info, usage);
    g_last_blit_end = now_ticks();
    InterlockedIncrement(&g_blits);
    return result;
}

void watch_blits() {
    DWORD old = 0;
    VirtualProtect(&gdi_blit_import, sizeof(void*), PAGE_READWRITE, &old);
    g_real_blit = reinterpret_cast<BlitFn>(gdi_blit_import);
    gdi_blit_import = reinterpret_cast<void*>(timed_blit);
    VirtualProtect(&gdi_blit_import, sizeof(void*), old, &old);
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

void measure_latency() {
    std::vector<double> ms;
    for (int i = 0; i < 200; ++i) {
        zn::screen_lock();
        zn::screen_clear(0);
        const LONG before = g_blits;
        const LONGLONG start = now_ticks();
        zn::screen_unlock(-1, -1);
        while (g_blits == before) Sleep(0);
        ms.push_back(ticks_to_ms(g_last_blit_end - start));
        Sleep(static_cast<DWORD>(i * 7 % 13));  // land at every point of the driver's cycle
    }
    std::sort(ms.begin(), ms.end());
    std::printf("presenting latency, 640x480x8, %zu frames: min %.2f  median %.2f  p95 %.2f  "
                "max %.2f ms\n",
                ms.size(), ms.front(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
}

void measure_idle() {
    Sleep(200);
    const LONG blits = g_blits;
    const double cpu = cpu_seconds();
    Sleep(3000);
    std::printf("idle, nothing dirty, 3 s: CPU %.1f %%, blits %ld\n",
                100.0 * (cpu_seconds() - cpu) / 3.0, g_blits - blits);
}

void measure_demo() {
    zn::DemoState state{};
    zn::demo_start(state, nullptr);
    const LONG blits = g_blits;
    const double cpu = cpu_seconds();
    const double start = zn::timer_seconds();
    int frames = 0;
    while (zn::timer_seconds() - start < 5.0) {
        zn::demo_frame(state);
        ++frames;
    }
    const double seconds = zn::timer_seconds() - start;
    std::printf("demo, %.1f s: %.1f frames/s, %.1f presents/s, CPU %.1f %% of one core\n", seconds,
                frames / seconds, (g_blits - blits) / seconds,
                100.0 * (cpu_seconds() - cpu) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    watch_blits();
    if (zn::screen_open_sized(640, 480, 8, 1, 0, 0) != 0) {
        std::printf("no display\n");
        return 1;
    }
    Sleep(200);
    measure_latency();
    measure_idle();
    measure_demo();
    zn::screen_open_numbered(0, 0, 0, zn::SCREEN_SHUTDOWN, 0);
    return 0;
}
