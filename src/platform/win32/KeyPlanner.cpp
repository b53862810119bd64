// No Windows header here (see KeyPlanner.h).
#include "platform/win32/KeyPlanner.h"

#include <map>

#include "base/Errors.h"

namespace trevalo::platform::win32 {

namespace {

struct TeclaNomeada {
    std::uint16_t vk;
    bool estendida;
};

// The named keys of the notation by their virtual keys; `estendida` for the keys of the extended
// block, which must say so or read as the numeric keypad's.
const std::map<std::string, TeclaNomeada>& teclasNomeadas() {
    static const std::map<std::string, TeclaNomeada> tabela = {
        {"TAB", {0x09, false}},         {"ENTER", {0x0D, false}},     {"ESC", {0x1B, false}},
        {"ESCAPE", {0x1B, false}},      {"SPACE", {0x20, false}},     {"BACKSPACE", {0x08, false}},
        {"BS", {0x08, false}},          {"DELETE", {0x2E, true}},     {"DEL", {0x2E, true}},
        {"INSERT", {0x2D, true}},       {"INS", {0x2D, true}},        {"HOME", {0x24, true}},
        {"END", {0x23, true}},          {"PGUP", {0x21, true}},       {"PGDN", {0x22, true}},
        {"UP", {0x26, true}},           {"DOWN", {0x28, true}},       {"LEFT", {0x25, true}},
        {"RIGHT", {0x27, true}},        {"F1", {0x70, false}},        {"F2", {0x71, false}},
        {"F3", {0x72, false}},          {"F4", {0x73, false}},        {"F5", {0x74, false}},
        {"F6", {0x75, false}},          {"F7", {0x76, false}},        {"F8", {0x77, false}},
        {"F9", {0x78, false}},          {"F10", {0x79, false}},       {"F11", {0x7A, false}},
        {"F12", {0x7B, false}},         {"LWIN", {0x5B, true}},       {"RWIN", {0x5C, true}},
        {"APPSKEY", {0x5D, true}},      {"PRINTSCREEN", {0x2C, true}}, {"PAUSE", {0x13, false}},
        {"CAPSLOCK", {0x14, false}},    {"NUMLOCK", {0x90, true}},    {"SCROLLLOCK", {0x91, false}},
        {"SHIFTDOWN", {0x10, false}},   {"SHIFTUP", {0x10, false}},   {"CTRLDOWN", {0x11, false}},
        {"CTRLUP", {0x11, false}},      {"ALTDOWN", {0x12, false}},   {"ALTUP", {0x12, false}},
    };
    return tabela;
}

KeyEvent tecla(std::uint16_t vk, bool solta, bool estendida = false) {
    return {KeyEvent::Kind::VirtualKey, vk, solta, estendida};
}

// A letter whose case Caps Lock inverts: one with distinct capital and small forms, among the
// Latin letters that letter keys carry (the C library's answer depends on the locale).
bool temCaixa(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
    if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7 && c != 0xDF;
    return c >= 0x100 && c <= 0x17F && c != 0x138 && c != 0x149;
}

}  // namespace

bool isCommonDeadKeyCharacter(char32_t c) {
    switch (c) {
        case U'~': case U'^': case U'\u00B4': case U'`': case U'\u00A8': case U'\'': case U'"':
            return true;
        default:
            return false;
    }
}

std::vector<KeyEvent> planKeyEvents(const KeyStroke& t, const LayoutTable& layout, bool capsLock) {
    bool shift = t.shift, control = t.control, alt = t.alt, win = t.win;
    std::vector<KeyEvent> chave;

    if (t.kind == KeyStroke::Kind::Named) {
        const auto achada = teclasNomeadas().find(t.name);
        if (achada == teclasNomeadas().end())
            throw AutomationError("Tecla sem equivalente no teclado: {" + t.name + "}");
        const auto& n = t.name;
        if (n.size() > 4 && (n.ends_with("DOWN") || n.ends_with("UP")) &&
            (n.starts_with("SHIFT") || n.starts_with("CTRL") || n.starts_with("ALT")))
            return {tecla(achada->second.vk, n.ends_with("UP"))};
        chave = {tecla(achada->second.vk, false, achada->second.estendida),
                 tecla(achada->second.vk, true, achada->second.estendida)};
    } else {
        const char32_t c = t.character;
        const auto lugar = layout ? layout(c) : std::nullopt;
        // With Caps Lock on, a letter goes as its character, which no lock changes: the window
        // reads a letter key's case from its own key state, and attaching to its input (as the
        // keys are sent) resets that state, the lock's toggle with it, so that a Shift meant to
        // make up for the lock gave the other case (seen under Wine). A keystroke with modifiers
        // of its own is an accelerator, pressed as written.
        const bool semModificadores = !t.shift && !t.control && !t.alt && !t.win;
        const bool porTecla = lugar && !lugar->control && !lugar->alt && !lugar->dead &&
                              !isCommonDeadKeyCharacter(c) && c <= 0xFFFF &&
                              !(capsLock && semModificadores && temCaixa(c));
        if (porTecla) {
            shift = shift || lugar->shift;
            chave = {tecla(lugar->vk, false), tecla(lugar->vk, true)};
        } else {
            std::u16string unidades;
            if (c > 0xFFFF) {
                const char32_t v = c - 0x10000;
                unidades += static_cast<char16_t>(0xD800 + (v >> 10));
                unidades += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
            } else {
                unidades += static_cast<char16_t>(c);
            }
            for (char16_t u : unidades) chave.push_back({KeyEvent::Kind::Unicode, u, false, false});
            for (char16_t u : unidades) chave.push_back({KeyEvent::Kind::Unicode, u, true, false});
        }
    }

    std::vector<std::uint16_t> modificadores;
    if (control) modificadores.push_back(VK_CONTROL_);
    if (alt) modificadores.push_back(VK_MENU_);
    if (shift) modificadores.push_back(VK_SHIFT_);
    if (win) modificadores.push_back(VK_LWIN_);
    std::vector<KeyEvent> eventos;
    for (auto m : modificadores) eventos.push_back(tecla(m, false, m == VK_LWIN_));
    eventos.insert(eventos.end(), chave.begin(), chave.end());
    for (auto it = modificadores.rbegin(); it != modificadores.rend(); ++it)
        eventos.push_back(tecla(*it, true, *it == VK_LWIN_));
    return eventos;
}

}  // namespace trevalo::platform::win32
