// What the driver contract suite needs of a driver beyond its record: the platform made ready
// for it, and a way to look at what its window shows. Each platform's test files register a
// probe for each driver of its list; a driver without one still runs the checks that need
// no display.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/drivers/display_driver.h"

namespace zn::test {

struct DriverProbe {
    const DisplayDriver* driver;
    // Makes the platform ready (a private X server, the environment); false when the driver
    // cannot run here, which skips its tests.
    bool (*prepare)();
    // The colour the window shows at a display position of the picture (0x00RRGGBB); false
    // when it cannot be read.
    bool (*read_rgb)(std::int32_t x, std::int32_t y, std::uint32_t* rgb);
    // What an open could leave behind besides threads (windows, server resources, handles).
    std::int64_t (*resources)();
};

// Registers a probe at static initialisation; returns true so it can initialise a constant.
bool register_driver_probe(const DriverProbe& probe);
const DriverProbe* find_driver_probe(const DisplayDriver* driver);

// Threads of this process.
std::int32_t process_thread_count();

}  // namespace zn::test
