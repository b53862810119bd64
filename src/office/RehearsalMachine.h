// The simulated machine on which the program runs off Windows (rehearsals): drive C in the
// folder of the settings, the real clock sped up by the settings' factor.
#pragma once

#include <filesystem>
#include <memory>

#include "run/Settings.h"
#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"

namespace trevalo::office {

class RehearsalMachine {
public:
    RehearsalMachine(const Settings& s, const std::filesystem::path& pastaPrograma);
    platform::sim::SimMachine& machine() { return *machine_; }

private:
    platform::RealClock clock_;
    std::unique_ptr<platform::sim::SimMachine> machine_;
};

}  // namespace trevalo::office
