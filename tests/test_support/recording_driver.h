// A display driver for tests: records what the core asks of it (init arguments, lock and
// unlock counts, palette entries) and can be told to refuse init.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zn/zngfx.h"

namespace zn::test {

struct InitCall {
    std::string driver;
    std::int32_t width, height, depth, refresh, flags;
};

struct PaletteCall {
    std::int32_t index, red, green, blue;
};

// Shared log of every recording driver.
struct DriverLog {
    std::vector<InitCall> inits;
    std::vector<std::string> exits;
    std::vector<PaletteCall> palette;
    std::int32_t locks = 0;
    std::int32_t unlocks = 0;
    std::string last_title;
    void clear() { *this = DriverLog{}; }
};
DriverLog& driver_log();

// Three drivers named "Alpha", "Beta", "Gamma"; each accepts init unless refused.
extern const DisplayDriver recording_alpha;
extern const DisplayDriver recording_beta;
extern const DisplayDriver recording_gamma;
void refuse_init(const std::string& driver_name, bool refuse);
void refuse_none();

// Puts the list into the driver search for the lifetime of the guard and clears ZAVEV
// and the driver-name setting; restores the platform list afterwards.
class DriverListGuard {
public:
    explicit DriverListGuard(std::vector<const DisplayDriver*> drivers);
    ~DriverListGuard();
    DriverListGuard(const DriverListGuard&) = delete;
    DriverListGuard& operator=(const DriverListGuard&) = delete;

private:
    std::vector<const DisplayDriver*> list_;
};

// Sets or clears ZAVEV portably.
void set_zavev(const char* value);

}  // namespace zn::test
