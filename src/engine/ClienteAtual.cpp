// Portable.
#include "engine/ClienteAtual.h"

namespace trevalo {

namespace {
std::string codigoAtual;  // written by the worker thread before the flow starts
}

std::string aparar(std::string_view texto) {
    constexpr std::string_view brancos = " \t\r\n\v\f";
    const auto inicio = texto.find_first_not_of(brancos);
    if (inicio == std::string_view::npos) return {};
    const auto fim = texto.find_last_not_of(brancos);
    return std::string(texto.substr(inicio, fim - inicio + 1));
}

void definir_codigo_cliente(std::string_view codigo) { codigoAtual = aparar(codigo); }

std::string CLIENTE_CODIGO_ATUAL() { return codigoAtual; }

}  // namespace trevalo
