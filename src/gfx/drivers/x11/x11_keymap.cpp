// X keycodes to PC scancodes (by XKB key name, so any keycode set works), keysyms to the
// Windows virtual keys the key translation expects, and typed characters to code page 437.
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <cstring>

#include "gfx/drivers/x11/x11_window.h"
#include "input/key_queue.h"
#include "input/cp437.h"
#include "input/translate_key.h"

namespace zn::x11 {

namespace {

// One row of NAMED_KEYS: a four-character XKB key name, its set-1 scancode, and whether the key
// sends the 0xE0 prefix. The prefix becomes the extended flag that key_event_state turns into
// KS_ENHANCED.
struct NamedKey {
    const char* name;  // XKB key name
    std::uint8_t scancode;
    bool extended;
};

// Physical key positions (XKB names) to PC set-1 scancodes.
constexpr NamedKey NAMED_KEYS[] = {
    {"ESC", 0x01, false},  {"AE01", 0x02, false}, {"AE02", 0x03, false}, {"AE03", 0x04, false},
    {"AE04", 0x05, false}, {"AE05", 0x06, false}, {"AE06", 0x07, false}, {"AE07", 0x08, false},
    {"AE08", 0x09, false}, {"AE09", 0x0A, false}, {"AE10", 0x0B, false}, {"AE11", 0x0C, false},
    {"AE12", 0x0D, false}, {"BKSP", 0x0E, false}, {"TAB", 0x0F, false},  {"AD01", 0x10, false},
    {"AD02", 0x11, false}, {"AD03", 0x12, false}, {"AD04", 0x13, false}, {"AD05", 0x14, false},
    {"AD06", 0x15, false}, {"AD07", 0x16, false}, {"AD08", 0x17, false}, {"AD09", 0x18, false},
    {"AD10", 0x19, false}, {"AD11", 0x1A, false}, {"AD12", 0x1B, false}, {"RTRN", 0x1C, false},
    {"LCTL", 0x1D, false}, {"AC01", 0x1E, false}, {"AC02", 0x1F, false}, {"AC03", 0x20, false},
    {"AC04", 0x21, false}, {"AC05", 0x22, false}, {"AC06", 0x23, false}, {"AC07", 0x24, false},
    {"AC08", 0x25, false}, {"AC09", 0x26, false}, {"AC10", 0x27, false}, {"AC11", 0x28, false},
    {"TLDE", 0x29, false}, {"LFSH", 0x2A, false}, {"BKSL", 0x2B, false}, {"AC12", 0x2B, false},
    {"AB01", 0x2C, false}, {"AB02", 0x2D, false}, {"AB03", 0x2E, false}, {"AB04", 0x2F, false},
    {"AB05", 0x30, false}, {"AB06", 0x31, false}, {"AB07", 0x32, false}, {"AB08", 0x33, false},
    {"AB09", 0x34, false}, {"AB10", 0x35, false}, {"RTSH", 0x36, false}, {"KPMU", 0x37, false},
    {"LALT", 0x38, false}, {"SPCE", 0x39, false}, {"CAPS", 0x3A, false}, {"FK01", 0x3B, false},
    {"FK02", 0x3C, false}, {"FK03", 0x3D, false}, {"FK04", 0x3E, false}, {"FK05", 0x3F, false},
    {"FK06", 0x40, false}, {"FK07", 0x41, false}, {"FK08", 0x42, false}, {"FK09", 0x43, false},
    {"FK10", 0x44, false}, {"NMLK", 0x45, true},  {"SCLK", 0x46, false}, {"KP7", 0x47, false},
    {"KP8", 0x48, false},  {"KP9", 0x49, false},  {"KPSU", 0x4A, false}, {"KP4", 0x4B, false},
    {"KP5", 0x4C, false},  {"KP6", 0x4D, false},  {"KPAD", 0x4E, false}, {"KP1", 0x4F, false},
    {"KP2", 0x50, false},  {"KP3", 0x51, false},  {"KP0", 0x52, false},  {"KPDL", 0x53, false},
    {"LSGT", 0x56, false}, {"FK11", 0x57, false}, {"FK12", 0x58, false}, {"KPEN", 0x1C, true},
    {"RCTL", 0x1D, true},  {"KPDV", 0x35, true},  {"PRSC", 0x37, true},  {"RALT", 0x38, true},
    {"HOME", 0x47, true},  {"UP", 0x48, true},    {"PGUP", 0x49, true},  {"LEFT", 0x4B, true},
    {"RGHT", 0x4D, true},  {"END", 0x4F, true},   {"DOWN", 0x50, true},  {"PGDN", 0x51, true},
    {"INS", 0x52, true},   {"DELE", 0x53, true},  {"PAUS", 0x45, false}, {"LWIN", 0x5B, true},
    {"RWIN", 0x5C, true},  {"COMP", 0x5D, true},  {"MENU", 0x5D, true},  {"LMTA", 0x5B, true},
    {"RMTA", 0x5C, true},
};

// Without XKB key names: the evdev keycode set (keycode = Linux key code + 8), whose codes
// 1-88 are the PC scancodes themselves.
struct EvdevKey {
    // A Linux key code, not an X keycode; scancodes_from_evdev adds 8 when it indexes the map.
    std::uint8_t code;
    std::uint8_t scancode;
};
// Keys whose scancode differs from their Linux code, all of them marked extended. For example,
// Linux 103 lands on keycode 111 with scancode 0x48 extended.
constexpr EvdevKey EVDEV_EXTENDED[] = {
    {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {99, 0x37},  {100, 0x38}, {102, 0x47},
    {103, 0x48}, {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50},
    {109, 0x51}, {110, 0x52}, {111, 0x53}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
};
// Pause gets scancode 0x45 without the extended flag, so it differs from Num Lock only by that
// flag.
constexpr std::uint8_t EVDEV_PAUSE = 119;

// Keysyms that name a virtual key directly (besides letters, digits, F-keys, keypad digits).
struct KeysymVk {
    KeySym keysym;
    std::uint8_t vk;
};
// Searched in order and the first match wins. Several keysyms share one virtual key: both Shift
// keysyms give 0x10, and Alt, Meta, ISO_Level3_Shift and Mode_switch all give 0x12.
constexpr KeysymVk KEYSYM_VKS[] = {
    {XK_BackSpace, 0x08},    {XK_Tab, 0x09},
    {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},     {XK_Shift_L, 0x10},
    {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},    {XK_Alt_L, 0x12},
    {XK_Alt_R, 0x12},        {XK_Meta_L, 0x12},
    {XK_Meta_R, 0x12},       {XK_ISO_Level3_Shift, 0x12},
    {XK_Mode_switch, 0x12},  {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},    {XK_Escape, 0x1B},
    {XK_space, 0x20},        {XK_KP_Space, 0x20},
    {XK_Prior, 0x21},        {XK_Next, 0x22},
    {XK_End, 0x23},          {XK_Home, 0x24},
    {XK_Left, 0x25},         {XK_Up, 0x26},
    {XK_Right, 0x27},        {XK_Down, 0x28},
    {XK_Print, 0x2C},        {XK_Insert, 0x2D},
    {XK_Delete, 0x2E},       {XK_Begin, 0x0C},
    {XK_Super_L, 0x5B},      {XK_Super_R, 0x5C},
    {XK_Menu, 0x5D},         {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},       {XK_KP_Separator, 0x6C},
    {XK_KP_Subtract, 0x6D},  {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},    {XK_KP_Prior, 0x21},
    {XK_KP_Next, 0x22},      {XK_KP_End, 0x23},
    {XK_KP_Home, 0x24},      {XK_KP_Left, 0x25},
    {XK_KP_Up, 0x26},        {XK_KP_Right, 0x27},
    {XK_KP_Down, 0x28},      {XK_KP_Insert, 0x2D},
    {XK_KP_Delete, 0x2E},    {XK_KP_Begin, 0x0C},
    {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},
    {XK_semicolon, 0xBA},    {XK_equal, 0xBB},
    {XK_comma, 0xBC},        {XK_minus, 0xBD},
    {XK_period, 0xBE},       {XK_slash, 0xBF},
    {XK_grave, 0xC0},        {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},   {XK_less, 0xE2},
};

// Ranges are checked first, then the table. Lowercase and uppercase letters give the uppercase
// code, so XK_q gives 'A' + 16 = 0x51, the same as XK_Q. F5 gives 0x70 + 4 = 0x74, and XK_KP_3
// gives 0x63. Any keysym it cannot name, NoSymbol included, gives 0.
std::uint8_t vk_from_keysym(KeySym ks) {
    if (ks >= XK_a && ks <= XK_z)
        return static_cast<std::uint8_t>('A' + (ks - XK_a));
    if (ks >= XK_A && ks <= XK_Z)
        return static_cast<std::uint8_t>(ks);
    if (ks >= XK_0 && ks <= XK_9)
        return static_cast<std::uint8_t>(ks);
    if (ks >= XK_F1 && ks <= XK_F24)
        return static_cast<std::uint8_t>(0x70 + (ks - XK_F1));
    if (ks >= XK_KP_0 && ks <= XK_KP_9)
        return static_cast<std::uint8_t>(0x60 + (ks - XK_KP_0));
    for (const KeysymVk& entry : KEYSYM_VKS) {
        if (entry.keysym == ks)
            return entry.vk;
    }
    return 0;
}

// The US layout's virtual key at a scancode: what a key gets when its keysym names none
// (letters of other alphabets, dead keys), so it still has a position.
std::uint8_t vk_from_position(std::uint8_t scancode, bool extended) {
    // Scancode 0x56 (LSGT) gives 0xE2 in every layout, the same value the XK_less entry gives.
    if (scancode == 0x56)
        return 0xE2;
    // Extended scancodes reuse keypad numbers (0x48 is both Up and keypad 8), so none of them is
    // resolved by position.
    if (extended)
        return 0;
    // scancode_vk_table is walked until a row whose first byte is 0. Each row holds a scancode and
    // then its virtual key, and the first row for a scancode wins.
    for (const auto* entry = scancode_vk_table(); (*entry)[0] != 0; ++entry) {
        if ((*entry)[0] == scancode)
            return (*entry)[1];
    }
    return 0;
}

bool is_keypad_keysym(KeySym ks) {
    // The whole keypad keysym block from XK_KP_Space to XK_KP_9 counts: KP_Home, KP_Enter, KP_Add
    // and the keypad digits.
    return ks >= XK_KP_Space && ks <= XK_KP_9;
}

void set_bit(std::uint8_t* bits, std::uint32_t index) {
    // Keycode-indexed bitset: byte index >> 3, bit index & 7. Keycode 10 sets bit 2 of byte 1.
    bits[index >> 3] = static_cast<std::uint8_t>(bits[index >> 3] | (1u << (index & 7)));
}

// Scancodes from the server's key names; false when the server has no XKB names.
bool scancodes_from_names(Display* display, Keymap& map) {
    // Requesting no components only allocates the description; the key names are filled by the
    // XkbGetNames call below.
    XkbDescPtr desc = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (desc == nullptr)
        return false;
    bool found = false;
    if (XkbGetNames(display, XkbKeyNamesMask, desc) == Success && desc->names != nullptr &&
        desc->names->keys != nullptr) {
        // Keycodes stop below 256, the same byte range the event functions get by masking keycodes
        // with 0xFF.
        for (int kc = desc->min_key_code; kc <= desc->max_key_code && kc < 256; ++kc) {
            // An XKB key name fills four bytes with no terminator when all four are used. Copying
            // it into a zeroed buffer one byte longer lets strcmp stop.
            char name[XkbKeyNameLength + 1] = {};
            std::memcpy(name, desc->names->keys[kc].name, XkbKeyNameLength);
            // A name missing from NAMED_KEYS leaves its keycode's scancode at 0, which
            // keymap_build treats as having no position.
            for (const NamedKey& key : NAMED_KEYS) {
                if (std::strcmp(key.name, name) == 0) {
                    map.scancode[kc] = key.scancode;
                    map.extended[kc] = key.extended;
                    // A single matched keycode is enough to skip the evdev fallback.
                    found = true;
                    break;
                }
            }
        }
        // The names are freed before the keyboard description that holds them.
        XkbFreeNames(desc, XkbKeyNamesMask, True);
    }
    XkbFreeKeyboard(desc, 0, True);
    return found;
}

void scancodes_from_evdev(Keymap& map) {
    // Linux codes 1-88 equal their set-1 scancodes, and X adds 8 to each. Keycode 9 (Linux 1,
    // Escape) therefore gets scancode 0x01.
    for (int code = 1; code <= 88; ++code)
        map.scancode[code + 8] = static_cast<std::uint8_t>(code);
    // Linux 69 lands on keycode 77; it keeps scancode 0x45 from the loop above and only gains the
    // extended flag.
    map.extended[69 + 8] = true;  // Num Lock
    for (const EvdevKey& key : EVDEV_EXTENDED) {
        map.scancode[key.code + 8] = key.scancode;
        map.extended[key.code + 8] = true;
    }
    map.scancode[EVDEV_PAUSE + 8] = 0x45;
}

}  // namespace

void keymap_build(X11Window& d) {
    Keymap& map = d.keymap;
    // After zeroing, any keycode that neither source names has scancode 0, virtual key 0, no
    // keypad flag and no mask bits.
    std::memset(&map, 0, sizeof map);
    if (!scancodes_from_names(d.display, map))
        scancodes_from_evdev(map);

    int min_code = 0, max_code = 0;
    XDisplayKeycodes(d.display, &min_code, &max_code);
    for (int kc = min_code; kc <= max_code && kc < 256; ++kc) {
        const auto code = static_cast<KeyCode>(kc);
        // Group 0, level 0: the unshifted symbol of the first layout, so a key's virtual key
        // follows the layout's base character.
        const KeySym ks = XkbKeycodeToKeysym(d.display, code, 0, 0);
        std::uint8_t vk = vk_from_keysym(ks);
        // The position fallback applies only to a key that has a symbol the virtual-key table
        // cannot name, such as a letter of another alphabet. A key with no symbol or no scancode
        // stays at 0.
        if (vk == 0 && ks != NoSymbol && map.scancode[kc] != 0) {
            vk = vk_from_position(map.scancode[kc], map.extended[kc]);
        }
        map.vk[kc] = vk;
        // Levels 0 and 1 are both checked because a keypad key may have a movement keysym such as
        // KP_Home on one level and the digit KP_7 on the other. Either one routes the key through
        // the modifier-dependent lookup in key_event_vk.
        map.keypad[kc] =
            is_keypad_keysym(ks) || is_keypad_keysym(XkbKeycodeToKeysym(d.display, code, 0, 1));
        // These bitsets let key_event_state tell which side's modifier is held. Only the level-0
        // symbol is examined.
        if (ks == XK_Alt_R || ks == XK_Meta_R)
            set_bit(map.alt_right, static_cast<std::uint32_t>(kc));
        if (ks == XK_ISO_Level3_Shift || ks == XK_Mode_switch) {
            set_bit(map.alt_graph, static_cast<std::uint32_t>(kc));
        }
        if (ks == XK_Control_R)
            set_bit(map.ctrl_right, static_cast<std::uint32_t>(kc));
    }

    // A scancode is down while any key with one of its virtual keys is (as on Windows, where
    // both Shift keys are the one generic Shift and Home shares its flag with keypad 7).
    for (const auto* entry = scancode_vk_table(); (*entry)[0] != 0; ++entry) {
        // vk2 of 0 means the row carries only one virtual key.
        const std::uint8_t s = (*entry)[0], vk1 = (*entry)[1], vk2 = (*entry)[2];
        // Scancodes of 128 and above are skipped and get no mask.
        if (s >= 128)
            continue;
        for (int kc = min_code; kc <= max_code && kc < 256; ++kc) {
            const std::uint8_t vk = map.vk[kc];
            // The vk != 0 test keeps keycodes without a virtual key out of every row. If a row for
            // 0x2A lists 0x10, both Shift keycodes (each with virtual key 0x10) get their bits set
            // in down_mask[0x2A].
            if (vk != 0 && (vk == vk1 || (vk2 != 0 && vk == vk2))) {
                set_bit(map.down_mask[s], static_cast<std::uint32_t>(kc));
            }
        }
    }
}

// Returns the typed character in code page 437, or 0 when the key types nothing. XLookupString
// also writes the keysym through the pointer for the caller.
std::uint8_t key_event_character(XKeyEvent* event, KeySym* keysym) {
    char bytes[8] = {};
    const int n = XLookupString(event, bytes, sizeof bytes, keysym, nullptr);
    // Windows types nothing for the Delete keys; Xlib gives them DEL.
    if (*keysym == XK_Delete || *keysym == XK_KP_Delete)
        return 0;
    // A single byte from XLookupString is Latin-1, whose values equal Unicode code points, so it
    // goes straight to unicode_to_cp437. ASCII passes unchanged, and characters that code page 437
    // lacks become '?'.
    if (n == 1) {
        const auto latin1 = static_cast<std::uint8_t>(bytes[0]);
        if (latin1 < 0x80)
            return latin1;
        const std::uint8_t c = unicode_to_cp437(latin1);
        return c != 0 ? c : static_cast<std::uint8_t>('?');
    }
    // Multi-byte results are not translated and type nothing.
    if (n > 1)
        return 0;
    // Keysyms beyond Latin-1: Unicode keysyms and the euro sign.
    std::uint32_t code_point = 0;
    // A Unicode keysym is 0x01000000 plus the code point, so keysym 0x01002500 gives U+2500.
    if ((*keysym & 0xFF000000u) == 0x01000000u)
        code_point = static_cast<std::uint32_t>(*keysym & 0x00FFFFFFu);
    if (*keysym == XK_EuroSign)
        code_point = 0x20AC;
    if (code_point == 0)
        return 0;
    const std::uint8_t c = unicode_to_cp437(code_point);
    return c != 0 ? c : static_cast<std::uint8_t>('?');
}

// A non-keypad key returns the level-0 virtual key from keymap_build. A keypad key is looked up
// again with the event's modifier state.
std::uint8_t key_event_vk(X11Window& d, const XKeyEvent& event) {
    // Masking to a byte matches keymap_build, which fills only keycodes below 256.
    const unsigned kc = event.keycode & 0xFF;
    if (!d.keymap.keypad[kc])
        return d.keymap.vk[kc];
    // Keypad keys are digits or movement keys depending on Num Lock and Shift.
    KeySym ks = NoSymbol;
    unsigned int mods = 0;
    // With Num Lock on, keypad 7 yields XK_KP_7 and so 0x67. With it off, the same key yields
    // XK_KP_Home and so 0x24.
    if (!XkbLookupKeySym(d.display, static_cast<KeyCode>(kc), event.state, &mods, &ks)) {
        return d.keymap.vk[kc];
    }
    const std::uint8_t vk = vk_from_keysym(ks);
    // Falls back to the stored key when the looked-up keysym names no virtual key.
    return vk != 0 ? vk : d.keymap.vk[kc];
}

std::uint32_t key_event_state(const X11Window& d, const XKeyEvent& event) {
    const Keymap& map = d.keymap;
    bool right_alt = false, right_ctrl = false, alt_graph = false;
    // d.pressed and the three masks are 32-byte keycode bitsets (256 bits). If any right-side key
    // in a mask is held, that side is reported, even when the left key is held too.
    for (int i = 0; i < 32; ++i) {
        if (d.pressed[i] & map.alt_right[i])
            right_alt = true;
        if (d.pressed[i] & map.ctrl_right[i])
            right_ctrl = true;
        if (d.pressed[i] & map.alt_graph[i])
            alt_graph = true;
    }
    std::uint32_t state = 0;
    if (event.state & ShiftMask)
        state |= KS_SHIFT;
    if (event.state & ControlMask)
        state |= right_ctrl ? KS_RIGHT_CTRL : KS_LEFT_CTRL;
    if (event.state & Mod1Mask)
        state |= right_alt ? KS_RIGHT_ALT : KS_LEFT_ALT;
    // AltGr: Windows reports it as right Alt with a left Ctrl.
    if ((event.state & Mod5Mask) || alt_graph)
        state |= KS_RIGHT_ALT | KS_LEFT_CTRL;
    const unsigned kc = event.keycode & 0xFF;
    // Keys flagged extended when the keymap was built (arrows, right Ctrl, keypad Enter, Num Lock
    // and the like) add KS_ENHANCED.
    if (map.extended[kc])
        state |= KS_ENHANCED;
    return state;
}

}  // namespace zn::x11
