// Simulated machine.
#include "platform/sim/product/ProdutoSimulado.h"

#include "platform/sim/product/Contabil.h"
#include "platform/sim/product/ServidorSolvena.h"

namespace trevalo::platform::sim {

void registrarProdutoSimulado(SimMachine& machine) {
    registrarServidorSolvena(machine);
    registrarContabil(machine);
}

}  // namespace trevalo::platform::sim
