// Portable. A file that another program holds: an antivirus opens every new file to examine it,
// and until it lets go Windows refuses to rename, open or run it with a sharing violation, or,
// for a file just written or a program that is open, with access denied. Such an operation is
// tried again for a bounded time before it fails.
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

// ERROR_ACCESS_DENIED: what a scanner that holds a file just written gives as often as a sharing
// violation, and what replacing a program that is open gives; also a real denial (a read-only
// folder), which only the bound tells apart.
inline bool ehAcessoNegado(unsigned long codigo) { return codigo == 5; }
// Whether a refusal with this code may be a hold that ends: tried again within the bound.
inline bool ehRetencaoPossivel(unsigned long codigo) { return ehArquivoEmUso(codigo) || ehAcessoNegado(codigo); }

// The same for access denied that lasted the whole bound: a real denial, or a hold that did not end.
inline std::string causaDoAcessoNegado(const std::string& arquivo) {
    return "O Windows negou o acesso ao arquivo '" + arquivo + "' durante " +
           std::to_string(static_cast<int>(limites::ARQUIVO_EM_USO)) +
           " segundos: este usuário pode não ter permissão nessa pasta (ou ela só permite leitura), ou o antivírus "
           "continua retendo o arquivo. Confira as permissões da pasta e se o Trevalo foi executado como "
           "administrador; verifique a quarentena do antivírus, ou inclua a pasta C:\\Reruzire nas exceções dele.";
}

// `texto` (a failure's text) followed by the cause of a refusal that the bound did not outlast
// (32, 33, 5) as a sentence of its own; `texto` alone for any other code.
inline std::string comCausaDaRetencao(const std::string& texto, const std::string& arquivo, unsigned long codigo) {
    if (!ehRetencaoPossivel(codigo)) return texto;
    const std::string causa = ehAcessoNegado(codigo) ? causaDoAcessoNegado(arquivo) : causaDoArquivoEmUso(arquivo);
    return texto + (!texto.empty() && texto.back() == '.' ? " " : ". ") + causa;
}

// Runs `operacao`; while it fails with a sharing violation or access denied (WindowsCallError 32,
// 33 or 5) it is tried again, with pauses that grow from 0.1 s to 2 s, until ARQUIVO_EM_USO
// seconds have passed; then its last failure is thrown. Any other failure is thrown at once.
template <typename Operacao>
auto aposArquivoEmUso(Clock& relogio, Operacao&& operacao) -> decltype(operacao()) {
    const double inicio = relogio.now();
    double pausa = 0.1;
    for (;;) {
        try {
            return operacao();
        } catch (const WindowsCallError& e) {
            if (!ehRetencaoPossivel(e.code()) || relogio.now() - inicio >= limites::ARQUIVO_EM_USO) throw;
        }
        relogio.pause(pausa);
        pausa = std::min(pausa * 2, 2.0);
    }
}

}  // namespace trevalo::platform
