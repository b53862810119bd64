// Portable.
#include "automation/scripts/ProductUpdateSetting.h"

#include "engine/EtapaIndisponivel.h"

namespace trevalo {

bool configSolvenaAtualiza() { return etapaIndisponivel(); }

}  // namespace trevalo
