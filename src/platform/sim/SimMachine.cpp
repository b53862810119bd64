// Simulated machine.
#include "platform/sim/SimMachine.h"

namespace trevalo::platform::sim {

// Joins the simulated parts around one clock and answers what takes more than one of them: which
// host folder a network share means, and what opening a file starts. One mutex guards the
// launchers, the setup note and the facts, and is held only to copy or change them.
SimMachine::SimMachine(Clock& clock, std::filesystem::path driveC)
    : clock_(clock),
      shell_(*this),
      files_(*this, std::move(driveC)),
      network_(clock),
      shares_(files_),
      processes_(clock),
      desktop_(clock) {}

std::optional<std::filesystem::path> SimMachine::shareFolder(const std::string& host, const std::string& share) {
    // A local name never falls through to the LAN hosts, even when the share is missing here.
    if (minusculasAscii(host) == minusculasAscii(network_.localHostName())) {
        if (const auto local = shares_.find(share)) return files_.native(local->info.path);
        return std::nullopt;
    }
    return network_.hostShare(host, share);
}

std::intptr_t SimMachine::launch(const std::string& windowsPath, const std::string& parameters) {
    if (!files_.exists(windowsPath)) return 2;  // ERROR_FILE_NOT_FOUND
    std::vector<Launcher> lancadores;
    {
        std::lock_guard lock(mutex_);
        // Copied so that launchers run with the mutex free; one that calls addLauncher or facts
        // would otherwise lock it twice.
        lancadores = lancadores_;
    }
    for (const auto& lancador : lancadores)
        if (lancador(windowsPath, parameters)) break;
    return 42;
}

void SimMachine::addLauncher(Launcher launcher) {
    std::lock_guard lock(mutex_);
    lancadores_.push_back(std::move(launcher));
}

std::string SimMachine::setupNote() {
    std::lock_guard lock(mutex_);
    return notaDeMontagem_;
}

void SimMachine::setSetupNote(std::string note) {
    std::lock_guard lock(mutex_);
    notaDeMontagem_ = std::move(note);
}

MachineFacts SimMachine::facts() {
    MachineFacts f;
    {
        std::lock_guard lock(mutex_);
        f = fatos_;
    }
    // Filled in on the copy, so a later change of the network's name still shows.
    if (f.computerName.empty()) f.computerName = network_.localHostName();
    return f;
}

void SimMachine::setFacts(MachineFacts facts) {
    std::lock_guard lock(mutex_);
    fatos_ = std::move(facts);
}

}  // namespace trevalo::platform::sim
