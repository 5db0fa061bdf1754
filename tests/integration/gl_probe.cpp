// A measuring program, not a test: in a 640×480 OpenGL mode, how many flips a second the
// driver makes with nothing rendered, what one idle screen_poll_events costs, and the CPU a
// program polling every 10 ms uses while nothing happens.
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>
#include <thread>

#include "zn/zngfx.h"

namespace {

// Processor time of the whole process, seconds.
double cpu_seconds() {
#if defined(_WIN32)
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    zn::runtime_start(argc, argv);
    zn::screen_set_title("gl_probe");
    if (zn::screen_open_sized(640, 480, 32, 1, zn::SCREEN_OPENGL, 0) != 0) {
        std::fprintf(stderr, "gl_probe: no OpenGL mode\n");
        return 1;
    }
    for (int i = 0; i < 50; ++i) {
        zn::screen_poll_events();
        zn::screen_flip();
    }

    double start = zn::timer_seconds();
    long flips = 0;
    while (zn::timer_seconds() - start < 3.0) {
        zn::screen_flip();
        zn::screen_poll_events();
        ++flips;
    }
    std::printf("flip alone: %.0f per second\n", static_cast<double>(flips) / 3.0);

    const int calls = 20000;
    start = zn::timer_seconds();
    for (int i = 0; i < calls; ++i)
        zn::screen_poll_events();
    std::printf("idle poll: %.2f us per call\n", (zn::timer_seconds() - start) * 1e6 / calls);

    const double cpu_start = cpu_seconds();
    start = zn::timer_seconds();
    while (zn::timer_seconds() - start < 5.0) {
        zn::screen_poll_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double wall = zn::timer_seconds() - start;
    std::printf("polling every 10 ms, idle: %.2f %% of one core\n",
                100.0 * (cpu_seconds() - cpu_start) / wall);
    zn::screen_open_numbered(0, 0, 0, 0, 0);
    return 0;
}
