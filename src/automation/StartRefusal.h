// Portable. What the technician reads when Windows refuses to start a program: the program, the
// system's code, what it means and what to check, in Portuguese.
#pragma once

#include <string>

namespace trevalo {

// "Não foi possível iniciar '{caminho}' (código {codigo}): {causa}. {o que verificar}", the code
// being Windows' own (GetLastError).
std::string textoDaRecusaDeInicio(const std::string& caminho, unsigned long codigo);

}  // namespace trevalo
