// Simulated machine.
#include "platform/sim/SimShell.h"

#include "base/Errors.h"
#include "platform/sim/SimMachine.h"

namespace trevalo::platform::sim {

SimShell::SimShell(SimMachine& machine) : machine_(machine) {}

std::optional<bool> SimShell::isUserAnAdmin() {
    if (falhaAdmin_) throw WindowsCallError(1, "IsUserAnAdmin", *falhaAdmin_);
    return admin_;
}

std::intptr_t SimShell::shellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                                     const std::string& directory, int showCommand) {
    {
        std::lock_guard lock(mutex_);
        chamadas_.push_back({verb, file, parameters, directory, showCommand});
    }
    if (verb == "runas") return resultadoRunas_;
    if (verb == "open") return machine_.launch(file, parameters);
    return 31;  // SE_ERR_NOASSOC
}

void SimShell::setConsoleTitle(const std::string& title) {
    std::lock_guard lock(mutex_);
    titulos_.push_back(title);
}

std::vector<ShellExecuteCall> SimShell::calls() {
    std::lock_guard lock(mutex_);
    return chamadas_;
}

std::vector<std::string> SimShell::titles() {
    std::lock_guard lock(mutex_);
    return titulos_;
}

}  // namespace trevalo::platform::sim
