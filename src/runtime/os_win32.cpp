// Win32 process and console services: floating-point set-up, clock, sleeps and the
// text console through the console API.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cfenv>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/os.h"

namespace zn::os {

namespace {

// Maps INVALID_HANDLE_VALUE to null, so callers test a single value; a process with no standard
// output also gets null.
HANDLE console_out() {
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Fails when standard output is not a console screen buffer, for example when redirected to a
// file; the console calls below then do nothing.
bool screen_info(CONSOLE_SCREEN_BUFFER_INFO* info) {
    HANDLE h = console_out();
    return h != nullptr && GetConsoleScreenBufferInfo(h, info) != 0;
}

}  // namespace

// _controlfp affects only the x87 build; fesetround sets rounding for the unit the build actually
// uses.
void fpu_setup() {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    // 64-bit mantissa and round-to-nearest on the x87 unit.
    _controlfp(_PC_64 | _RC_NEAR, _MCW_PC | _MCW_RC);
#endif
    std::fesetround(FE_TONEAREST);
}

// A zero count means the call failed and yields the empty path.
std::string executable_path() {
    char buffer[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (n == 0 || n > MAX_PATH)
        return {};
    return std::string(buffer, n);
}

const char* env(const char* name) {
    return std::getenv(name);
}

void sleep_plain(std::uint32_t ms) {
    Sleep(ms);
}

void beep(std::uint32_t frequency, std::uint32_t ms) {
    Beep(frequency, ms);
}

// Returns 0 when the system has no performance counter, as the header promises.
std::int64_t counter_frequency() {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f))
        return 0;
    return f.QuadPart;
}

std::int64_t counter_now() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

// Milliseconds since system start, a 32-bit count that wraps after about 49.7 days.
std::uint32_t tick_count() {
    return GetTickCount();
}

// Keys outside 1..255 type nothing.
std::int32_t vk_char(std::int32_t vk) {
    if (vk <= 0 || vk > 0xFF)
        return 0;
    // The keypad's keys name their own characters, as Windows maps them whatever the
    // NumLock state; Wine's X11 keyboard answers 0 for them while NumLock is off.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return '0' + (vk - VK_NUMPAD0);
    // The keypad's operator keys are answered here too, so they never depend on the layout's
    // answer.
    switch (vk) {
        case VK_MULTIPLY:
            return '*';
        case VK_ADD:
            return '+';
        case VK_SUBTRACT:
            return '-';
        case VK_DECIMAL:
            return '.';
        case VK_DIVIDE:
            return '/';
        default:
            break;
    }
    // The top bit marks a dead key; its character is still in the low byte.
    return static_cast<std::int32_t>(MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) &
                                     0xFF);
}

// Measures the visible window, not the buffer: Left 0 and Right 79 give 80 columns, and Top 100
// and Bottom 124 give 25 rows. It fails on an empty size even though the outputs were already
// written.
bool console_size(std::int32_t* columns, std::int32_t* rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_info(&info))
        return false;
    *columns = info.srWindow.Right - info.srWindow.Left + 1;
    *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return *columns > 0 && *rows > 0;
}

// Writes in pieces of at most 0x10000 bytes, advancing by what WriteFile reports, and drops the
// rest on a failure or a zero-length write.
void console_write(const char* bytes, std::size_t count) {
    HANDLE h = console_out();
    if (h == nullptr)
        return;
    while (count > 0) {
        DWORD written = 0;
        DWORD chunk = count > 0x10000 ? 0x10000 : static_cast<DWORD>(count);
        if (!WriteFile(h, bytes, chunk, &written, nullptr) || written == 0)
            return;
        bytes += written;
        count -= written;
    }
}

// Rows count from the window's top (window top 100 and top 2 give buffer row 102). columns × line
// count cells are filled from column 0 (80 columns, rows 2..4 give 240), and they take the current
// colours.
void console_clear_rows(std::int32_t top, std::int32_t bottom, std::int32_t columns) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_info(&info) || bottom < top)
        return;
    HANDLE h = console_out();
    COORD start{0, static_cast<SHORT>(info.srWindow.Top + top)};
    DWORD cells = static_cast<DWORD>(columns) * static_cast<DWORD>(bottom - top + 1);
    DWORD done = 0;
    FillConsoleOutputCharacterA(h, ' ', cells, start, &done);
    FillConsoleOutputAttribute(h, info.wAttributes, cells, start, &done);
}

// The row is relative to the visible window's top; the column is used as given.
void console_move(std::int32_t row, std::int32_t column) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_info(&info))
        return;
    COORD at{static_cast<SHORT>(column), static_cast<SHORT>(info.srWindow.Top + row)};
    SetConsoleCursorPosition(console_out(), at);
}

void console_resize(std::int32_t columns, std::int32_t rows) {
    HANDLE h = console_out();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screen_info(&info))
        return;
    // Shrink the window first so the buffer may shrink, then size both.
    SMALL_RECT tiny{0, 0, 0, 0};
    // A 1 × 1 window at the buffer's origin; no result of these calls is checked.
    SetConsoleWindowInfo(h, TRUE, &tiny);
    COORD size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    SetConsoleScreenBufferSize(h, size);
    // Covers the whole new buffer inclusively: 80 × 25 gives Right 79 and Bottom 24.
    SMALL_RECT window{0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(h, TRUE, &window);
}

// A missing file and a missing directory on the way both count as missing; any other failure
// counts as other.
PathKind path_kind(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::missing
                                                                              : PathKind::other;
    }
    // Directories, reparse points (symbolic links among them, not followed) and devices are not
    // plain files.
    const DWORD not_plain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return (attributes & not_plain) != 0 ? PathKind::other : PathKind::regular;
}

std::FILE* file_create_new(const char* path) {
    // _O_EXCL fails when the name already exists, and _O_BINARY stops newline translation. If
    // _fdopen fails, the descriptor is closed and null is returned.
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr)
        _close(fd);
    return file;
}

bool file_replace(const char* from, const char* to) {
    // Overwrites an existing target, and returns only once the move has been flushed to disk.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace zn::os
