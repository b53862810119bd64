// Simulated office. The product's programs, as the simulated machine runs them: each program is
// started by the shell when its file exists on drive C and is opened.
#pragma once

#include <string>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

// The administrator account that the office's product accepts at its login.
struct ProductAccount {
    std::string usuario, senha;
};

// Registers every program of the product on `machine`, and the DISM stand-in.
void registrarProdutoSimulado(SimMachine& machine, const ProductAccount& conta);

// "DISM" on `machine` runs the stand-in for the Windows servicing tool.
void registrarDism(SimMachine& machine);

}  // namespace trevalo::office
