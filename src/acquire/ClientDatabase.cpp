// Portable.
#include "acquire/ClientDatabase.h"

#include "engine/EtapaIndisponivel.h"

namespace trevalo {

bool baixaBanco(const std::string&) { return etapaIndisponivel(); }

}  // namespace trevalo
