/*
 * Runs key texts through parseKeys in its two modes and raw bytes through decodeUtf8, comparing
 * the results with hand-written ones. In Notation mode `+` and `!` modify the next key, and braces
 * name a key, escape a sign or repeat a key; in Literal mode the same signs are plain characters.
 * Malformed notation must end in AutomationError, and for repeat counts the wording of the message
 * is compared too. The table loops print the input on failure, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "platform/KeyNotation.h"

namespace trevalo::test {

namespace {
using platform::Keys;
// Fields not given keep their defaults. Shift comes before alt in the arguments, so Alt alone is
// written `false, true`, as for `!u`.
KeyStroke named(const char* n, bool shift = false, bool alt = false) {
    return {.kind = KeyStroke::Kind::Named, .name = n, .shift = shift, .alt = alt};
}
KeyStroke ch(char32_t c, bool shift = false, bool alt = false) {
    return {.kind = KeyStroke::Kind::Character, .character = c, .shift = shift, .alt = alt};
}
}  // namespace

TEST(KeyNotation, ReadsTheNotationTheScriptsUse) {
    struct Caso {
        const char* keys;
        std::vector<KeyStroke> esperado;
    };
    // A modifier covers one key: in `+{TAB}{RIGHT}` only TAB carries shift. A count is unrolled,
    // so `{DOWN 2}` is two strokes. In `{{}{}}` the pairs are `{{}` and `{}}`, an escaped opening
    // and closing brace, and `{enter}` comes back in capitals.
    const Caso casos[] = {
        {"{TAB}{TAB}", {named("TAB"), named("TAB")}},
        {"+{TAB}{RIGHT}", {named("TAB", true), named("RIGHT")}},
        {"+{END}", {named("END", true)}},
        {"!u", {ch(U'u', false, true)}},
        {"08", {ch(U'0'), ch(U'8')}},
        {"-ti0", {ch(U'-'), ch(U't'), ch(U'i'), ch(U'0')}},
        {"Modificações", {ch(U'M'), ch(U'o'), ch(U'd'), ch(U'i'), ch(U'f'), ch(U'i'), ch(U'c'), ch(U'a'), ch(U'ç'),
                          ch(U'õ'), ch(U'e'), ch(U's')}},
        {"C:\\R", {ch(U'C'), ch(U':'), ch(U'\\'), ch(U'R')}},
        {"{DOWN 2}", {named("DOWN"), named("DOWN")}},
        {"{+}{!}{{}{}}", {ch(U'+'), ch(U'!'), ch(U'{'), ch(U'}')}},
        {"{enter}", {named("ENTER")}},
    };
    for (const auto& caso : casos) EXPECT_EQ(parseKeys(caso.keys, Keys::Notation), caso.esperado) << caso.keys;
}

TEST(KeyNotation, WhatIsNoUnicodeCharacterInUtf8IsTheReplacementCharacter) {
    // Above U+10FFFF, a surrogate, an overlong form: none is a character a desktop can type. The
    // first is the fuzzer's finding (fuzz/fuzz_key_notation), a password typed literally.
    struct Caso {
        std::string bytes;
        std::u32string esperado;
    };
    // Each byte of a refused sequence gives its own U+FFFD, so f6 82 84 b7 gives four and the "0"
    // after them survives. That "0" is a separate literal because `\xb7` would otherwise take it
    // as another hex digit.
    const Caso casos[] = {
        {"EN\xf6\x82\x84\xb7" "0", U"EN\uFFFD\uFFFD\uFFFD\uFFFD0"},
        {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},        // U+110000
        {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},                    // U+D800
        {"\xc0\xaf", U"\uFFFD\uFFFD"},                                // "/" overlong
        {"\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD"},                    // "/" overlong
        {"\xf0\x80\x80\xaf", U"\uFFFD\uFFFD\uFFFD\uFFFD"},        // "/" overlong
        {"\xf4\x8f\xbf\xbf\xed\x9f\xbf\xee\x80\x80\xc2\x80", U"\U0010FFFF\uD7FF\uE000\u0080"},  // the edges
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(decodeUtf8(caso.bytes), caso.esperado) << caso.bytes;
        std::u32string literal;
        // Literal parsing has to agree with decodeUtf8 on the same bytes, one stroke for each
        // decoded character.
        for (const auto& k : parseKeys(caso.bytes, Keys::Literal)) literal += k.character;
        EXPECT_EQ(literal, caso.esperado) << caso.bytes;
    }
}

TEST(KeyNotation, LiteralModeTypesEveryCharacterAsItself) {
    EXPECT_EQ(parseKeys("a+b{X}!", Keys::Literal),
              (std::vector<KeyStroke>{ch(U'a'), ch(U'+'), ch(U'b'), ch(U'{'), ch(U'X'), ch(U'}'), ch(U'!')}));
}

TEST(KeyNotation, RejectsMalformedBracesAndUnknownNames) {
    for (const char* ruim : {"{TAB", "{}", "{NOPE}", "{TAB x}"}) EXPECT_THROW(parseKeys(ruim, platform::Keys::Notation), AutomationError) << ruim;
}

TEST(KeyNotation, ARepeatCountIsBoundedBeforeAnyKeyIsMade) {
    // The bound itself is typed; one more, or a count of two billion, is refused with its brace
    // before any key is made (two billion keys would exhaust the memory first).
    EXPECT_EQ(parseKeys("{TAB 1000}", Keys::Notation), std::vector<KeyStroke>(1000, named("TAB")));
    EXPECT_EQ(parseKeys("+{a 1000}", Keys::Notation).size(), 1000u);
    struct Caso {
        const char* keys;
        const char* mensagem;
    };
    // A count that fits an int but passes 1000 gets the message about the limit; one too large for
    // an int, or negative, is invalid notation. The message quotes the brace alone: the `x` before
    // `{a 2000000000}` is left out.
    const Caso casos[] = {
        {"{TAB 1001}", "Repetições demais na notação (no máximo 1000): {TAB 1001}"},
        {"x{a 2000000000}", "Repetições demais na notação (no máximo 1000): {a 2000000000}"},
        {"{a 99999999999}", "Notação de teclas inválida: '{a 99999999999}'"},  // beyond an int
        {"{a -1}", "Notação de teclas inválida: '{a -1}'"},
    };
    for (const auto& caso : casos) {
        try {
            parseKeys(caso.keys, Keys::Notation);
            ADD_FAILURE() << "accepted: " << caso.keys;
        } catch (const AutomationError& e) {
            EXPECT_STREQ(e.what(), caso.mensagem);
        }
    }
}

}  // namespace trevalo::test
