// Simulated machine.
#include "platform/sim/SimShell.h"

#include "base/Errors.h"
#include "base/Text.h"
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
    if (verb == "open") {
        try {
            machine_.files().checkNotHeld(file, "ShellExecuteW");
        } catch (const WindowsCallError&) {
            return 26;  // SE_ERR_SHARE
        }
        return machine_.launch(file, parameters);
    }
    return 31;  // SE_ERR_NOASSOC
}

void SimShell::setConsoleTitle(const std::string& title) {
    std::lock_guard lock(mutex_);
    titulos_.push_back(title);
}

std::string SimShell::universalPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (const auto& [prefixo, unc] : unidades_)
        if (path.size() >= prefixo.size() && minusculasAscii(path.substr(0, prefixo.size())) == minusculasAscii(prefixo))
            return unc + path.substr(prefixo.size());
    return path;
}

void SimShell::mapDrive(const std::string& prefix, const std::string& unc) {
    std::lock_guard lock(mutex_);
    unidades_.emplace_back(prefix, unc);
}

void SimShell::showError(const std::string& title, const std::string& text) {
    std::lock_guard lock(mutex_);
    caixas_.push_back(title + ": " + text);
}

void SimShell::keepAwake(bool on) {
    std::lock_guard lock(mutex_);
    acordado_.push_back(on);
}

std::vector<bool> SimShell::keepAwakeRequests() {
    std::lock_guard lock(mutex_);
    return acordado_;
}

std::vector<std::string> SimShell::messageBoxes() {
    std::lock_guard lock(mutex_);
    return caixas_;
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
