// Portable. The process list and child processes with both output pipes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trevalo::platform {

struct ChildResult {
    std::uint32_t exitCode = 0;  // as Windows reports it, unsigned 32-bit
    std::string errorOutput;     // the whole error output, as bytes
    // The child had not ended when the limit passed, and was ended with its own children; its
    // exit code is then the one it was ended with.
    bool endedAtLimit = false;
};

class Processes {
public:
    virtual ~Processes() = default;
    // Executable names of the running processes; those that cannot be read are left out.
    virtual std::vector<std::string> runningNames() = 0;
    // Starts `program` (found by the system's usual search for a command name), hands every
    // piece of its standard output to `onOutput` as it arrives, drains the error output
    // meanwhile so that the child never blocks on a full pipe, and waits for it to exit, or for
    // `limitSeconds` when above 0: a child still running then is ended, its own children with it.
    // Throws Error when the program cannot be started.
    virtual ChildResult run(const std::string& program, const std::vector<std::string>& arguments,
                            const std::function<void(std::string_view)>& onOutput, double limitSeconds = 0) = 0;
    // Windows' system folder ("C:\Windows\System32"), where its own tools live: a tool run by
    // its full path there cannot be replaced by a file of the same name in the program's or the
    // current folder. Throws Error.
    virtual std::string systemDirectory() = 0;
};

}  // namespace trevalo::platform
