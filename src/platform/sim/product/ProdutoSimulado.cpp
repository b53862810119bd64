// Simulated machine.
#include "platform/sim/product/ProdutoSimulado.h"

namespace trevalo::platform::sim {

void registrarProdutoSimulado(SimMachine&) {}

}  // namespace trevalo::platform::sim
