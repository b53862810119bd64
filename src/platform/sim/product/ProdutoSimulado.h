// Simulated machine. The product's programs, as the simulated machine runs them: each program is
// started by the shell when its file exists on drive C and is opened.
#pragma once

#include <string>

#include "platform/sim/SimMachine.h"

namespace trevalo::platform::sim {

// The administrator account that the office's product accepts at its login.
struct ContaDoProduto {
    std::string usuario, senha;
};

// Registers every program of the product on `machine`.
void registrarProdutoSimulado(SimMachine& machine, const ContaDoProduto& conta);

}  // namespace trevalo::platform::sim
