// Portable. The automation library's key notation: "{TAB}", "{TAB 3}", "+{END}", "!u",
// "{+}" for a literal plus; "+" shift, "^" control, "!" alt, "#" Windows apply to the next key.
// Both desktops (simulated and Windows) type what this parser yields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Desktop.h"

namespace trevalo {

struct KeyStroke {
    enum class Kind { Named, Character };
    Kind kind = Kind::Character;
    std::string name;      // upper case, for Named: "TAB", "ENTER", "DOWN", "HOME", "F4"...
    char32_t character{};  // for Character
    bool shift = false, control = false, alt = false, win = false;

    bool operator==(const KeyStroke&) const = default;
};

// Throws AutomationError for a malformed brace ("{TAB", "{}") or an unknown key name.
std::vector<KeyStroke> parseKeys(std::string_view keys, platform::Keys mode);

// The named keys the notation knows.
bool isKnownKeyName(std::string_view upperName);

// UTF-8 to code points; an invalid byte gives U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);

// In capitals, as the product shows a user name: ASCII and accented Latin letters ("joão" → "JOÃO",
// "ß" → "SS").
std::string emMaiusculas(const std::string& texto);

}  // namespace trevalo
