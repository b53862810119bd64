// Portable.
#include "base/TimeLimits.h"

#include <atomic>

namespace trevalo {

namespace {

// Holds the stall bound in an atomic, so threads may read it while another sets it.
std::atomic<double> limiteParada{limites::TRANSFERENCIA_PARADA};

}  // namespace

double limiteTransferenciaParada() { return limiteParada.load(); }
void definirLimiteTransferenciaParada(double segundos) { limiteParada.store(segundos); }

}  // namespace trevalo
