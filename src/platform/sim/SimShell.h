// Simulated machine. The administrator answer, the elevation request and "open", which starts
// a simulated program when its file exists on the machine.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace trevalo::platform::sim {

class SimMachine;

struct ShellExecuteCall {
    std::string verb, file, parameters, directory;
    int showCommand = 0;
};

class SimShell final : public Shell {
public:
    explicit SimShell(SimMachine& machine);
    bool isWindows() override { return windows_; }
    std::optional<bool> isUserAnAdmin() override;
    std::intptr_t shellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                               const std::string& directory, int showCommand) override;
    void setConsoleTitle(const std::string& title) override;

    // Settings of the simulated machine.
    void setWindows(bool windows) { windows_ = windows; }
    void setAdmin(std::optional<bool> admin) { admin_ = admin; }  // nullopt: IsUserAnAdmin missing
    void setAdminFailure(const std::string& message) { falhaAdmin_ = message; }
    void setRunasResult(std::intptr_t result) { resultadoRunas_ = result; }

    std::vector<ShellExecuteCall> calls();
    std::vector<std::string> titles();

private:
    SimMachine& machine_;
    std::mutex mutex_;
    bool windows_ = true;
    std::optional<bool> admin_ = true;
    std::optional<std::string> falhaAdmin_;
    std::intptr_t resultadoRunas_ = 42;
    std::vector<ShellExecuteCall> chamadas_;
    std::vector<std::string> titulos_;
};

}  // namespace trevalo::platform::sim
