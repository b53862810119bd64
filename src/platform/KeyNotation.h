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

// The greatest repeat count of a brace ("{TAB 3}"): the scripts press a key a few times at most,
// and a count from a typo or a hostile file must not make billions of keys.
constexpr int MAXIMO_DE_REPETICOES = 1000;

// Throws AutomationError for a malformed brace ("{TAB", "{}"), an unknown key name or a repeat
// count above MAXIMO_DE_REPETICOES.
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
