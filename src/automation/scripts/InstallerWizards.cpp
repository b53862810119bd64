// Portable.
#include "automation/scripts/InstallerWizards.h"

#include "engine/EtapaIndisponivel.h"

namespace trevalo {

bool autoInstalaServidor() { return etapaIndisponivel(); }
bool autoInstalaEstacao() { return etapaIndisponivel(); }
bool autoAtualiza() { return etapaIndisponivel(); }

}  // namespace trevalo
