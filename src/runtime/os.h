// Process and console services that differ between platforms (os_posix.cpp, os_win32.cpp).
// Everything above this header is platform-neutral.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zn::os {

// Round-to-nearest (ties to even); on the x87 unit also a 64-bit mantissa.
void fpu_setup();

// Full path of the running executable, empty if unknown.
std::string executable_path();

// Value of an environment variable, or null.
const char* env(const char* name);

// Plain sleep that nothing can cut short.
void sleep_plain(std::uint32_t ms);

// The platform's beep: a tone where there is one, else the terminal's bell.
void beep(std::uint32_t frequency, std::uint32_t ms);

// Monotonic clock: counter and its frequency (0 if there is none), and a millisecond tick.
std::int64_t counter_frequency();
std::int64_t counter_now();
std::uint32_t tick_count();

// The unshifted character the keyboard layout puts on a virtual key (Windows key codes),
// 0..255; 0 when the key types none. Key translation compares it with the typed character.
std::int32_t vk_char(std::int32_t vk);

// The text console. Rows and columns are 0-based. Each call is harmless when the
// process has no console (output redirected): then only the runtime's own state moves.
bool console_size(std::int32_t* columns, std::int32_t* rows);
void console_write(const char* bytes, std::size_t count);
void console_clear_rows(std::int32_t top, std::int32_t bottom, std::int32_t columns);
void console_move(std::int32_t row, std::int32_t column);
void console_resize(std::int32_t columns, std::int32_t rows);

// Files written whole: what a name is now (a link is not followed), a file created only
// when nothing of that name exists, and one file put in the place of another in one step.
enum class PathKind { missing, regular, other };
PathKind path_kind(const char* path);
std::FILE* file_create_new(const char* path);  // "wb"; null when the name is taken
bool file_replace(const char* from, const char* to);

}  // namespace zn::os
