// Portable. A file that another program holds: an antivirus opens every new file to examine it,
// and until it lets go Windows refuses to rename, open or run it with a sharing violation.
// Such an operation is tried again for a bounded time before it fails.
#pragma once

#include <algorithm>
#include <string>

#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "platform/Clock.h"

namespace trevalo::platform {

// ERROR_SHARING_VIOLATION and ERROR_LOCK_VIOLATION.
inline bool ehArquivoEmUso(unsigned long codigo) { return codigo == 32 || codigo == 33; }
// ShellExecuteW's answer for the same: SE_ERR_SHARE, or ERROR_SHARING_VIOLATION itself. Any answer
// above 32 is a start that succeeded (under Wine it is often 33): never taken for a refusal, or
// the program would be started again and again.
inline bool ehArquivoEmUsoAoAbrir(long long resultado) { return resultado == 26 || resultado == 32; }

// What the technician reads after the last try: the likely cause and what to check.
inline std::string causaDoArquivoEmUso(const std::string& arquivo) {
    return "O arquivo '" + arquivo +
           "' continuou em uso por outro programa durante " + std::to_string(static_cast<int>(limites::ARQUIVO_EM_USO)) +
           " segundos: provavelmente o antivírus, que examina cada arquivo novo. Verifique se o antivírus não "
           "bloqueou ou pôs em quarentena o arquivo, ou inclua a pasta C:\\Reruzire nas exceções dele.";
}

// Runs `operacao`; while it fails with a sharing violation (WindowsCallError 32 or 33) it is
// tried again, with pauses that grow from 0.1 s to 2 s, until ARQUIVO_EM_USO seconds have
// passed; then its last failure is thrown. Any other failure is thrown at once.
template <typename Operacao>
auto aposArquivoEmUso(Clock& relogio, Operacao&& operacao) -> decltype(operacao()) {
    const double inicio = relogio.now();
    double pausa = 0.1;
    for (;;) {
        try {
            return operacao();
        } catch (const WindowsCallError& e) {
            if (!ehArquivoEmUso(e.code()) || relogio.now() - inicio >= limites::ARQUIVO_EM_USO) throw;
        }
        relogio.pause(pausa);
        pausa = std::min(pausa * 2, 2.0);
    }
}

}  // namespace trevalo::platform
