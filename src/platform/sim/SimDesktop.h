// Simulated machine. The desktop: top-level windows that model the product's programs.
#pragma once

#include "platform/Clock.h"
#include "platform/Desktop.h"

namespace trevalo::platform::sim {

class SimDesktop final : public Desktop {
public:
    explicit SimDesktop(Clock& clock);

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
    void enumWindows(const std::function<bool(WindowHandle)>& callback) override;
    bool isWindowVisible(WindowHandle handle) override;
    std::string getWindowText(WindowHandle handle) override;

private:
    Clock& clock_;
};

}  // namespace trevalo::platform::sim
