// The keyboard events planned for a text under a keyboard layout and the Caps Lock state, with
// layout tables for ABNT2 and US-International, and a small model of what a window then
// receives: Caps Lock inverting letter keys, dead keys combining with the next character.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyNotation.h"
#include "platform/win32/KeyPlanner.h"

namespace trevalo::test {
namespace {

using platform::win32::KeyEvent;
using platform::win32::LayoutKey;

constexpr std::uint8_t OEM_1 = 0xBA, OEM_2 = 0xBF, OEM_3 = 0xC0, OEM_4 = 0xDB, OEM_5 = 0xDC, OEM_6 = 0xDD,
                       OEM_7 = 0xDE, OEM_PERIOD = 0xBE, OEM_MINUS = 0xBD, OEM_COMMA = 0xBC;

LayoutKey k(std::uint8_t vk, bool shift = false, bool altGr = false, bool dead = false) {
    return {vk, shift, altGr, altGr, dead};
}

// What both layouts share: letters, digits, the blank and a few signs.
std::map<char32_t, LayoutKey> comum() {
    std::map<char32_t, LayoutKey> t;
    for (char c = 'a'; c <= 'z'; ++c) {
        t[static_cast<char32_t>(c)] = k(static_cast<std::uint8_t>(c - 'a' + 'A'));
        t[static_cast<char32_t>(c - 'a' + 'A')] = k(static_cast<std::uint8_t>(c - 'a' + 'A'), true);
    }
    for (char c = '0'; c <= '9'; ++c) t[static_cast<char32_t>(c)] = k(static_cast<std::uint8_t>(c));
    t[U' '] = k(0x20);
    t[U'!'] = k('1', true);
    t[U'@'] = k('2', true);
    t[U'#'] = k('3', true);
    t[U'.'] = k(OEM_PERIOD);
    t[U'-'] = k(OEM_MINUS);
    t[U','] = k(OEM_COMMA);
    return t;
}

// Portuguese (Brazil) ABNT2: ç has its own key; ~ ^ ´ ` ¨ are dead keys; ' and " are not.
std::map<char32_t, LayoutKey> abnt2() {
    auto t = comum();
    t[U'ç'] = k(OEM_1);
    t[U'Ç'] = k(OEM_1, true);
    t[U'~'] = k(OEM_7, false, false, true);
    t[U'^'] = k(OEM_7, true, false, true);
    t[U'´'] = k(OEM_4, false, false, true);
    t[U'`'] = k(OEM_4, true, false, true);
    t[U'¨'] = k('6', true, false, true);
    t[U'\''] = k(OEM_3);
    t[U'"'] = k(OEM_3, true);
    t[U'/'] = k('Q', false, true);  // AltGr+Q
    t[U'\\'] = k(0xE2);
    return t;
}

// US-International: ' " ` ~ ^ are dead keys; ç and ´ need AltGr; ¨ is AltGr+Shift+'.
std::map<char32_t, LayoutKey> usInternacional() {
    auto t = comum();
    t[U'ç'] = k(OEM_COMMA, false, true);
    t[U'Ç'] = k(OEM_COMMA, true, true);
    t[U'~'] = k(OEM_3, true, false, true);
    t[U'`'] = k(OEM_3, false, false, true);
    t[U'^'] = k('6', true, false, true);
    t[U'\''] = k(OEM_7, false, false, true);
    t[U'"'] = k(OEM_7, true, false, true);
    t[U'´'] = k(OEM_7, false, true);
    t[U'¨'] = k(OEM_7, true, true);
    t[U'/'] = k(OEM_2);
    t[U'\\'] = k(OEM_5);
    t[U'['] = k(OEM_4);
    t[U']'] = k(OEM_6);
    return t;
}

platform::win32::LayoutTable tabela(const std::map<char32_t, LayoutKey>& t) {
    return [t](char32_t c) -> std::optional<LayoutKey> {
        const auto it = t.find(c);
        if (it == t.end()) return std::nullopt;
        return it->second;
    };
}

// What the window receives from the events under the layout and Caps Lock: a letter key's case
// inverted by Caps Lock, a dead key waiting for the next character ("~" then "a" gives "ã",
// "~" then a blank gives "~"), Unicode input as it is.
std::u32string recebido(const std::vector<KeyEvent>& eventos, const std::map<char32_t, LayoutKey>& t, bool caps) {
    const std::map<std::pair<char32_t, char32_t>, char32_t> compostos = {
        {{U'~', U'a'}, U'ã'}, {{U'~', U'o'}, U'õ'}, {{U'^', U'e'}, U'ê'}, {{U'´', U'a'}, U'á'},
        {{U'`', U'a'}, U'à'}, {{U'¨', U'u'}, U'ü'}, {{U'\'', U'a'}, U'á'}, {{U'"', U'u'}, U'ü'},
        {{U'\'', U'c'}, U'ç'}, {{U'~', U'n'}, U'ñ'}};
    std::u32string texto;
    char32_t morto = 0;  // a dead key waiting for the next character (0: none)
    bool shift = false, ctrl = false, alt = false;
    auto entregar = [&](char32_t c) {
        if (morto != 0) {
            const auto it = compostos.find({morto, c});
            if (it != compostos.end()) {
                texto += it->second;
            } else {
                texto += morto;
                if (c != U' ') texto += c;
            }
            morto = 0;
            return;
        }
        texto += c;
    };
    char32_t altaPendente = 0;  // the high half of a surrogate pair, waiting for its low one (0: none)
    for (const auto& e : eventos) {
        if (e.kind == KeyEvent::Kind::Unicode) {
            if (e.up) continue;
            if (e.code >= 0xD800 && e.code <= 0xDBFF) {
                altaPendente = e.code;
            } else if (e.code >= 0xDC00 && e.code <= 0xDFFF && altaPendente != 0) {
                entregar(0x10000 + ((altaPendente - 0xD800) << 10) + (e.code - 0xDC00));
                altaPendente = 0;
            } else {
                entregar(e.code);
            }
            continue;
        }
        if (e.code == platform::win32::VK_SHIFT_) { shift = !e.up; continue; }
        if (e.code == platform::win32::VK_CONTROL_) { ctrl = !e.up; continue; }
        if (e.code == platform::win32::VK_MENU_) { alt = !e.up; continue; }
        if (e.up) continue;
        bool achou = false;
        for (const auto& [c, lugar] : t) {
            bool shiftEfetivo = shift;
            const bool letra = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'ç' || c == U'Ç';
            if (caps && letra && !ctrl && !alt) shiftEfetivo = !shiftEfetivo;
            if (lugar.vk == e.code && lugar.shift == shiftEfetivo && lugar.control == ctrl && lugar.alt == alt) {
                if (lugar.dead && morto == 0) {
                    morto = c;
                } else {
                    entregar(c);
                }
                achou = true;
                break;
            }
        }
        if (!achou) texto += U'\uFFFD';
    }
    if (morto != 0) texto += morto;
    return texto;
}

std::vector<KeyEvent> planejar(const std::string& texto, const std::map<char32_t, LayoutKey>& t, bool caps) {
    std::vector<KeyEvent> r;
    for (const auto& tecla : parseKeys(texto, platform::Keys::Literal)) {
        const auto e = platform::win32::planKeyEvents(tecla, tabela(t), caps);
        r.insert(r.end(), e.begin(), e.end());
    }
    return r;
}

struct Layout {
    const char* nome;
    std::map<char32_t, LayoutKey> tabela;
};

// Passwords and paths as the scripts type them arrive whole on both layouts, with Caps Lock on
// or off; nothing is composed from a dead key.
TEST(KeyPlanner, TextArrivesAsWrittenOnEachLayoutWhateverTheCapsLock) {
    const std::vector<Layout> layouts = {{"ABNT2", abnt2()}, {"US-Internacional", usInternacional()}};
    const std::vector<std::string> textos = {
        "tolvipa",        "Senha123!",          "~a ^e ´a `a ¨u 'a \"u", "ção Ação ÇÃO",
        "~",              "a~",                 "Olá Mundo, 2026.",      "\\\\SERVIDOR01\\Atualiza",
        "p@ss-W0rd#~^",   "ãõñ€ß𝄞",             "'\"'\"",                "AbCdEf",
    };
    for (const auto& l : layouts)
        for (const bool caps : {false, true})
            for (const auto& texto : textos)
                EXPECT_EQ(encodeUtf8(recebido(planejar(texto, l.tabela, caps), l.tabela, caps)), texto)
                    << l.nome << (caps ? " com Caps Lock" : "") << ": " << texto;
}

// The plan itself, for the cases that a model could hide: which key or unit goes, with which
// modifiers, and that Caps Lock is never pressed (the lock is left as found).
TEST(KeyPlanner, PlansOfSingleKeystrokes) {
    using K = KeyEvent::Kind;
    auto vk = [](std::uint16_t c, bool up) { return KeyEvent{K::VirtualKey, c, up, false}; };
    auto uni = [](char16_t c, bool up) { return KeyEvent{K::Unicode, c, up, false}; };
    const std::uint16_t SHIFT = platform::win32::VK_SHIFT_, ALT = platform::win32::VK_MENU_,
                        CTRL = platform::win32::VK_CONTROL_;
    struct Caso {
        const char* nome;
        std::string notacao;
        const std::map<char32_t, LayoutKey>* layout;
        bool caps;
        std::vector<KeyEvent> esperado;
    };
    const auto br = abnt2(), us = usInternacional();
    const std::vector<Caso> casos = {
        {"letra", "a", &br, false, {vk('A', false), vk('A', true)}},
        {"maiúscula", "A", &br, false, {vk(SHIFT, false), vk('A', false), vk('A', true), vk(SHIFT, true)}},
        {"maiúscula com Caps Lock: o caractere, que o Caps Lock não muda", "A", &br, true,
         {uni(u'A', false), uni(u'A', true)}},
        {"minúscula com Caps Lock: o caractere", "a", &br, true, {uni(u'a', false), uni(u'a', true)}},
        {"ç com Caps Lock: o caractere", "ç", &br, true, {uni(u'ç', false), uni(u'ç', true)}},
        {"ç no ABNT2 pela tecla", "ç", &br, false, {vk(OEM_1, false), vk(OEM_1, true)}},
        {"ç no US-Internacional precisa de AltGr: Unicode", "ç", &us, false, {uni(u'ç', false), uni(u'ç', true)}},
        {"til morto no ABNT2", "~", &br, false, {uni(u'~', false), uni(u'~', true)}},
        {"apóstrofo morto no US-Internacional", "'", &us, false, {uni(u'\'', false), uni(u'\'', true)}},
        {"apóstrofo do ABNT2 também como Unicode", "'", &br, false, {uni(u'\'', false), uni(u'\'', true)}},
        {"ã ausente do layout", "ã", &br, false, {uni(u'ã', false), uni(u'ã', true)}},
        {"dígito não muda com Caps Lock", "1", &br, true, {vk('1', false), vk('1', true)}},
        {"Alt+U: atalho pressionado como escrito, Caps Lock à parte", "!u", &br, true,
         {vk(ALT, false), vk('U', false), vk('U', true), vk(ALT, true)}},
        {"Ctrl+A", "^a", &us, true, {vk(CTRL, false), vk('A', false), vk('A', true), vk(CTRL, true)}},
        {"Tab", "{TAB}", &br, true, {vk(0x09, false), vk(0x09, true)}},
        {"Fim estendido", "{END}", &br, false, {KeyEvent{K::VirtualKey, 0x23, false, true}, KeyEvent{K::VirtualKey, 0x23, true, true}}},
    };
    for (const auto& c : casos) {
        std::vector<KeyEvent> plano;
        for (const auto& t : parseKeys(c.notacao, platform::Keys::Notation)) {
            const auto e = platform::win32::planKeyEvents(t, tabela(*c.layout), c.caps);
            plano.insert(plano.end(), e.begin(), e.end());
        }
        EXPECT_EQ(plano, c.esperado) << c.nome;
        for (const auto& e : plano)
            EXPECT_FALSE(e.kind == K::VirtualKey && e.code == platform::win32::VK_CAPITAL_) << c.nome;
    }
}

}  // namespace
}  // namespace trevalo::test
