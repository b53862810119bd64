// Windows only (no Windows header here). The automation operations, two ways: through the
// AutoItX library when it is beside the executable, or natively with the same semantics. The
// window enumeration (EnumWindows, IsWindowVisible, GetWindowTextW) is the system's in both.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Desktop.h"

namespace trevalo::platform::win32 {

inline constexpr const char* AUTOITX_DLL = "AutoItX3_x64.dll";

// "[active]" or "": the description of the foreground window.
bool namesForeground(const std::string& window);

// The foreground window; while there is none (one window closed, the next not yet up), waits for
// one up to limites::PRIMEIRO_PLANO_VAGO, then throws AutomationError.
WindowHandle waitForForeground(Clock& clock);

// The system's window functions, shared by both backends.
class WindowFunctions : public Desktop {
public:
    void enumWindows(const std::function<bool(WindowHandle)>& callback) override;
    bool isWindowVisible(WindowHandle handle) override;
    std::string getWindowText(WindowHandle handle) override;
};

// The operations on the Win32 API:
// - a window description "[active]" or "" is the foreground window; any other text is a title,
//   matched from its start and case-sensitively (the library's default), a visible window
//   before a hidden one, each in EnumWindows order;
// - a control description "[CLASSNN:<class><n>]" (or the bare "<class><n>") is the n-th
//   descendant of that class in EnumChildWindows order, hidden ones included;
// - window text is the text of the visible descendants that have one, each followed by "\n";
//   with no window in the foreground (a moment between two), its title and text are empty, and
//   an operation on it waits for one (waitForForeground);
// - a click posts WM_LBUTTONDOWN and WM_LBUTTONUP at the control's centre;
// - "IsEnabled", "IsChecked" and "IsVisible" answer "1" or "0";
// - keys go through SendInput: layout keys by virtual key, other characters as Unicode.
class NativeDesktop final : public WindowFunctions {
public:
    explicit NativeDesktop(Clock& clock);

    std::string winGetTitle(const std::string& window) override;
    std::string winGetText(const std::string& window) override;
    std::string winGetTextByHandle(WindowHandle handle) override;
    void controlClick(const std::string& window, const std::string& control) override;
    std::string controlCommand(const std::string& window, const std::string& control,
                               const std::string& command) override;
    std::string controlGetText(const std::string& window, const std::string& control) override;
    void sendKeys(const std::string& keys, Keys mode) override;
    void winActivate(const std::string& title) override;
    void winActivateByHandle(WindowHandle handle) override;

private:
    void activate(WindowHandle handle, const std::string& description);
    Clock& clock_;
};

// The operations through AutoItX3's exported AU3_* functions; a failure is read from AU3_error
// (or from the answer of the calls that give one).
class AutoItDesktop final : public WindowFunctions {
public:
    // Loads the library from `dll`. Throws AutomationError when it cannot be loaded or lacks an
    // operation.
    AutoItDesktop(const std::filesystem::path& dll, Clock& clock);
    ~AutoItDesktop() override;
    AutoItDesktop(const AutoItDesktop&) = delete;
    AutoItDesktop& operator=(const AutoItDesktop&) = delete;

    std::string winGetTitle(const std::string& window) override;
    std::string winGetText(const std::string& window) override;
    std::string winGetTextByHandle(WindowHandle handle) override;
    void controlClick(const std::string& window, const std::string& control) override;
    std::string controlCommand(const std::string& window, const std::string& control,
                               const std::string& command) override;
    std::string controlGetText(const std::string& window, const std::string& control) override;
    void sendKeys(const std::string& keys, Keys mode) override;
    void winActivate(const std::string& title) override;
    void winActivateByHandle(WindowHandle handle) override;

    struct Library;

private:
    std::unique_ptr<Library> au3_;
    Clock& clock_;
};

// The backend chosen, and when the library was there but unusable, the note for the run log
// that says so and why.
struct DesktopChoice {
    std::unique_ptr<Desktop> desktop;
    std::string note;
};

// AutoItX when `folder` holds AUTOITX_DLL and it loads; otherwise (absent, or unusable, which
// the note says) the native backend.
DesktopChoice chooseDesktop(const std::filesystem::path& folder, Clock& clock);

}  // namespace trevalo::platform::win32
