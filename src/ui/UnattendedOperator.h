// The unattended operator of rehearsals and acceptance runs: it makes the operator's choices on
// the intro page ("servidor:CODIGO", "estacao", or "retomar" to take up the last run on this
// machine that did not finish), lets the checks of the confirmation page finish, starts the run, and when the run ends saves a
// screenshot of the execution page and the result line (Trevalo-resultado.txt) beside the run log,
// closes the window and ends the event loop
// with 0 (success) or 3 (failure). A choice that the window refuses leaves the validation text on
// screen, a screenshot of the intro page, and exit code 2.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>

namespace trevalo {

class TrevaloWindow;

class UnattendedOperator : public QObject {
    Q_OBJECT
public:
    static constexpr int SAIDA_SUCESSO = 0;
    static constexpr int SAIDA_ESCOLHA_INVALIDA = 2;
    static constexpr int SAIDA_FALHA = 3;

    UnattendedOperator(TrevaloWindow& janela, QString escolha, std::filesystem::path pastaCapturas);

    static constexpr const char* CAPTURA_INTRO = "Trevalo-intro.png";
    static constexpr const char* CAPTURA_CONFIRMACAO = "Trevalo-confirmacao.png";
    static constexpr const char* CAPTURA_EXECUCAO = "Trevalo-execucao.png";
    static constexpr const char* RESULTADO = "Trevalo-resultado.txt";

private:
    void operar();
    void iniciar();
    void concluir(bool sucesso);
    void capturar(const char* nome);

    TrevaloWindow& janela_;
    QString escolha_;
    std::filesystem::path pasta_;
    bool iniciou_ = false;
};

}  // namespace trevalo
