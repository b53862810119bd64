// No Windows header here, so that its unit test also runs off Windows. The keyboard events that
// type one keystroke of the key notation into a window, planned under that window's keyboard
// layout and the Caps Lock state:
// - a character of the layout that needs at most Shift goes by its key, so that the program
//   sees a real keystroke (accelerators such as Alt+U need it); Caps Lock, which inverts the
//   case of a letter key, is made up for by the Shift of that one key, so that a password
//   arrives as written and the lock is left as found;
// - a dead key of the layout (on ABNT2 '~ ^ ´ ` ¨', on US-International also ' and "), a character
//   that needs AltGr, and one the layout lacks go as Unicode input, which no layout changes:
//   "~a" must never become "ã";
// - named keys ({TAB}, {F4}...) by their virtual key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyNotation.h"

namespace trevalo::platform::win32 {

// Where a character is on a layout (VkKeyScanExW's answer), and whether that key is a dead key.
struct LayoutKey {
    std::uint8_t vk = 0;
    bool shift = false, control = false, alt = false;  // control and alt together: AltGr
    bool dead = false;
};

// The layout of the receiving window: a character's key, or nothing when the layout lacks it.
using LayoutTable = std::function<std::optional<LayoutKey>(char32_t)>;

struct KeyEvent {
    enum class Kind { VirtualKey, Unicode };
    Kind kind = Kind::VirtualKey;
    std::uint16_t code = 0;  // the virtual key, or the UTF-16 unit
    bool up = false;
    bool extended = false;  // keys of the extended block (arrows, navigation, right-hand keys)

    bool operator==(const KeyEvent&) const = default;
};

// Virtual keys this planner uses by number (the SDK's VK_* values).
inline constexpr std::uint16_t VK_SHIFT_ = 0x10, VK_CONTROL_ = 0x11, VK_MENU_ = 0x12, VK_LWIN_ = 0x5B,
                               VK_CAPITAL_ = 0x14, VK_RETURN_ = 0x0D;

// The events of one keystroke: its modifiers pressed, the key pressed and released, the
// modifiers released in reverse order; with `capsLock` on, a letter without modifiers goes as
// its character (Unicode), which the lock does not change. Throws AutomationError for a named key
// without a key.
std::vector<KeyEvent> planKeyEvents(const KeyStroke& keystroke, const LayoutTable& layout, bool capsLock);

// The characters that are dead keys on the layouts of Brazilian offices (ABNT2) or on
// US-International, whatever layout the window reports: they always go as Unicode.
bool isCommonDeadKeyCharacter(char32_t c);

}  // namespace trevalo::platform::win32
