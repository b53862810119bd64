// Simulated machine. The process list, and child processes: a command that the machine knows
// (DISM in the system folder) runs a real host program that stands for it.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Processes.h"

namespace trevalo::platform::sim {

inline constexpr const char* PASTA_DO_SISTEMA = "C:\\Windows\\System32";
inline constexpr const char* DISM_DO_SISTEMA = "C:\\Windows\\System32\\Dism.exe";

class SimProcesses final : public Processes {
public:
    // No command is known at first; the office registers its DISM stand-in. A stalled command
    // spends its limit on `clock`.
    explicit SimProcesses(Clock& clock);

    std::vector<std::string> runningNames() override;
    ChildResult run(const std::string& program, const std::vector<std::string>& arguments,
                    const std::function<void(std::string_view)>& onOutput, double limitSeconds = 0) override;
    std::string systemDirectory() override { return PASTA_DO_SISTEMA; }

    void start(const std::string& name);  // a process with this executable name now runs
    void stop(const std::string& name);   // one process of this name ends
    // `command`, a name or a full path as the program gives it (matched without regard to case,
    // with or without ".exe"; a name never matches a full path), runs `hostProgram` with
    // `environment` added to ours. A later registration of the same command replaces it.
    void registerCommand(const std::string& command, std::filesystem::path hostProgram,
                         std::map<std::string, std::string> environment = {});
    // From now on `command` (as registerCommand matches it) stalls: it writes `output` and then
    // never ends, until its caller's limit passes on the machine's clock and it is ended there
    // (exit code 1460, ERROR_TIMEOUT). Run without a limit it would wait forever: that throws
    // std::logic_error instead. A host program runs to its own end.
    void stall(const std::string& command, std::string output = {});
    // Where the host programs run. By default this machine spawns them itself (POSIX); the tests
    // of the Windows cross-build hand in the real Windows process runner, which must outlive this.
    void setHostRunner(Processes* runner);

private:
    struct Command {
        std::filesystem::path programa;
        std::map<std::string, std::string> ambiente;
    };
    Clock& relogio_;
    std::mutex mutex_;
    std::vector<std::string> nomes_;
    std::map<std::string, std::string> parados_;  // lower case, without ".exe" → what it writes
    std::map<std::string, Command> comandos_;  // lower case
    Processes* anfitriao_ = nullptr;
};

}  // namespace trevalo::platform::sim
