// Portable.
#include "automation/scripts/UpdateManagerAndBackup.h"

#include "engine/EtapaIndisponivel.h"

namespace trevalo {

// Both steps return what etapaIndisponivel() gives; no window is driven here.
bool configGerAtu() { return etapaIndisponivel(); }
bool configAgBackup() { return etapaIndisponivel(); }

}  // namespace trevalo
