// Portable. The operations of the desktop-automation library, and the window enumeration.
// Window descriptions: "[active]" or "" (the foreground window) or a title; control
// descriptions: "[CLASSNN:<class><instance>]". Every operation throws AutomationError on
// failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace trevalo::platform {

using WindowHandle = std::uintptr_t;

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
