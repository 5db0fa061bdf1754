// POSIX process and terminal services: floating-point set-up, clock, sleeps and the
// text console through VT sequences on a terminal.
#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/os.h"

namespace zn::os {

namespace {

bool is_terminal() {
    static const bool tty = isatty(STDOUT_FILENO) != 0;
    return tty;
}

void write_all(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(STDOUT_FILENO, bytes, count);
        if (n <= 0)
            return;  // nothing sensible to do with a closed stdout
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void write_escape(const char* format, int a, int b) {
    if (!is_terminal())
        return;
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, format, a, b);
    if (n > 0)
        write_all(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void fpu_setup() {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    // x87: precision control 64-bit mantissa (bits 8-9 = 11), rounding to nearest (10-11 = 00).
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    cw = static_cast<unsigned short>((cw & ~0x0F00u) | 0x0300u);
    __asm__ volatile("fldcw %0" : : "m"(cw));
#endif
    std::fesetround(FE_TONEAREST);
}

#if !defined(__EMSCRIPTEN__)  // the browser build's is in os_web.cpp
std::string executable_path() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}
#endif

const char* env(const char* name) {
    return std::getenv(name);
}

void sleep_plain(std::uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void beep(std::uint32_t /*frequency*/, std::uint32_t /*ms*/) {
    // A terminal has no tone of a given pitch, only its bell.
    if (is_terminal())
        write_all("\a", 1);
}

std::int64_t counter_frequency() {
    return 1000000000;
}

std::int64_t counter_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::uint32_t tick_count() {
    return static_cast<std::uint32_t>(counter_now() / 1000000);
}

std::int32_t vk_char(std::int32_t vk) {
    // No layout to ask outside a window system: the US layout every terminal sequence and
    // the scancode table assume.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    if (vk >= 0x60 && vk <= 0x69)
        return '0' + (vk - 0x60);  // keypad digits
    switch (vk) {
        case 0x08:
        case 0x09:
        case 0x0D:
        case 0x1B:
        case 0x20:
            return vk;
        case 0x6A:
            return '*';
        case 0x6B:
            return '+';
        case 0x6D:
            return '-';
        case 0x6E:
            return '.';
        case 0x6F:
            return '/';
        case 0xBA:
            return ';';
        case 0xBB:
            return '=';
        case 0xBC:
            return ',';
        case 0xBD:
            return '-';
        case 0xBE:
            return '.';
        case 0xBF:
            return '/';
        case 0xC0:
            return '`';
        case 0xDB:
            return '[';
        case 0xDC:
            return '\\';
        case 0xDD:
            return ']';
        case 0xDE:
            return '\'';
        default:
            return 0;
    }
}

bool console_size(std::int32_t* columns, std::int32_t* rows) {
    winsize ws{};
    if (!is_terminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
        return false;
    }
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

void console_write(const char* bytes, std::size_t count) {
    write_all(bytes, count);
}

void console_clear_rows(std::int32_t top, std::int32_t bottom, std::int32_t /*columns*/) {
    for (std::int32_t row = top; row <= bottom; ++row) {
        write_escape("\x1b[%d;%dH\x1b[2K", row + 1, 1);
    }
}

void console_move(std::int32_t row, std::int32_t column) {
    write_escape("\x1b[%d;%dH", row + 1, column + 1);
}

void console_resize(std::int32_t columns, std::int32_t rows) {
    // xterm-style resize request; terminals that cannot resize ignore it.
    write_escape("\x1b[8;%d;%dt", rows, columns);
}

PathKind path_kind(const char* path) {
    struct stat info;
    if (lstat(path, &info) != 0)
        return errno == ENOENT ? PathKind::missing : PathKind::other;
    return S_ISREG(info.st_mode) ? PathKind::regular : PathKind::other;
}

std::FILE* file_create_new(const char* path) {
    // O_EXCL also refuses a dangling link of that name.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool file_replace(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

}  // namespace zn::os
