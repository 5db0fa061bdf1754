// The X11 driver on the display in $DISPLAY: presenting a full 640×480 dirty frame from an
// 8-bit page (XShm and XPutImage) beside a memcpy of the converted frame, the demo's frame
// rate and CPU use, and CPU use while nothing is dirty.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "demo/demo.h"
#include "gfx/drivers/x11/shm/shm_surface.h"
#include "gfx/drivers/x11/x11_driver.h"
#include "zn/zngfx.h"

namespace {

constexpr std::int32_t WIDTH = 640, HEIGHT = 480;

// Process CPU seconds, all threads.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool open_window(benchmark::State& state, bool shared_memory) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY");
        return false;
    }
    zn::runtime_start(0, nullptr);
    zn::x11::x11_force_put_image(!shared_memory);
    zn::screen_set_driver_name("X11");
    const bool ok = zn::screen_open_sized(WIDTH, HEIGHT, 8, 1, 0, 0) == 0 &&
                    zn::x11::x11_shared_memory_in_use() == shared_memory;
    zn::screen_set_driver_name(nullptr);
    zn::x11::x11_force_put_image(false);
    if (!ok)
        state.SkipWithError("no X11 window of that kind");
    return ok;
}

// One pass of the driver's presenting with every line dirty, done here under the display
// lock, and the server's work waited for: conversion (8 to 32 bits), the put, the copy.
void present_full_frame(benchmark::State& state, bool shared_memory) {
    if (!open_window(state, shared_memory))
        return;
    zn::ScreenMode* mode = zn::screen_mode();
    for (std::int32_t i = 0; i < WIDTH * HEIGHT; ++i)
        mode->visible_buffer[i] = static_cast<std::uint8_t>(i * 7);
    zn::x11::X11Window& d = zn::x11::x11_window();
    for (auto _ : state) {
        zn::x11::x11_lock();
        std::memset(mode->dirty, 1, HEIGHT);
        zn::x11::shm_backend.present(d, *mode);
        XSync(d.display, False);
        zn::x11::x11_unlock();
    }
    state.SetBytesProcessed(state.iterations() * WIDTH * HEIGHT * 4);
    zn::screen_open_numbered(0, 0, 0, zn::SCREEN_SHUTDOWN, 0);
}

void present_xshm(benchmark::State& state) {
    present_full_frame(state, true);
}
void present_xputimage(benchmark::State& state) {
    present_full_frame(state, false);
}

void* (*volatile raw_memcpy)(void*, const void*, std::size_t) = std::memcpy;

void memcpy_frame32(benchmark::State& state) {
    std::vector<unsigned char> from(WIDTH * HEIGHT * 4, 1), to(WIDTH * HEIGHT * 4);
    for (auto _ : state) {
        raw_memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * WIDTH * HEIGHT * 4);
}

// The demo's own loop for a few seconds: frames per second and CPU use of both threads.
void demo_on_x11(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    zn::runtime_start(0, nullptr);
    zn::screen_set_driver_name("X11");
    zn::DemoState demo{};
    zn::demo_start(demo, zn::timer_seconds);
    zn::screen_set_driver_name(nullptr);
    if (zn::screen_mode() == nullptr || zn::screen_mode()->driver != &zn::x11::x11_driver) {
        state.SkipWithError("no X11 window");
        return;
    }
    for (auto _ : state) {
        const double cpu0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::int64_t frames = 0;
        while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(3)) {
            zn::demo_frame(demo);
            ++frames;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["fps"] = static_cast<double>(frames) / wall;
        state.counters["cpu_percent"] = 100.0 * (cpu_seconds() - cpu0) / wall;
    }
    zn::screen_open_numbered(0, 0, 0, zn::SCREEN_SHUTDOWN, 0);
}

// An open window with nothing to show: the driver thread's polling alone.
void idle_window(benchmark::State& state) {
    if (!open_window(state, true))
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto _ : state) {
        const double cpu0 = cpu_seconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        state.counters["cpu_percent"] = 100.0 * (cpu_seconds() - cpu0) / 2.0;
    }
    zn::screen_open_numbered(0, 0, 0, zn::SCREEN_SHUTDOWN, 0);
}

}  // namespace

BENCHMARK(present_xshm)->Unit(benchmark::kMicrosecond);
BENCHMARK(present_xputimage)->Unit(benchmark::kMicrosecond);
BENCHMARK(memcpy_frame32)->Unit(benchmark::kMicrosecond);
BENCHMARK(demo_on_x11)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(idle_window)->Iterations(1)->Unit(benchmark::kSecond);
