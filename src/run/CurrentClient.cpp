// Portable.
#include "run/CurrentClient.h"

#include "base/Text.h"

namespace trevalo {

namespace {
std::string codigoAtual;  // written by the worker thread before the flow starts
}

void definir_codigo_cliente(std::string_view codigo) { codigoAtual = aparar(codigo); }

std::string CLIENTE_CODIGO_ATUAL() { return codigoAtual; }

}  // namespace trevalo
