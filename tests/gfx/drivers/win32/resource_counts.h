// What a process holds of the platform's objects, counted so open/close cycles can show a
// leak: kernel handles, GDI and USER objects (threads: test support's process_thread_count).
#pragma once

#include <windows.h>

#include <cstdint>

namespace zn::test {

// GetProcessHandleCount and GetGuiResources report 0 under Wine, so objects are counted
// from what the platform hands out: valid kernel handles by probing, and GDI and USER
// objects by the table index a new object gets (freed slots are reused, leaked ones not).
inline std::int32_t kernel_handles() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0) {
        return static_cast<std::int32_t>(count);
    }
    std::int32_t n = 0;
    DWORD flags = 0;
    for (UINT_PTR h = 4; h < 0x10000; h += 4) {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(h), &flags))
            ++n;
    }
    return n;
}

inline std::int32_t gdi_objects() {
    if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); n != 0) {
        return static_cast<std::int32_t>(n);
    }
    LOGPALETTE one{0x300, 1, {{0, 0, 0, 0}}};
    HPALETTE probe = CreatePalette(&one);
    const auto index = static_cast<std::int32_t>(reinterpret_cast<UINT_PTR>(probe) & 0xFFFF);
    DeleteObject(probe);
    return index;
}

inline std::int32_t user_objects() {
    if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS); n != 0) {
        return static_cast<std::int32_t>(n);
    }
    HWND probe =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const auto index = static_cast<std::int32_t>(reinterpret_cast<UINT_PTR>(probe) & 0xFFFF);
    DestroyWindow(probe);
    return index;
}

}  // namespace zn::test
