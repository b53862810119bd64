// Simulated machine. A top-level window of a simulated program, and its controls.
//
// Writing a model of a program's window
// -------------------------------------
// A model is a SimWindow, opened on the SimDesktop, whose controls the scripts address by
// ClassNN: the class name followed by the control's 1-based rank among the window's controls of
// that class, in the order they were added, hidden ones included ("Button1", "Button2",
// "TNewButton5", "WindowsForms10.BUTTON.app.0.34f5582_r3_ad17" for the seventh control of class
// "WindowsForms10.BUTTON.app.0.34f5582_r3_ad1"; `winformsClass` builds such class names).
// The window's visible text is the text of its visible controls, each followed by "\n".
//
// Small dialogs need no class of their own; actions hang on the controls:
//
//     auto& erro = desktop.open<SimWindow>("Erro");
//     erro.add("Static", "O serviço não respondeu.");
//     erro.add("Button", "OK").onClick = [&erro] { erro.close(); };
//
// A window with pages or behaviour subclasses SimWindow and overrides what it reacts to:
//
//     class Assistente : public SimWindow {
//     public:
//         Assistente() : SimWindow("Assistente de Instalação") {
//             pagina_ = &add("Static", "Bem-vindo");
//             avancar_ = &add("TNewButton", "Avançar");       // TNewButton1
//         }
//     protected:
//         void click(SimControl& c) override {
//             if (&c == avancar_) after(3.0, [this] { pagina_->text = "Para completar a instalação"; });
//         }
//     private:
//         SimControl* pagina_;
//         SimControl* avancar_;
//     };
//
// Time: every desktop operation first advances the simulated time, then runs what is due
// (`after`, and each window's `advance`), then acts; so a page or a dialog shows a given number of
// seconds after a click, exactly in virtual time. A window opens at the top of the z-order and
// visible: the foreground window is the topmost visible one.
//
// Controls live as long as their window; pointers to them stay valid (never removed, only
// hidden). A closed window leaves the desktop but its object lives on, so that a test may look at
// its state afterwards.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/KeyNotation.h"

namespace trevalo::platform::sim {

class SimDesktop;

struct SimControl {
    std::string className;
    std::string text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    // What a click on the control does (when the window's `click` is not overridden). A click on
    // a hidden or disabled control is accepted and does nothing, as on Windows.
    std::function<void()> onClick;

    const std::string& classNN() const { return classNN_; }

private:
    friend class SimWindow;
    std::string classNN_;
};

// "WindowsForms10.{type}.app.0.{hash}_{tag}_{prefix}": the class name of a WinForms control of an
// application; its n-th control of that class has the ClassNN "<class name>n", so a control whose
// ClassNN ends "_ad17" is the seventh of class "…_ad1".
std::string winformsClass(const std::string& type, const std::string& hash, const std::string& tag,
                          const std::string& prefix = "ad1");

class SimWindow {
public:
    explicit SimWindow(std::string title);
    virtual ~SimWindow() = default;
    SimWindow(const SimWindow&) = delete;
    SimWindow& operator=(const SimWindow&) = delete;

    WindowHandle handle() const { return handle_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool visible() const { return visible_; }
    bool isOpen() const { return desktop_ != nullptr; }

    // Shows the window and brings it to the top; hides it (it stays in the z-order).
    void show();
    void hide();
    // Brings it to the top of the z-order.
    void activate();
    // Takes the window off the desktop and cancels its pending `after` actions.
    void close();

    // Adds a control at the end of the window's creation order.
    SimControl& add(const std::string& className, const std::string& text = {});
    // The control whose ClassNN is `classNN` (exactly, letter case included), or nullptr.
    SimControl* control(const std::string& classNN);
    const std::deque<SimControl>& controls() const { return controls_; }

    // The text of the visible controls, each followed by "\n". A model may override it (for
    // example to make the read fail with AutomationError).
    virtual std::string text() const;

    // The control that typed characters go to, or nullptr.
    void focus(SimControl* control) { focused_ = control; }
    SimControl* focused() const { return focused_; }

    // Runs `action` `seconds` after now in virtual time, unless the window has been closed by then.
    // Only on an open window (not from its constructor): std::logic_error otherwise.
    void after(double seconds, std::function<void()> action);

    // --- What a model reacts to (called by the desktop) ---
    // A left click on a visible, enabled control. Default: the control's onClick.
    virtual void click(SimControl& control);
    // controlCommand. Default: "IsEnabled", "IsChecked", "IsVisible" answer "1" or "0"; any other
    // command fails with AutomationError.
    virtual std::string command(SimControl& control, const std::string& command);
    // One keystroke while the window is in the foreground. Default: onKey when set; otherwise a
    // character without control, alt or Windows key is appended to the focused control's text.
    virtual void key(const KeyStroke& stroke);
    std::function<void(const KeyStroke&)> onKey;
    // Called before every desktop operation with the current virtual time.
    virtual void advance(double now) { (void)now; }

protected:
    // The desktop the window is open on; only while it is open.
    SimDesktop& desktop();

private:
    friend class SimDesktop;
    SimDesktop* desktop_ = nullptr;
    WindowHandle handle_ = 0;
    std::string title_;
    bool visible_ = true;
    std::deque<SimControl> controls_;
    SimControl* focused_ = nullptr;
};

}  // namespace trevalo::platform::sim
