// The X11 driver's life cycle: a hundred opens and closes leave no X resources, threads,
// shared-memory segments or heap behind, and an open window does not grow its resources.
#include "gfx/drivers/x11/x11_fixture.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#if ZNGFX_HAVE_XRES
#include <X11/extensions/XRes.h>
#endif
#if ZNGFX_HAVE_XTST
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace zn::test {

namespace {

std::size_t thread_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// System V shared-memory segments created by this process (other programs on the machine,
// Wine for one, make and free their own at any time).
std::size_t shm_segment_count() {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the header
    std::size_t n = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key = 0, id = 0, perms = 0, size = 0, creator = 0;
        if (fields >> key >> id >> perms >> size >> creator && creator == getpid())
            ++n;
    }
    return n;
}

std::size_t heap_in_use() {
    return mallinfo2().uordblks;
}

struct ServerCounts {
    int clients = 0;
    long resources = 0;  // of every kind, over every client
    unsigned root_children = 0;
    bool operator==(const ServerCounts&) const = default;
};

ServerCounts server_counts(Display* display) {
    ServerCounts counts;
    XSync(display, False);
    Window root = 0, parent = 0, *children = nullptr;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
               &counts.root_children);
    if (children != nullptr)
        XFree(children);
#if ZNGFX_HAVE_XRES
    XResClient* clients = nullptr;
    XResQueryClients(display, &counts.clients, &clients);
    for (int i = 0; i < counts.clients; ++i) {
        int types = 0;
        XResType* kinds = nullptr;
        XResQueryClientResources(display, clients[i].resource_base, &types, &kinds);
        for (int k = 0; k < types; ++k)
            counts.resources += static_cast<long>(kinds[k].count);
        if (kinds != nullptr)
            XFree(kinds);
    }
    if (clients != nullptr)
        XFree(clients);
#endif
    return counts;
}

// The resources of the client that owns `window`.
long client_resources(Display* display, Window window) {
    long total = 0;
#if ZNGFX_HAVE_XRES
    XSync(display, False);
    int count = 0;
    XResClient* clients = nullptr;
    XResQueryClients(display, &count, &clients);
    for (int i = 0; i < count; ++i) {
        if ((window & ~clients[i].resource_mask) != clients[i].resource_base)
            continue;
        int types = 0;
        XResType* kinds = nullptr;
        XResQueryClientResources(display, clients[i].resource_base, &types, &kinds);
        for (int k = 0; k < types; ++k)
            total += static_cast<long>(kinds[k].count);
        if (kinds != nullptr)
            XFree(kinds);
    }
    if (clients != nullptr)
        XFree(clients);
#else
    (void)display;
    (void)window;
#endif
    return total;
}

// One open of the kind a program makes: a frame drawn and shown, a palette change, the
// cursor hidden and confined, a new title; then closed.
bool one_cycle(std::int32_t depth) {
    if (screen_open_sized(96, 64, depth, 1, 0, 0) != 0)
        return false;
    palette_set(3, 40, 80, 120);
    screen_lock();
    std::memset(screen_mode()->visible_buffer, 3, 64);
    screen_unlock(-1, -1);
    gfx_set_mouse(10, 10, 0, 1);
    screen_set_title("cycle");
    const bool shown = wait_until([] { return screen_mode()->dirty[0] == 0; });
    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    return shown && x11::x11_window().display == nullptr;
}

}  // namespace

TEST_F(X11ModeTest, HundredOpensLeaveNothingBehind) {
    ASSERT_TRUE(open(24, 96, 64, 8));
    screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    // Warm-up: the first opens fill Xlib's and the runtime's caches for good.
    ASSERT_TRUE(one_cycle(8));
    ASSERT_TRUE(one_cycle(32));
    const std::size_t threads = thread_count();
    const std::size_t segments = shm_segment_count();
    const ServerCounts server = server_counts(display_);
    const std::size_t heap = heap_in_use();

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(one_cycle(i % 2 == 0 ? 8 : 32)) << "cycle " << i;

    EXPECT_EQ(thread_count(), threads);
    EXPECT_EQ(shm_segment_count(), segments);
    EXPECT_EQ(server_counts(display_), server);
    // Allocator bookkeeping may move by a few blocks; a leak per cycle would not fit here.
    EXPECT_LT(heap_in_use(), heap + 16 * 1024);
}

#if ZNGFX_HAVE_XTST && ZNGFX_HAVE_XRES
TEST_F(X11ModeTest, OpenWindowKeepsItsResources) {
    ASSERT_TRUE(open(24, 96, 64, 8));
    ASSERT_TRUE(settle());
    const long before = client_resources(display_, window());
    ASSERT_GT(before, 0);
    const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L);
    const KeyCode enter = XKeysymToKeycode(display_, XK_Return);
    for (int i = 0; i < 10; ++i) {
        XTestFakeKeyEvent(display_, alt, True, CurrentTime);
        XTestFakeKeyEvent(display_, enter, True, CurrentTime);
        XTestFakeKeyEvent(display_, enter, False, CurrentTime);
        XTestFakeKeyEvent(display_, alt, False, CurrentTime);
        XFlush(display_);
        const bool fullscreen = i % 2 == 0;
        ASSERT_TRUE(wait_until([&] {
            return ((x11::window_core().request.flags & SCREEN_FULLSCREEN) != 0) == fullscreen;
        }));
        gfx_set_mouse(5, 5, i % 2, i % 2);
        screen_set_title(fullscreen ? "full" : "window");
    }
    gfx_set_mouse(-1, 0, 1, 0);
    ASSERT_TRUE(wait_until([&] { return x11::x11_window().window_w == 96; }));
    EXPECT_EQ(client_resources(display_, window()), before);
}
#endif

// ---------------------------------------------------------------------------------------
// Hostile ends: the program holding the lock, a killed connection, a window destroyed by
// another client. None may hang, abort or leave the program without a way to end.
// ---------------------------------------------------------------------------------------

namespace {

// Ends the process with a message if `body` does not return within `ms`: a hang would
// otherwise only show as the whole test program's time-out.
template <typename Body>
void within(int ms, const char* what, Body body) {
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done.load()) {
            std::fprintf(stderr, "%s did not return within %d ms\n", what, ms);
            std::_Exit(3);
        }
    });
    body();
    done.store(true);
    watchdog.join();
}

// The close request arrives as the close code and the event, once.
void expect_close_request() {
    const std::vector<ScreenEvent> events = events_until(EV_CLOSE_REQUEST, 2000);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, EV_CLOSE_REQUEST);
    EXPECT_EQ(take_keys(), std::vector<std::int32_t>{KEY_CLOSE_WINDOW});
}

}  // namespace

TEST_F(X11ModeTest, ClosingOrSwitchingWhileTheProgramHoldsTheLockDoesNotHang) {
    ASSERT_TRUE(open(24, 64, 48, 8));
    ASSERT_TRUE(settle());
    within(5000, "a mode switch under screen_lock", [] {
        screen_lock();
        EXPECT_EQ(screen_open_sized(80, 60, 8, 1, 0, 0), 0);
    });
    EXPECT_EQ(screen_mode()->flags & SM_LOCKED, 0u);
    within(5000, "a close under screen_lock", [] {
        screen_lock();
        screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0);
    });
    EXPECT_EQ(screen_mode(), nullptr);
}

TEST_F(X11ModeTest, AKilledConnectionAsksTheProgramToCloseAndEndsCleanly) {
    ASSERT_TRUE(open(24, 64, 48, 8));
    ASSERT_TRUE(settle());
    XKillClient(display_, window());  // the server drops the driver's connection
    XSync(display_, False);
    expect_close_request();
    // Drawing, locking and the driver's program-side slots go on harmlessly.
    screen_lock();
    screen_clear(0);
    screen_unlock(-1, -1);
    screen_set_title("after the connection died");
    gfx_set_mouse(5, 5, 0, 1);
    within(5000, "closing after the connection died",
           [] { screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0); });
    // The next open gets a connection of its own.
    ASSERT_TRUE(open(24, 64, 48, 8));
    EXPECT_TRUE(settle());
}

TEST_F(X11ModeTest, AWindowDestroyedByAnotherClientIsACloseRequest) {
    ASSERT_TRUE(open(24, 64, 48, 8));
    ASSERT_TRUE(settle());
    XDestroyWindow(display_, window());
    XSync(display_, False);
    expect_close_request();
    screen_lock();
    screen_clear(0);
    screen_unlock(-1, -1);
    within(5000, "closing after the window was destroyed",
           [] { screen_open_numbered(0, 0, 0, SCREEN_SHUTDOWN, 0); });
    EXPECT_EQ(screen_mode(), nullptr);
}

}  // namespace zn::test
