// Portable. The two flows: the fixed, ordered steps for a server and for a workstation.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace trevalo {

struct Etapa {
    std::string nome;
    std::function<bool()> func;  // true lets the run go on, false stops it
};

std::vector<Etapa> _fluxo_servidor(const std::string& codigo_cliente);
std::vector<Etapa> _fluxo_estacao();

}  // namespace trevalo
