// Runtime frame: counted start-up, the error recorder, context slots, the console text
// view and the public operations falling back to their console versions.
#include <gtest/gtest.h>

#include "gfx/core/mode_set.h"
#include "runtime/console.h"
#include "runtime/runtime.h"
#include "zn/zngfx.h"

namespace zn {
namespace {

TEST(Runtime, StartUpAndShutdownAreCounted) {
    const std::int32_t base = runtime_start_count();
    runtime_init();
    runtime_init();
    EXPECT_EQ(runtime_start_count(), base + 2);
    runtime_exit();
    EXPECT_EQ(runtime_start_count(), base + 1);  // still running
    runtime_exit();
    EXPECT_EQ(runtime_start_count(), base);
    runtime_exit();  // one too many is harmless
    EXPECT_GE(runtime_start_count(), 0);
}

TEST(Runtime, ArgumentsAreKept) {
    char name[] = "prog";
    char* argv[] = {name, nullptr};
    runtime_set_args(1, argv);
    EXPECT_EQ(runtime_context().argc, 1);
    EXPECT_EQ(runtime_context().argv, argv);
}

TEST(Runtime, ErrorSetReturnsItsCodeAndTheLastOneStays) {
    for (std::int32_t code : {0, 1, 3, 4, -7, 0x7FFFFFFF}) {
        EXPECT_EQ(error_set(code), code);
        EXPECT_EQ(error_get(), code);
    }
    error_set(1);
    error_set(0);
    EXPECT_EQ(error_get(), 0);
}

TEST(Runtime, ContextSlotsAreAllocatedOnceAndZeroed) {
    auto* block = static_cast<unsigned char*>(context_slot(2, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0);
    block[0] = 9;
    EXPECT_EQ(context_slot(2, 64), block);   // the same block every time
    EXPECT_EQ(context_slot(5, 8), nullptr);  // no such slot
    EXPECT_EQ(context_slot(-1, 8), nullptr);
}

TEST(Runtime, TemporaryStringsCopyTheirBytes) {
    String* s = string_temp("ab\0c", 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 4);
    EXPECT_EQ(s->temporary, 1);
    EXPECT_EQ(std::string(s->data, 4), std::string("ab\0c", 4));
    string_release(s);
    string_release(&runtime_context().empty_string);  // not temporary: left alone
    EXPECT_EQ(runtime_context().empty_string.length, 0);
}

TEST(Runtime, TextViewSetterChecksAndStores) {
    ASSERT_EQ(screen_open_sized(640, 480, 8, 1, SCREEN_HEADLESS, 0), 0);  // 60 text rows
    EXPECT_EQ(set_text_view(3, 5, 1), 3 + 5 * 65536);
    EXPECT_EQ(text_view_top(), 2);
    EXPECT_EQ(text_view_bottom(), 4);
    EXPECT_EQ(screen_mode()->cursor_row, 2);  // homed to row 3, column 1
    EXPECT_EQ(screen_mode()->cursor_col, 0);
    EXPECT_EQ(set_text_view(5, 3, 0), 0);                 // reversed
    EXPECT_EQ(set_text_view(1, 61, 0), 0);                // past the last row
    EXPECT_EQ(text_view_top(), 2);                        // unchanged
    EXPECT_EQ(set_text_view(-1, -1, 0), 3 + 5 * 65536);   // reports without storing
    EXPECT_EQ(set_text_view(-1, 10, 0), 3 + 10 * 65536);  // keeps the top
    EXPECT_EQ(set_text_view(0, 0, 0), 1 + 60 * 65536);
    screen_close_at_exit();
}

TEST(Runtime, LocateRefusesPositionsOutsideTheViewAndGrid) {
    ASSERT_EQ(screen_open_sized(640, 480, 8, 1, SCREEN_HEADLESS, 0), 0);  // 80 × 60
    set_text_view(3, 5, 0);
    error_set(0);
    EXPECT_EQ(locate(4, 10, 0), ((3 << 8) | 9) + 0x101);
    EXPECT_EQ(text_column(), 10);
    for (auto [row, column] : {std::pair{2, 1}, {6, 1}, {4, 81}, {4, -1}}) {
        error_set(0);
        EXPECT_EQ(locate(row, column, 0), 1);
        EXPECT_EQ(error_get(), 1);
    }
    std::int32_t column = 0, row = 0;
    text_position(&column, &row);
    EXPECT_EQ(column, 10);
    EXPECT_EQ(row, 4);
    screen_close_at_exit();
}

}  // namespace
}  // namespace zn
