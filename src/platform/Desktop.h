// Portable. The operations of the desktop-automation library, and the window enumeration.
// Window descriptions: "[active]" or "" (the foreground window) or a title; control
// descriptions: "[CLASSNN:<class><instance>]". Every operation throws AutomationError on
// failure.
//
// For a moment between one window closing and the next coming up there is no foreground window:
// a read of the foreground's title or text then gives the empty text (which every wait takes for
// "not yet"), and an operation on it (a click, a control's state, keys) waits for one up to
// limites::PRIMEIRO_PLANO_VAGO, then fails with semPrimeiroPlano().
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace trevalo::platform {

using WindowHandle = std::uintptr_t;

// The failure of an operation on the foreground window when none came up in time.
inline std::string semPrimeiroPlano(double segundos) {
    return "Nenhuma janela ficou em primeiro plano em " + std::to_string(static_cast<long long>(segundos)) +
           " segundos: verifique se o programa não foi fechado e se a tela não está bloqueada.";
}

// How sendKeys reads its text: in the library's key notation, or every character as itself.
enum class Keys { Notation, Literal };

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual std::string winGetTitle(const std::string& window) = 0;
    virtual std::string winGetText(const std::string& window) = 0;
    virtual std::string winGetTextByHandle(WindowHandle handle) = 0;
    virtual void controlClick(const std::string& window, const std::string& control) = 0;
    virtual std::string controlCommand(const std::string& window, const std::string& control,
                                       const std::string& command) = 0;
    virtual std::string controlGetText(const std::string& window, const std::string& control) = 0;
    virtual void sendKeys(const std::string& keys, Keys mode) = 0;
    virtual void winActivate(const std::string& title) = 0;
    virtual void winActivateByHandle(WindowHandle handle) = 0;

    // EnumWindows over the top-level windows in the system's order; the callback returns
    // false to stop. Throws AutomationError when the enumeration itself fails.
    virtual void enumWindows(const std::function<bool(WindowHandle)>& callback) = 0;
    virtual bool isWindowVisible(WindowHandle handle) = 0;
    // GetWindowText; throws AutomationError for a window that no longer exists.
    virtual std::string getWindowText(WindowHandle handle) = 0;
};

}  // namespace trevalo::platform
