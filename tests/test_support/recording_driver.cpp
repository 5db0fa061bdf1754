// The recording test driver and the guard that puts test drivers into the driver search.
#include "test_support/recording_driver.h"

#include <cstdlib>
#include <set>

#include "gfx/drivers/display_driver.h"
#include "gfx/core/mode_set.h"

namespace zn::test {

namespace {

// Names whose init reports failure; refuse_init edits the set, and refuse_none and the guard empty
// it.
std::set<std::string> g_refused;

// Gives each instantiation its own name, so one set of templates makes three drivers that log
// under distinct names.
template <int N>
struct Named;
template <>
struct Named<0> {
    static constexpr const char* name = "Alpha";
};
template <>
struct Named<1> {
    static constexpr const char* name = "Beta";
};
template <>
struct Named<2> {
    static constexpr const char* name = "Gamma";
};

template <int N>
std::int32_t init(const char* title, std::int32_t w, std::int32_t h, std::int32_t depth,
                  std::int32_t refresh, std::int32_t flags) {
    driver_log().inits.push_back({Named<N>::name, w, h, depth, refresh, flags});
    // A null title is recorded as an empty string.
    driver_log().last_title = title != nullptr ? title : "";
    // 1 reports a refused init, 0 success.
    return g_refused.count(Named<N>::name) ? 1 : 0;
}
template <int N>
void exit_() {
    driver_log().exits.push_back(Named<N>::name);
}
// Shared by all three drivers, so these counts and palette entries do not tell which driver made
// them.
void lock() {
    ++driver_log().locks;
}
void unlock() {
    ++driver_log().unlocks;
}
void set_palette(std::int32_t i, std::int32_t r, std::int32_t g, std::int32_t b) {
    driver_log().palette.push_back({i, r, g, b});
}
void set_title(const char* title) {
    driver_log().last_title = title;
}

template <int N>
constexpr DisplayDriver make() {
    return DisplayDriver{
        .name = Named<N>::name,
        .init = init<N>,
        .exit = exit_<N>,
        .lock = lock,
        .unlock = unlock,
        .set_palette = set_palette,
        .wait_vsync = nullptr,
        .get_mouse = nullptr,
        .set_mouse = nullptr,
        .set_window_title = set_title,
        .set_window_pos = nullptr,
        .fetch_modes = nullptr,
        .flip = nullptr,
        .poll_events = nullptr,
    };
}

}  // namespace

// Function-local static, so the log exists whenever a driver first calls in.
DriverLog& driver_log() {
    static DriverLog log;
    return log;
}

const DisplayDriver recording_alpha = make<0>();
const DisplayDriver recording_beta = make<1>();
const DisplayDriver recording_gamma = make<2>();

void refuse_init(const std::string& driver_name, bool refuse) {
    if (refuse) {
        g_refused.insert(driver_name);
    } else {
        g_refused.erase(driver_name);
    }
}

void refuse_none() {
    g_refused.clear();
}

void set_zavev(const char* value) {
#ifdef _WIN32
    // Here a null value is passed as an empty string; elsewhere the variable is removed.
    _putenv_s("ZAVEV", value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv("ZAVEV", value, 1);
    } else {
        unsetenv("ZAVEV");
    }
#endif
}

// Only list_.data() is handed over, so list_ must outlive the override; it ends with a null entry.
// The guard also clears ZAVEV, the chosen driver name, refusals and the log, so each test starts
// blank.
DriverListGuard::DriverListGuard(std::vector<const DisplayDriver*> drivers)
    : list_(std::move(drivers)) {
    list_.push_back(nullptr);
    driver_list_override(list_.data());
    set_zavev(nullptr);
    screen_set_driver_name(nullptr);
    refuse_none();
    driver_log().clear();
}

DriverListGuard::~DriverListGuard() {
    // Closes any open screen while the test list is still in force, then restores the default
    // search and clears refusals.
    screen_close_at_exit();
    driver_list_override(nullptr);
    refuse_none();
}

}  // namespace zn::test
