// Simulated machine.
#include "platform/sim/SimWindow.h"

#include <algorithm>
#include <stdexcept>

#include "base/Errors.h"
#include "platform/sim/SimDesktop.h"

namespace trevalo::platform::sim {

// Models a window of a simulated program: an ordered list of controls that scripts find by
// ClassNN, read as text, click, query and type into. The window acts on its desktop through a
// pointer that is null while it is not open; raising and closing then do nothing, whereas
// scheduling throws. Clicks, commands and keys are virtual, and the versions here are the
// defaults.
std::string winformsClass(const std::string& type, const std::string& hash, const std::string& tag,
                          const std::string& prefix) {
    return "WindowsForms10." + type + ".app.0." + hash + "_" + tag + "_" + prefix;
}

SimWindow::SimWindow(std::string title) : title_(std::move(title)) {}

void SimWindow::show() {
    visible_ = true;
    if (desktop_) desktop_->raise(*this);
}

void SimWindow::hide() {
    visible_ = false;
}

void SimWindow::activate() {
    if (desktop_) desktop_->raise(*this);
}

void SimWindow::close() {
    if (desktop_) desktop_->remove(*this);
}

SimControl& SimWindow::add(const std::string& className, const std::string& text) {
    // Counted before the new control is added: with two of class "Button" present the rank is 2
    // and the name "Button3".
    const auto rank = std::count_if(controls_.begin(), controls_.end(),
                                    [&](const SimControl& c) { return c.className == className; });
    // A deque keeps references to its elements valid when it grows at the end, so callers may hold
    // the returned control.
    auto& c = controls_.emplace_back();
    c.className = className;
    c.text = text;
    c.classNN_ = className + std::to_string(rank + 1);
    return c;
}

SimControl* SimWindow::control(const std::string& classNN) {
    for (auto& c : controls_)
        if (c.classNN_ == classNN) return &c;
    return nullptr;
}

std::string SimWindow::text() const {
    std::string texto;
    for (const auto& c : controls_)
        if (c.visible) texto += c.text + "\n";
    return texto;
}

void SimWindow::after(double seconds, std::function<void()> action) {
    // The window is passed along with the action to tie the two together, which lets closing the
    // window cancel it.
    desktop().schedule(seconds, this, std::move(action));
}

void SimWindow::click(SimControl& control) {
    if (control.onClick) control.onClick();
}

std::string SimWindow::command(SimControl& control, const std::string& command) {
    if (command == "IsEnabled") return control.enabled ? "1" : "0";
    if (command == "IsChecked") return control.checked ? "1" : "0";
    if (command == "IsVisible") return control.visible ? "1" : "0";
    throw AutomationError("Comando '" + command + "' não suportado pelo controle '" + control.classNN() + "'.");
}

void SimWindow::key(const KeyStroke& stroke) {
    // A set onKey takes every stroke, so the focused control's text no longer changes by itself.
    if (onKey) {
        onKey(stroke);
        return;
    }
    if (focused_ && stroke.kind == KeyStroke::Kind::Character && !stroke.control && !stroke.alt && !stroke.win) {
        char32_t c = stroke.character;
        // Shift raises only a to z: "a" becomes "A", while "ç" or "1" is appended unchanged.
        if (stroke.shift && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
        focused_->text += encodeUtf8(std::u32string(1, c));
    }
}

SimDesktop& SimWindow::desktop() {
    if (!desktop_) throw std::logic_error("janela simulada fora da área de trabalho: " + title_);
    return *desktop_;
}

}  // namespace trevalo::platform::sim
