// Portable. The stand-in action of a step whose module is not built yet.
#pragma once

#include "engine/Channel.h"

namespace trevalo {

inline bool etapaIndisponivel() {
    _emit_log("Etapa ainda não disponível nesta versão.");
    return false;
}

}  // namespace trevalo
