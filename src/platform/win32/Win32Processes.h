// Windows only (no Windows header here). The process list (a Toolhelp snapshot) and child
// processes with both output pipes. A child's limit is in real seconds.
#pragma once

#include "platform/Processes.h"

namespace trevalo::platform::win32 {

class Win32Processes final : public Processes {
public:
    std::vector<std::string> runningNames() override;
    ChildResult run(const std::string& program, const std::vector<std::string>& arguments,
                    const std::function<void(std::string_view)>& onOutput, double limitSeconds = 0) override;
    std::string systemDirectory() override;
};

// One argument as the Microsoft C run-time reads it back from a command line.
std::string quoteWindowsArgument(const std::string& argument);

}  // namespace trevalo::platform::win32
