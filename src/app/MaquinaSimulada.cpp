/*
 * Builds a simulated machine from the settings, with a real folder on disk standing in for its
 * drive C.
 */
#include "app/MaquinaSimulada.h"

#include "platform/Utf8Path.h"

namespace trevalo {

MaquinaSimulada::MaquinaSimulada(const Settings& s, const std::filesystem::path& pastaPrograma)
    : clock_(s.ACELERACAO) {
    // With DRIVE_C empty, a program folder "/opt/t" gives "/opt/t/simulado/C".
    const auto driveC = s.DRIVE_C.empty() ? pastaPrograma / "simulado" / "C" : platform::caminhoUtf8(s.DRIVE_C);
    // A folder that already exists is kept with its contents; a failure throws before the machine
    // is built.
    std::filesystem::create_directories(driveC);
    machine_ = std::make_unique<platform::sim::SimMachine>(clock_, driveC);
}

std::unique_ptr<MaquinaSimulada> criarMaquinaSimulada(const Settings& s, const std::filesystem::path& pastaPrograma) {
    return std::make_unique<MaquinaSimulada>(s, pastaPrograma);
}

}  // namespace trevalo
