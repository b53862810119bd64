#include <gtest/gtest.h>

#include "base/Errors.h"
#include "platform/KeyNotation.h"

namespace trevalo::test {

namespace {
using platform::Keys;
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

TEST(KeyNotation, LiteralModeTypesEveryCharacterAsItself) {
    EXPECT_EQ(parseKeys("a+b{X}!", Keys::Literal),
              (std::vector<KeyStroke>{ch(U'a'), ch(U'+'), ch(U'b'), ch(U'{'), ch(U'X'), ch(U'}'), ch(U'!')}));
}

TEST(KeyNotation, RejectsMalformedBracesAndUnknownNames) {
    for (const char* ruim : {"{TAB", "{}", "{NOPE}", "{TAB x}"}) EXPECT_THROW(parseKeys(ruim, platform::Keys::Notation), AutomationError) << ruim;
}

}  // namespace trevalo::test
