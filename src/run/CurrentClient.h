// Portable. The current client code, process-wide; set by the run before its flow starts.
#pragma once

#include <string>
#include <string_view>

namespace trevalo {

// Sets the current client code to `codigo` without surrounding white space.
void definir_codigo_cliente(std::string_view codigo);
// The current client code (empty until a run sets it).
std::string CLIENTE_CODIGO_ATUAL();

}  // namespace trevalo
