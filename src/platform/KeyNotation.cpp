// Portable.
#include "platform/KeyNotation.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/Errors.h"

namespace trevalo {

namespace {

// Turns key notation text into a list of strokes, and converts between UTF-8 and code points for
// that work. parseKeys decodes the whole text first, so it walks code points rather than bytes,
// then gathers modifiers until a key arrives and emits that key with them. A name in braces goes
// back through encodeUtf8 and is looked up in the table below. Decoding never fails, since bad
// bytes become U+FFFD; bad notation throws.
constexpr std::array<std::string_view, 45> NOMES = {
    "TAB",    "ENTER",  "ESC",    "ESCAPE", "SPACE",  "BACKSPACE", "BS",     "DELETE", "DEL",
    "INSERT", "INS",    "HOME",   "END",    "PGUP",   "PGDN",      "UP",     "DOWN",   "LEFT",
    "RIGHT",  "F1",     "F2",     "F3",     "F4",     "F5",        "F6",     "F7",     "F8",
    "F9",     "F10",    "F11",    "F12",    "LWIN",   "RWIN",      "APPSKEY", "PRINTSCREEN", "PAUSE",
    "CAPSLOCK", "NUMLOCK", "SCROLLLOCK", "SHIFTDOWN", "SHIFTUP", "CTRLDOWN", "CTRLUP", "ALTDOWN", "ALTUP"};

// Changes ASCII letters only, by explicit range and without the locale, so the bytes of a
// multi-byte UTF-8 character pass through intact.
std::string maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

}  // namespace

// The match is exact, so the caller must pass capitals: "tab" is not found. The table's declared
// size must equal its number of names, as a spare slot would be an empty view and make the empty
// name known.
bool isKnownKeyName(std::string_view upperName) {
    return std::find(NOMES.begin(), NOMES.end(), upperName) != NOMES.end();
}

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the number of continuation bytes; -1 marks a stray
        // continuation byte or an impossible lead.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // A sequence cut off by the end of the text is refused here, before the loop below indexes
        // past it. The added 1 keeps a final ASCII byte from being refused.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte; each continuation byte then adds six. For C3
        // A3, 3 shifted by six plus 0x23 gives 0xE3, "ã".
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 0x2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The shortest form of a Unicode scalar value only: an overlong form, a surrogate or a
        // value above U+10FFFF is no character.
        constexpr char32_t menor[] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < menor[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out += U'\uFFFD';
            // Only one byte is skipped, so a valid character right after a broken lead survives:
            // C3 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Expects Unicode scalar values, which is what decodeUtf8 yields; surrogates and values above
// U+10FFFF are not checked here.
std::string encodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string emMaiusculas(const std::string& texto) {
    std::u32string r;
    for (char32_t c : decodeUtf8(texto)) {
        // In Latin-1 the small accented letters lie 0x20 above their capitals: "ã" 0xE3 becomes
        // 0xC3. 0xF7 is the division sign, and 0xFF has its capital outside the block, hence its
        // own branch.
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            r += c - 0x20;
        else if (c == 0xFF)
            r += char32_t{0x178};
        else if (c == 0xDF)
            r += U"SS";
        else
            r += c;
    }
    return encodeUtf8(r);
}

std::vector<KeyStroke> parseKeys(std::string_view keys, platform::Keys mode) {
    const std::u32string texto = decodeUtf8(keys);
    std::vector<KeyStroke> saida;
    if (mode == platform::Keys::Literal) {
        // In literal mode "+", "{" and the other signs are plain characters, and no stroke carries
        // a modifier.
        for (char32_t c : texto) saida.push_back({.kind = KeyStroke::Kind::Character, .character = c});
        return saida;
    }

    KeyStroke mod;  // modifiers waiting for their key
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const char32_t c = texto[i];
        // Modifiers add up until a key takes them: "^+a" gives one stroke with both control and
        // shift.
        if (c == U'+') { mod.shift = true; continue; }
        if (c == U'^') { mod.control = true; continue; }
        if (c == U'!') { mod.alt = true; continue; }
        if (c == U'#') { mod.win = true; continue; }

        KeyStroke k = mod;
        int repeticoes = 1;
        if (c == U'{') {
            // "{}}" and "{{}" name the braces themselves.
            std::size_t fim = texto.find(U'}', i + 2);
            if (i + 2 < texto.size() && texto[i + 1] == U'}' && texto[i + 2] == U'}') fim = i + 2;
            if (fim == std::u32string::npos || fim == i + 1)
                throw AutomationError("Notação de teclas inválida: '" + std::string(keys) + "'");
            const std::string dentro = encodeUtf8(texto.substr(i + 1, fim - i - 1));
            std::string nome = dentro;
            // A space in first place is not a separator, so "{ }" names the space character
            // itself.
            if (const auto espaco = dentro.find(' '); espaco != std::string::npos && espaco > 0) {
                nome = dentro.substr(0, espaco);
                const std::string n = dentro.substr(espaco + 1);
                const auto r = std::from_chars(n.data(), n.data() + n.size(), repeticoes);
                // The whole remainder must be a number: "{TAB 3x}", "{TAB }" and a count too large
                // for int all end here. Zero is accepted and yields no stroke.
                if (r.ec != std::errc{} || r.ptr != n.data() + n.size() || repeticoes < 0)
                    throw AutomationError("Notação de teclas inválida: '" + std::string(keys) + "'");
                if (repeticoes > MAXIMO_DE_REPETICOES)
                    throw AutomationError("Repetições demais na notação (no máximo " +
                                          std::to_string(MAXIMO_DE_REPETICOES) + "): {" + dentro + "}");
            }
            const std::u32string nomeCp = decodeUtf8(nome);
            // Counted in code points, not bytes, so "{ã}" is a character although it takes two
            // bytes. Its letter case is kept, unlike that of a named key.
            if (nomeCp.size() == 1) {
                k.kind = KeyStroke::Kind::Character;
                k.character = nomeCp[0];
            } else {
                const std::string upper = maiusculas(nome);
                if (!isKnownKeyName(upper)) throw AutomationError("Tecla desconhecida na notação: {" + nome + "}");
                k.kind = KeyStroke::Kind::Named;
                k.name = upper;
            }
            // Leaves the index on the closing brace; the loop's own increment steps past it.
            i = fim;
        } else {
            k.kind = KeyStroke::Kind::Character;
            k.character = c;
        }
        for (int r = 0; r < repeticoes; ++r) saida.push_back(k);
        // Modifiers serve one key, with all its repeats: in "+{TAB 2}a" both tabs carry shift and
        // the "a" does not.
        mod = KeyStroke{};
    }
    return saida;
}

}  // namespace trevalo
