// Portable. How a run went, step by step, as the run log's header, step ends and summary tell it,
// and as the window's last page and the client's report show it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "run/RunFacts.h"
#include "platform/Machine.h"

namespace trevalo {

enum class Desfecho {
    NaoExecutada,  // the run stopped before it
    Concluida,
    JaEmExecucao,  // done without doing anything: its tool already ran
    Falhou,
    FeitaAntes,    // a resumed run found it done by the run it takes up, and did not run it
};

// One message a step sent through the channel, in order.
struct MensagemDaEtapa {
    bool status = false;  // a status line, else a log line
    std::string texto;
};

struct ResultadoDaEtapa {
    std::string nome;
    Desfecho desfecho = Desfecho::NaoExecutada;
    double duracao = 0;              // seconds, on the machine's clock
    std::string textoDaFalha;        // for a failed step: its own text
    std::vector<std::string> mensagens;  // what it logged
    std::vector<FatoDaExecucao> fatos;   // what it put on the machine
    std::chrono::system_clock::time_point feitaEm{};  // for a step done before: when it ended
};

struct ResumoDaExecucao {
    std::string versao;  // VERSAO_TREVALO, "1.1.0"
    std::string commit;  // the commit the program was built from (base/BuildInfo.h)
    std::string perfil;  // "servidor" or "estacao"
    std::string codigo;  // the client code; empty for a workstation
    platform::MachineFacts maquina;
    bool administrador = false;
    std::string pastaDoPrograma;
    std::string arquivoDoLog;
    bool logNaPastaAlternativa = false;
    std::chrono::system_clock::time_point inicio{};
    double duracao = 0;  // seconds
    bool terminou = false;
    bool sucesso = false;
    std::string resumo;  // the worker's summary: "Falha durante: {nome}"...
    std::vector<ResultadoDaEtapa> etapas;
};

// The step's outcome from what it returned and what it said: a successful step whose tool was
// found running is "done without doing anything"; a failed step's own text is taken from its
// messages (the conventional "Não foi possível ... {e}" line first, then a failure status such as
// "Falha de autenticação FTP.").
Desfecho desfechoDaEtapa(bool ok, const std::vector<MensagemDaEtapa>& mensagens);
std::string textoDaFalhaDaEtapa(const std::vector<MensagemDaEtapa>& mensagens);

// "concluída", "concluída sem alterações (a ferramenta já estava em execução)", "falhou",
// "não executada", "concluída na execução anterior".
std::string textoDoDesfecho(Desfecho d);
// The same for one step: a step done before says when ("…, em 16/12/2026 14:30:05").
std::string textoDoDesfecho(const ResultadoDaEtapa& e);
// "0,4 s", "12,0 s", "2 min 05 s", "1 h 02 min".
std::string duracaoLegivel(double segundos);
// "16/12/2026 14:30:05" in local time.
std::string dataLegivel(std::chrono::system_clock::time_point instante);
// "Concluído com sucesso." or "Execução finalizada com falha: {resumo}".
std::string resultadoLegivel(const ResumoDaExecucao& r);
// One line per step: "2. Baixar … — falhou (0,4 s): {texto}".
std::string linhaDaEtapa(const ResultadoDaEtapa& e, std::size_t idx);

// The run log's entries, with their prefixes.
std::string entradaDeInicio(const ResumoDaExecucao& r);
std::string entradaDeFimDeEtapa(const ResultadoDaEtapa& e, std::size_t idx, std::size_t total);
std::string entradaDeResumo(const ResumoDaExecucao& r);

// What the technician should check, in Portuguese: for a failed run, what its failure calls for;
// for any run, each fact a step noted as NOT done ("NÃO foi ativado: ..."). Empty after a success
// that left no such fact.
std::vector<std::string> oQueVerificar(const ResumoDaExecucao& r);
// The warnings the steps noted (a share that no workstation can reach…), each saying what to
// change, in the steps' order; after a success as well as after a failure.
std::vector<std::string> avisosDaExecucao(const ResumoDaExecucao& r);

}  // namespace trevalo
