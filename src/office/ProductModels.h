// Simulated office. The product's programs, as the simulated machine runs them: each program is
// started by the shell when its file exists on drive C and is opened.
#pragma once

#include <filesystem>
#include <string>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

// The administrator account that the office's product accepts at its login.
struct ProductAccount {
    std::string usuario, senha;
};

// Registers every program of the product on `machine`, and the DISM stand-in. With
// `imagemDosProgramas`, the installer leaves copies of that file as the product's programs.
void registrarProdutoSimulado(SimMachine& machine, const ProductAccount& conta,
                              const std::filesystem::path& imagemDosProgramas = {});

// "DISM" on `machine` runs the stand-in for the Windows servicing tool.
void registrarDism(SimMachine& machine);

}  // namespace trevalo::office
