// The Windows console as a key source while no graphics mode is open: its input records,
// the asynchronous key state while the console window is in front, and its close events.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "input/console_platform.h"
#include "input/key_queue.h"
#include "input/translate_key.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

bool g_ctrl_handler_installed = false;
HWND g_console_window = nullptr;
bool g_console_window_searched = false;

constexpr DWORD TITLE_CAPACITY = 260;

BOOL WINAPI on_console_control(DWORD event) {
    return console_ctrl_event(event) != 0 ? TRUE : FALSE;
}

void remove_ctrl_handler() {
    if (!g_ctrl_handler_installed)
        return;
    SetConsoleCtrlHandler(on_console_control, FALSE);
    g_ctrl_handler_installed = false;
}

// The console's own window: give the console a title nobody else has, look for the
// top-level window that shows it, and put the old title back. A failed title read leaves
// nothing cached, so the next query tries again.
void find_console_window() {
    char saved[TITLE_CAPACITY + 1] = {};
    SetLastError(ERROR_SUCCESS);
    if (GetConsoleTitleA(saved, TITLE_CAPACITY) == 0 && GetLastError() != ERROR_SUCCESS) {
        return;
    }
    char unique[64];
    std::snprintf(unique, sizeof unique, "_zn_console_title %f", timer_seconds());
    SetConsoleTitleA(unique);
    // The new title reaches the window a moment later: look a few times.
    HWND found = nullptr;
    for (int attempt = 0; attempt < 10 && found == nullptr; ++attempt) {
        found = FindWindowA(nullptr, unique);
        if (found == nullptr)
            Sleep(10);
    }
    SetConsoleTitleA(saved);
    // A console host that shows no such window may still say which one is its own.
    g_console_window = found != nullptr ? found : GetConsoleWindow();
    g_console_window_searched = true;
}

// The record's character. Wine's terminal console reports Escape, Enter, Tab and Backspace
// without theirs; a real console gives them, and so they are given back here.
std::uint8_t record_character(const KEY_EVENT_RECORD& key) {
    const auto character = static_cast<std::uint8_t>(key.uChar.AsciiChar);
    if (character != 0 || (key.dwControlKeyState & (KS_ALT | KS_CTRL)) != 0)
        return character;
    switch (key.wVirtualKeyCode) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE:
            return static_cast<std::uint8_t>(key.wVirtualKeyCode);
        default:
            return 0;
    }
}

bool async_down(std::uint8_t vk) {
    return vk != 0 && (GetAsyncKeyState(vk) & 0x8000) != 0;
}

}  // namespace

void console_poll() {
    if (!g_ctrl_handler_installed) {
        g_ctrl_handler_installed = true;
        std::atexit(remove_ctrl_handler);
        SetConsoleCtrlHandler(on_console_control, TRUE);
    }
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        return;
    INPUT_RECORD record;
    DWORD count = 0;
    // A failed peek (input redirected, no console) counts as nothing pending.
    while (PeekConsoleInputA(input, &record, 1, &count) && count == 1) {
        if (!ReadConsoleInputA(input, &record, 1, &count) || count != 1)
            break;
        if (record.EventType != KEY_EVENT)
            continue;  // mouse, size, focus, menu
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (key.bKeyDown && key.wRepeatCount != 0) {
            const std::uint16_t scancode =
                key.wVirtualScanCode != 0
                    ? key.wVirtualScanCode
                    : static_cast<std::uint16_t>(vk_to_scancode(key.wVirtualKeyCode));
            console_note_press(scancode, key.dwControlKeyState);
        }
        console_key_record(ConsoleKeyRecord{
            .key_down = key.bKeyDown != 0,
            .repeat_count = key.wRepeatCount,
            .character = record_character(key),
            .scancode = key.wVirtualScanCode,
            .vk = key.wVirtualKeyCode,
            .state = key.dwControlKeyState,
        });
    }
}

bool console_platform_key_down(std::int32_t scancode) {
    // A press that just arrived as an input record counts even where the asynchronous key
    // state says nothing: a pseudo-console or Wine's terminal console has no window of its
    // own, and its records may bring the release together with the press.
    console_poll();
    if (console_recently_pressed(scancode))
        return true;
    if (!g_console_window_searched)
        find_console_window();
    // Keys held while another window has the focus are not the console's.
    if (g_console_window != GetForegroundWindow())
        return false;
    for (auto entry = scancode_vk_table(); (*entry)[0] != 0; ++entry) {
        if ((*entry)[0] == scancode)
            return async_down((*entry)[1]) || async_down((*entry)[2]);
    }
    return false;
}

}  // namespace zn
