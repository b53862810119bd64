// The automation library's key notation ("{TAB 3}", "+{END}", "!u"), as typed into the product's
// windows, and literal text.
// Properties: every character key is a Unicode scalar value (what the desktops can type); a named
// key is one the notation knows; literal text gives one key per character, without modifiers, and
// those characters are the decoded input; text without "+^!#{}" reads the same as notation and as
// literal text; well-formed UTF-8 decodes and encodes back to itself; a notation gives no more
// keys than a bounded repeat count allows.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "base/Errors.h"
#include "platform/KeyNotation.h"

using namespace trevalo;
using trevalo::fuzz::propriedade;

namespace {
bool escalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string teclas(reinterpret_cast<const char*>(dados), tamanho);

    const auto literal = parseKeys(teclas, platform::Keys::Literal);
    propriedade(literal.size() <= teclas.size(), "literal text gives at most one key per byte");
    for (const auto& k : literal) {
        propriedade(k.kind == KeyStroke::Kind::Character && !k.shift && !k.control && !k.alt && !k.win,
                    "literal text gives plain characters");
        propriedade(escalar(k.character), "a character key is a Unicode scalar value");
    }
    const std::u32string decodificado = decodeUtf8(teclas);
    std::u32string juntos;
    for (const auto& k : literal) juntos += k.character;
    propriedade(juntos == decodificado, "literal text types the decoded input, character by character");
    propriedade(encodeUtf8(decodificado).size() <= 3 * teclas.size(), "decoding stays bounded");
    propriedade(fuzz::utf8Valido(encodeUtf8(decodificado)), "decoded text encodes as well-formed UTF-8");
    if (fuzz::utf8Valido(teclas)) propriedade(encodeUtf8(decodificado) == teclas, "well-formed UTF-8 decodes and encodes back to itself");

    try {
        const auto notacao = parseKeys(teclas, platform::Keys::Notation);
        if (teclas.find_first_of("+^!#{}") == std::string::npos)
            propriedade(notacao == literal, "text without +^!#{} reads the same in both modes");
        // A brace gives at most the bounded count; every other character one key.
        propriedade(notacao.size() <= teclas.size() * static_cast<std::size_t>(MAXIMO_DE_REPETICOES),
                    "a notation gives no more keys than its bounded repeat counts allow");
        for (const auto& k : notacao) {
            if (k.kind == KeyStroke::Kind::Named) propriedade(isKnownKeyName(k.name), "a named key is a known one");
            else propriedade(escalar(k.character), "a character key is a Unicode scalar value");
        }
    } catch (const AutomationError&) {
        // a malformed notation is refused with its text
    }
    return 0;
}
