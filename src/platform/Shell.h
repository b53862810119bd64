// Portable. The Windows shell as the program uses it: the administrator test, ShellExecuteW
// and the console title.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trevalo::platform {

inline constexpr int SW_SHOWNORMAL_ = 1;

class Shell {
public:
    virtual ~Shell() = default;
    // False on a machine that is not Windows: elevation has nothing to do there.
    virtual bool isWindows() = 0;
    // IsUserAnAdmin of shell32: nullopt when the function is missing from shell32; throws
    // platform Error on any other failure of the call.
    virtual std::optional<bool> isUserAnAdmin() = 0;
    // ShellExecuteW with no owner window; returns its result as a number (> 32 is success).
    virtual std::intptr_t shellExecute(const std::string& verb, const std::string& file,
                                       const std::string& parameters, const std::string& directory,
                                       int showCommand) = 0;
    // The command interpreter's built-in `title`, waited for; its outcome is ignored.
    virtual void setConsoleTitle(const std::string& title) = 0;
};

}  // namespace trevalo::platform
