// The unattended operator of rehearsals, acceptance runs and the engines that run Trevalo on many
// machines: it makes the operator's choices on the intro page ("servidor:CODIGO", "estacao", or
// "retomar" to take up the last run on this machine that did not finish), lets the checks of the
// confirmation page finish, starts the run, and when the run ends saves a screenshot of the
// execution page and the result line (Trevalo-resultado.txt) beside the run log, closes the window
// and ends the event loop with the run's exit code (0, 3010, or 3). A choice that the window
// refuses, nothing to resume, or a session that is locked leaves a screenshot of the intro page,
// a result "recusada" and exit code 2; with SOMENTE_SE_NECESSARIO, a machine that this Trevalo
// already set up for the same choice ends at once with "nada_a_fazer" and 0.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <string>

#include "run/RunRecord.h"
#include "engine/RunResult.h"

namespace trevalo {

class TrevaloWindow;

class UnattendedOperator : public QObject {
    Q_OBJECT
public:
    UnattendedOperator(TrevaloWindow& janela, QString escolha, std::filesystem::path pastaCapturas);

    static constexpr const char* CAPTURA_INTRO = "Trevalo-intro.png";
    static constexpr const char* CAPTURA_CONFIRMACAO = "Trevalo-confirmacao.png";
    static constexpr const char* CAPTURA_EXECUCAO = "Trevalo-execucao.png";
    static constexpr const char* RESULTADO = "Trevalo-resultado.txt";

private:
    void operar();
    void iniciar();
    void concluir(bool sucesso);
    void recusar(const std::string& perfil, const std::string& codigo, const std::string& motivo);
    void nadaAFazer(const RegistroDaExecucao& registro);
    void terminarSemEtapas(const ResumoDaExecucao& relato, ResultadoParaOMotor m);
    void capturar(const char* nome);

    TrevaloWindow& janela_;
    QString escolha_;
    std::filesystem::path pasta_;
    bool iniciou_ = false;
};

}  // namespace trevalo
