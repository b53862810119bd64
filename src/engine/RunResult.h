// Portable. What a run leaves for the engine that started it (Ansible, PDQ Deploy, Intune, an RMM
// agent): the exit code, in Windows Installer's conventions that those engines read, and
// Trevalo-resultado.json beside the run log, whose form docs/trevalo-resultado.schema.json gives.
#pragma once

#include <chrono>
#include <string>

#include "base/ExitCodes.h"
#include "engine/RunSummary.h"

namespace trevalo {

inline constexpr const char* ARQUIVO_DE_RESULTADO = "Trevalo-resultado.json";

// How the run ended, for the engine.
struct ResultadoParaOMotor {
    std::string resultado = "falha";  // "sucesso", "falha", "recusada", "ocupada", "nada_a_fazer"
    int codigoSaida = SAIDA_FALHA;
    bool reinicioNecessario = false;
    std::string motivo;  // for a refused run: why, in Portuguese
    std::chrono::system_clock::time_point fim{};
    std::string log;             // paths as the machine names them
    std::string relatorioHtml;
    std::string relatorioPdf;
};

// Whether a step of the run noted that Windows must restart.
bool reinicioNecessario(const ResumoDaExecucao& r);
// The result and exit code of a run that went through its steps.
ResultadoParaOMotor resultadoDaExecucao(const ResumoDaExecucao& r);

// "concluida", "concluida_sem_alteracoes", "falhou", "nao_executada", "feita_antes".
const char* desfechoParaOMotor(Desfecho d);

// The header of a run that does not go through its steps (refused, or nothing to do): who, where,
// when, which Trevalo.
ResumoDaExecucao relatoSemEtapas(const std::string& perfil, const std::string& codigo);

// The whole JSON text, UTF-8.
std::string resultadoEmJson(const ResumoDaExecucao& r, const ResultadoParaOMotor& m);

}  // namespace trevalo
