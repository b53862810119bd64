// Portable.
#include "automation/scripts/Agents.h"

#include "engine/EtapaIndisponivel.h"

namespace trevalo {

// Both steps return whatever etapaIndisponivel answers, adding no logic of their own.
bool configAgComunica() { return etapaIndisponivel(); }
bool configAgVirtual() { return etapaIndisponivel(); }

}  // namespace trevalo
