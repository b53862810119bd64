// Simulated machine.
#include "platform/sim/SimProcesses.h"

#include <algorithm>

#include "engine/Errors.h"
#include "platform/sim/SimFileSystem.h"

namespace trevalo::platform::sim {

std::vector<std::string> SimProcesses::runningNames() {
    std::lock_guard lock(mutex_);
    return nomes_;
}

void SimProcesses::start(const std::string& name) {
    std::lock_guard lock(mutex_);
    nomes_.push_back(name);
}

void SimProcesses::stop(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(nomes_.begin(), nomes_.end(), name);
    if (it != nomes_.end()) nomes_.erase(it);
}

void SimProcesses::registerCommand(const std::string& command, std::filesystem::path hostProgram,
                                   std::map<std::string, std::string> environment) {
    std::lock_guard lock(mutex_);
    comandos_[lowerAscii(command)] = Command{std::move(hostProgram), std::move(environment)};
}

ChildResult SimProcesses::run(const std::string& program, const std::vector<std::string>&,
                              const std::function<void(std::string_view)>&) {
    std::lock_guard lock(mutex_);
    if (!comandos_.count(lowerAscii(program)))
        throw WindowsCallError(2, "CreateProcessW", "O sistema não pode encontrar o arquivo especificado.");
    throw WindowsCallError(2, "CreateProcessW", "O sistema não pode encontrar o arquivo especificado.");
}

}  // namespace trevalo::platform::sim
