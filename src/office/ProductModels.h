// Simulated office. The product's programs, as the simulated machine runs them: each program is
// started by the shell when its file exists on drive C and is opened.
#pragma once

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

// Registers every program of the product on `machine`, and the DISM stand-in.
void registrarProdutoSimulado(SimMachine& machine);

// "DISM" on `machine` runs the stand-in for the Windows servicing tool.
void registrarDism(SimMachine& machine);

}  // namespace trevalo::office
