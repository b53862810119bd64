// Portable.
#include "automation/scripts/DatabaseServer.h"

#include "engine/EtapaIndisponivel.h"

namespace trevalo {

bool configGerServidor() { return etapaIndisponivel(); }

}  // namespace trevalo
