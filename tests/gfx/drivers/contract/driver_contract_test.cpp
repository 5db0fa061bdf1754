// The driver contract, checked for every driver of the platform's list and the recording
// test driver: open/close cycles leave nothing behind, exit after a refused init, the dirty
// span presented, repeated lines, palette changes shown.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gfx/drivers/contract/driver_probe.h"
#include "test_support/display_pixel.h"
#include "test_support/recording_driver.h"
#include "zn/zngfx.h"

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#endif

namespace zn::test {

namespace {

// A function-local static so that probes registered from other files' static initialisers find the
// list constructed, whatever order the files are initialised in.
std::vector<DriverProbe>& probes() {
    static std::vector<DriverProbe> list;
    return list;
}

bool always() {
    return true;
}

// The recording driver has no display: it takes part in the checks that need none.
const bool g_recording = register_driver_probe({&recording_alpha, always, nullptr, nullptr});

}  // namespace

// Appends without checking for duplicates; when one driver is registered twice, find_driver_probe
// returns the earlier entry.
bool register_driver_probe(const DriverProbe& probe) {
    probes().push_back(probe);
    return true;
}

// Matches by pointer identity against the driver record, not by name; nullptr means no probe,
// which SetUp turns into a skip.
const DriverProbe* find_driver_probe(const DisplayDriver* driver) {
    for (const DriverProbe& p : probes()) {
        if (p.driver == driver)
            return &p;
    }
    return nullptr;
}

// Counts the threads of this process; the contract tests compare this count before and after opens
// to find threads a driver left running.
std::int32_t process_thread_count() {
#if defined(_WIN32)
    // The toolhelp snapshot lists every thread on the system, so the loop keeps only those owned
    // by this process.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    std::int32_t n = 0;
    if (Thread32First(snapshot, &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++n;
        } while (Thread32Next(snapshot, &entry));
    }
    CloseHandle(snapshot);
    return n;
#else
    // Each thread of this process is one entry of /proc/self/task; if the directory cannot be
    // opened the count is 0.
    std::int32_t n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* e = readdir(dir)) {
            // Skips the "." and ".." entries.
            if (e->d_name[0] != '.')
                ++n;
        }
        closedir(dir);
    }
    return n;
#endif
}

namespace {

// The drivers under test by name: the platform's list, then the recording driver.
std::vector<std::string> driver_names() {
    std::vector<std::string> names;
    // driver_list() ends with a null pointer.
    for (const DisplayDriver* const* d = driver_list(); *d != nullptr; ++d) {
        names.emplace_back((*d)->name);
    }
    // The recording driver comes last; each name becomes a test name suffix, so gtest needs the
    // names unique and made of letters, digits and underscores.
    names.emplace_back(recording_alpha.name);
    return names;
}

const DisplayDriver* driver_named(const std::string& name) {
    // Checked first, so the recording driver wins over a platform driver that happens to share its
    // name.
    if (name == recording_alpha.name)
        return &recording_alpha;
    for (const DisplayDriver* const* d = driver_list(); *d != nullptr; ++d) {
        if (name == (*d)->name)
            return *d;
    }
    return nullptr;
}

// Polls every 5 ms; the condition is tried at least once, and false comes back only after a failed
// try past the deadline (3000 ms by default).
template <typename Condition>
bool wait_for(Condition condition, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class DriverContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp at once, and gtest then runs no test body.
        driver_ = driver_named(GetParam());
        ASSERT_NE(driver_, nullptr);
        probe_ = find_driver_probe(driver_);
        if (probe_ == nullptr || !probe_->prepare())
            GTEST_SKIP() << "no display for " << GetParam();
        // The recording driver is searched through the test list, the platform's by name.
        if (driver_ == &recording_alpha)
            guard_ = std::make_unique<DriverListGuard>(std::vector<const DisplayDriver*>{driver_});
        // Later opens use the driver chosen by this name.
        screen_set_driver_name(driver_->name);
    }

    void TearDown() override {
        // Shutting the screen down first keeps the driver name and the test list in place while
        // the driver closes.
        screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
        screen_set_driver_name(nullptr);
        guard_.reset();
    }

    bool open(std::int32_t mode_number) {
        // Only succeeds when the open worked and the mode really runs this fixture's driver, so
        // quietly falling back to another driver fails the check.
        if (screen_open_numbered(mode_number, 0, 1, 0, 0) != 0)
            return false;
        return screen_mode()->driver == driver_;
    }

    // Every line presented: the driver's pass clears DirtyLines after showing them.
    static bool presented() {
        return wait_for([] {
            // The lock is held only for one scan, so the driver's pass can run and clear lines
            // between polls.
            screen_lock();
            const ScreenMode* mode = screen_mode();
            bool clean = true;
            for (std::int32_t y = 0; y < mode->height; ++y)
                clean = clean && mode->dirty[y] == 0;
            screen_unlock(1, 0);  // no line marked
            return clean;
        });
    }

    // Waits until the window shows `rgb` at a display position.
    bool shows(std::int32_t x, std::int32_t y, std::uint32_t rgb) {
        // Keeps the last value read for the failure message; ADD_FAILURE records the failure but
        // lets the test go on.
        std::uint32_t seen = 0;
        const bool ok = wait_for([&] { return probe_->read_rgb(x, y, &seen) && seen == rgb; });
        if (!ok)
            ADD_FAILURE() << "at " << x << "," << y << " the window shows 0x" << std::hex << seen
                          << ", not 0x" << rgb;
        return ok;
    }

    static std::uint32_t rgb_of_index(std::uint32_t index) {
        // Runs index through the 8-bit to 32-bit reference rule with the mode's current palette,
        // then masks off the top byte to match read_rgb's 0x00RRGGBB.
        return display_pixel(8, index, screen_mode()->palette, 32, false) & 0xFFFFFF;
    }

    static void put(std::int32_t x, std::int32_t y, std::uint8_t index) {
        screen_lock();
        ScreenMode* mode = screen_mode();
        // Writes one byte, so this assumes an 8-bit page; unlocking with first and last both y
        // marks just that line dirty.
        mode->visible_buffer[y * mode->pitch + x] = index;
        screen_unlock(y, y);
    }

    // With no read_rgb there is no way to look at the window, and the tests that compare pixels
    // skip.
    bool readable() const { return probe_->read_rgb != nullptr; }

    const DisplayDriver* driver_ = nullptr;
    const DriverProbe* probe_ = nullptr;
    std::unique_ptr<DriverListGuard> guard_;
};

TEST_P(DriverContract, OpenCloseCyclesLeaveNothingBehind) {
    ASSERT_TRUE(open(13));
    // The baseline is taken after one full open and close, so one-time loads are not counted as
    // leaks.
    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);  // the first open may load libraries
    const std::int32_t threads = process_thread_count();
    const std::int64_t resources = probe_->resources != nullptr ? probe_->resources() : 0;
    // Ten cycles alternate modes 13 and 18. Threads and resources may take up to wait_for's
    // deadline to return to their counts from before the loop.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(open(i % 2 == 0 ? 13 : 18)) << "cycle " << i;
        screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    }
    EXPECT_EQ(screen_mode(), nullptr);
    EXPECT_TRUE(wait_for([&] { return process_thread_count() == threads; }))
        << process_thread_count() << " threads, " << threads << " before";
    if (probe_->resources != nullptr) {
        EXPECT_TRUE(wait_for([&] { return probe_->resources() <= resources; }))
            << probe_->resources() << " resources, " << resources << " before";
    }
}

TEST_P(DriverContract, ExitAfterARefusedInitLeavesItReady) {
    // The baseline is taken before the refused init. The count is compared straight after the two
    // exits, without waiting.
    const std::int32_t threads = process_thread_count();
    // No driver of these lists serves an OpenGL mode; the recording one is told to refuse.
    refuse_init(driver_->name, true);
    EXPECT_NE(driver_->init("refused", 64, 48, 8, 0, SCREEN_OPENGL), 0);
    refuse_none();
    if (driver_->exit != nullptr)
        driver_->exit();
    if (driver_->exit != nullptr)
        driver_->exit();  // twice is harmless
    EXPECT_EQ(process_thread_count(), threads);
    // After the refusal and both exits, a normal open must still work.
    ASSERT_TRUE(open(13));
}

TEST_P(DriverContract, PresentsTheDirtySpan) {
    ASSERT_TRUE(open(13));  // 320 x 200 x 8
    if (!readable())
        GTEST_SKIP() << GetParam() << " has no display to read";
    // Waits for the first frame, so the writes below are shown by a later pass.
    ASSERT_TRUE(presented());
    // The two pixels sit near opposite corners of the 320 x 200 page, so the span between them
    // covers most lines.
    put(3, 10, 15);
    put(300, 190, 9);
    ASSERT_TRUE(presented());
    EXPECT_TRUE(shows(3, 10, rgb_of_index(15)));
    EXPECT_TRUE(shows(300, 190, rgb_of_index(9)));
    // The neighbour of (3,10) was never written, so it must still show index 0: the write may not
    // spread beyond its own pixel.
    EXPECT_TRUE(shows(4, 10, rgb_of_index(0)));
}

TEST_P(DriverContract, RepeatedLinesShowEachLineTwice) {
    ASSERT_TRUE(open(8));  // 640 x 200, each line shown twice
    if (!readable())
        GTEST_SKIP() << GetParam() << " has no display to read";
    ASSERT_EQ(screen_mode()->line_repeat, 2);
    ASSERT_TRUE(presented());
    put(5, 50, 12);
    ASSERT_TRUE(presented());
    EXPECT_TRUE(shows(5, 100, rgb_of_index(12)));
    EXPECT_TRUE(shows(5, 101, rgb_of_index(12)));
    EXPECT_TRUE(shows(5, 99, rgb_of_index(0)));
    EXPECT_TRUE(shows(5, 102, rgb_of_index(0)));
}

TEST_P(DriverContract, PaletteChangesAreShown) {
    ASSERT_TRUE(open(13));
    if (!readable())
        GTEST_SKIP() << GetParam() << " has no display to read";
    put(20, 20, 7);
    ASSERT_TRUE(presented());
    const std::uint32_t before = rgb_of_index(7);
    EXPECT_TRUE(shows(20, 20, before));
    // No line is marked after this change, so the window can only show the new colour if the
    // palette change alone reaches it.
    palette_set(7, 0x1080F0, -1, -1);  // 0x00BBGGRR
    const std::uint32_t after = rgb_of_index(7);
    EXPECT_NE(after, before);
    EXPECT_TRUE(shows(20, 20, after));
}

// The names come from driver_names() when the suite is instantiated, and each name is used
// unchanged as the test suffix.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverContract, ::testing::ValuesIn(driver_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace zn::test
