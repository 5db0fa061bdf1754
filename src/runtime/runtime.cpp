// The runtime's global record: counted start-up and shutdown, context slots, the error
// recorder and the runtime string with its temporaries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/error_text.h"
#include "runtime/os.h"
#include "runtime/runtime.h"
#include "zn/zngfx.h"

namespace zn {

namespace {

// Seven words; the second holds the last error number.
struct ErrorRecord {
    std::int32_t reserved0;
    std::int32_t last_error;
    std::int32_t reserved[5];
};

RuntimeContext g_runtime{};
std::int32_t g_start_count = 0;
bool g_program_started = false;

// Used when a context block cannot be allocated: callers always get a usable block.
alignas(std::max_align_t) unsigned char g_fallback_blocks[CONTEXT_SLOT_COUNT][512];

char g_empty_byte = 0;

}  // namespace

RuntimeContext& runtime_context() {
    return g_runtime;
}

void runtime_init() {
    if (g_start_count++ != 0)
        return;
    // The context blocks live for the whole process, so a restart keeps them.
    void* slots[CONTEXT_SLOT_COUNT];
    std::memcpy(slots, g_runtime.context_slots, sizeof slots);
    std::memset(static_cast<void*>(&g_runtime), 0, sizeof g_runtime);
    std::memcpy(g_runtime.context_slots, slots, sizeof slots);
    g_runtime.empty_string = String{&g_empty_byte, 0, 0};
    os::fpu_setup();
}

void runtime_exit() {
    if (g_start_count <= 0)
        return;
    if (--g_start_count != 0)
        return;
    // The console text runtime keeps no open files of its own; flush what stdio holds.
    std::fflush(nullptr);
}

std::int32_t runtime_start_count() {
    return g_start_count;
}

void runtime_set_args(std::int32_t argc, char** argv) {
    g_runtime.argc = argc;
    g_runtime.argv = argv;
}

void runtime_start(std::int32_t argc, char** argv) {
    if (!g_program_started) {
        g_program_started = true;
        runtime_init();
        std::atexit(runtime_exit);
    }
    runtime_set_args(argc, argv);
}

void program_end(std::int32_t status) {
    std::exit(status);
}

void* context_slot(std::int32_t index, std::size_t size) {
    if (index < 0 || index >= CONTEXT_SLOT_COUNT)
        return nullptr;
    void*& slot = g_runtime.context_slots[index];
    if (slot == nullptr) {
        slot = std::calloc(1, size);
        if (slot == nullptr && size <= sizeof g_fallback_blocks[0]) {
            slot = g_fallback_blocks[index];
        }
    }
    return slot;
}

std::int32_t error_set(std::int32_t code) {
    auto* record = static_cast<ErrorRecord*>(context_slot(CONTEXT_SLOT_ERROR, sizeof(ErrorRecord)));
    if (record != nullptr)
        record->last_error = code;
    error_text_on_set(code);
    return code;
}

std::int32_t error_get() {
    auto* record = static_cast<ErrorRecord*>(context_slot(CONTEXT_SLOT_ERROR, sizeof(ErrorRecord)));
    return record != nullptr ? record->last_error : 0;
}

String* string_temp(const char* bytes, std::int32_t length) {
    if (length < 0)
        length = 0;
    auto* s =
        static_cast<String*>(std::malloc(sizeof(String) + static_cast<std::size_t>(length) + 1));
    if (s == nullptr)
        return &g_runtime.empty_string;
    s->data = reinterpret_cast<char*>(s + 1);
    if (length > 0)
        std::memcpy(s->data, bytes, static_cast<std::size_t>(length));
    s->data[length] = 0;
    s->length = length;
    s->temporary = 1;
    return s;
}

void string_release(String* s) {
    if (s != nullptr && s->temporary)
        std::free(s);
}

}  // namespace zn
