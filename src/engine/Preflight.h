// Portable. The checks made on the confirmation page before a run: what would stop the run and is
// known beforehand (the account, the client's folder, the download server, room on C:, the
// rights, the .NET Framework, the tools that already run). They change nothing on the machine or
// on the servers: listings and sizes are read, nothing is written or downloaded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/Cancellation.h"

namespace trevalo {

enum class ResultadoDaVerificacao {
    OK,
    AVISO,  // the run may still work
    FALHA,  // the step will fail
};

struct Verificacao {
    std::size_t etapa = 0;  // the step it concerns, 1-based in the flow; 0 for the machine as a whole
    std::string assunto;    // "Servidor FTP", "Espaço em disco"...
    ResultadoDaVerificacao resultado = ResultadoDaVerificacao::OK;
    std::string razao;      // in Portuguese; never a password
};

// The database unpacked is taken as this many times its archive, for the room it needs on C:.
inline constexpr int FATOR_DE_DESCOMPACTACAO = 4;

const char* textoDoResultado(ResultadoDaVerificacao r);
// "VERIFICACAO: FALHA | etapa 1 – Baixar arquivo de Banco de Dados | Servidor FTP: {razão}".
std::string entradaDeVerificacao(const Verificacao& v, const std::vector<std::string>& nomesDasEtapas);

// Runs every check of the profile's flow in turn, writes each as a "VERIFICACAO: " run log entry
// and hands it to `aoVerificar` as it ends. `retomada`: a resumed run, which may find its own
// partial download in the data folder. The checks are bounded as a whole (limites::VERIFICACAO_*);
// what their time left unchecked is told as a warning. Once `cancelamento` is cancelled they end
// as soon as their waits look (a tenth of a second; a name lookup of the sweep runs to its answer),
// closing their connections, and tell nothing more but one entry that says they were interrupted.
// Never throws.
void executarVerificacao(const std::string& perfil, const std::string& codigo, bool retomada,
                         const std::function<void(const Verificacao&)>& aoVerificar, const Cancellation& cancelamento);

}  // namespace trevalo
