// Portable.
#include "automation/scripts/InstallerWizards.h"

#include <exception>
#include <string>

#include "automation/Idioms.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "run/Channel.h"
#include "run/RunFacts.h"
#include "system/DotNetFramework.h"

namespace trevalo {

namespace {

// Looked for as case-sensitive substrings: titles, then page texts.
const std::string ASSISTENTE_DE_INSTALACAO = "Assistente de Instalação";
const std::string SEGURANCA_DO_WINDOWS = "Segurança do Windows";
const std::string ASSISTENTE_DE_ATUALIZACAO = "Assistente de Atualização";
const std::string PAGINA_IRA_CRIAR = "O assistente irá criar";
const std::string PAGINA_PARA_COMPLETAR = "Para completar a instalação do Solvena";
const std::string PAGINA_TERMINOU = "O Assistente terminou de atualizar";

const std::string BOTAO1 = "[CLASSNN:TNewButton1]";
const std::string BOTAO2 = "[CLASSNN:TNewButton2]";
const std::string BOTAO3 = "[CLASSNN:TNewButton3]";
const std::string BOTAO4 = "[CLASSNN:TNewButton4]";
const std::string BOTAO5 = "[CLASSNN:TNewButton5]";
const std::string RADIO1 = "[CLASSNN:TNewRadioButton1]";
const std::string RADIO2 = "[CLASSNN:TNewRadioButton2]";
const std::string CAIXA1 = "[CLASSNN:TNewCheckBox1]";

const std::string SUCESSO_INSTALACAO = "O sistema Solvena foi instalado com sucesso!";
const std::string SUCESSO_ATUALIZACAO = "O sistema Solvena foi atualizado com sucesso!";

const TimeLimit LIMITE_INSTALACAO{
    limites::INSTALACAO_CONCLUIR, "O Assistente de Instalação não chegou à sua última página dentro do tempo limite."};
const TimeLimit LIMITE_ATUALIZACAO{limites::ATUALIZACAO_CONCLUIR,
                                       "O Assistente de Atualização não terminou de atualizar dentro do tempo limite."};

// DISM's own outcome is not looked at: the installer is started in any case. DISM that cannot
// start at all fails the step.
void exigeNetFramework35() {
    if (check_net_framework()) {
        _registrar_fato(".NET Framework 3.5", "Já estava ativado.");
        return;
    }
    _emit_log("O recurso do Windows .NET Framework 3.5 não está ativado.");
    ativar_net_framework_dism();
}

// clang-format off
// Branch a of both installers' last wait: a driver that Windows cannot verify; the second choice
// installs it.
Branch ramoSegurancaDoWindows() {
    return {tituloContem(SEGURANCA_DO_WINDOWS),
            [] { pausa(1); teclas("{DOWN}"); pausa(0.1); teclas("{ENTER}"); pausa(0.1); },
            After::Continua};
}

// Each row: the operation, then the pause that follows it; the row's number at the end of the line.
// The last wait tests its branches a, b, c in this order on every pass, after reading the title
// and the text; a and b start the next pass at once, only c ends the wait and the step.
void roteiroServidor() {
    esperaTitulo(ASSISTENTE_DE_INSTALACAO);  pausa(1);     // 1
    clique(BOTAO1);                          pausa(0.1);   // 2
    clique(BOTAO2);                          pausa(0.1);   // 3
    clique(RADIO1);                          pausa(0.1);   // 4
    clique(BOTAO2);                          pausa(0.1);   // 5
    clique(CAIXA1);                          pausa(0.1);   // 6
    clique(BOTAO2);                          pausa(1);     // 7
    clique(BOTAO3);                          pausa(0.1);   // 8
    clique(BOTAO4);                          pausa(3);     // 9
    clique(CAIXA1);                          pausa(0.1);   // 10
    clique(BOTAO4);                          pausa(0.1);   // 11
    clique(BOTAO5);                          pausa(0.1);   // 12
    clique(BOTAO5);                          pausa(0.1);   // 13
    clique(BOTAO5);                          pausa(0.1);   // 14
    esperaEmPrimeiroPlano({                                // 15
        .ramos = {
            ramoSegurancaDoWindows(),                                                     // a
            {tituloETextoContem(ASSISTENTE_DE_INSTALACAO, PAGINA_IRA_CRIAR),              // b
             [] { pausa(1);
                  clique(BOTAO5); pausa(0.1);
                  clique(BOTAO5); pausa(0.1);
                  clique(BOTAO5); pausa(0.1); },
             After::Continua},
            {tituloETextoContem(ASSISTENTE_DE_INSTALACAO, PAGINA_PARA_COMPLETAR),         // c
             [] { pausa(1);
                  clique(RADIO2); pausa(1);
                  clique(BOTAO5); pausa(0.1);
                  _emit_log(SUCESSO_INSTALACAO); },
             After::Sai},
        },
        .pausaNaFalta = 1,
        .limite = LIMITE_INSTALACAO,
    });
}

void roteiroEstacao() {
    esperaTitulo(ASSISTENTE_DE_INSTALACAO);  pausa(1);     // 1
    clique(BOTAO1);                          pausa(0.1);   // 2
    clique(BOTAO2);                          pausa(0.1);   // 3
    clique(BOTAO2);                          pausa(0.1);   // 4
    clique(BOTAO2);                          pausa(0.1);   // 5
    clique(BOTAO3);                          pausa(3);     // 6
    clique(CAIXA1);                          pausa(0.1);   // 7
    clique(BOTAO3);                          pausa(0.1);   // 8
    clique(BOTAO4);                          pausa(1);     // 9
    clique(BOTAO4);                          pausa(0.1);   // 10
    clique(BOTAO4);                          pausa(0.1);   // 11
    esperaEmPrimeiroPlano({                                // 12
        .ramos = {
            ramoSegurancaDoWindows(),                                                     // a
            {tituloETextoContem(ASSISTENTE_DE_INSTALACAO, PAGINA_IRA_CRIAR),              // b: no pause first
             [] { clique(BOTAO4); pausa(0.1);
                  clique(BOTAO4); pausa(0.1);
                  clique(BOTAO4); pausa(0.1); },
             After::Continua},
            {tituloETextoContem(ASSISTENTE_DE_INSTALACAO, PAGINA_PARA_COMPLETAR),         // c
             [] { pausa(1);
                  clique(RADIO2); pausa(1);
                  clique(BOTAO4); pausa(0.1);
                  _emit_log(SUCESSO_INSTALACAO); },
             After::Sai},
        },
        .pausaNaFalta = 1,
        .limite = LIMITE_INSTALACAO,
    });
}

void roteiroAtualizacao() {
    esperaTitulo(ASSISTENTE_DE_ATUALIZACAO);  pausa(1);    // 1
    clique(BOTAO1);                           pausa(0.1);  // 2
    clique(BOTAO2);                           pausa(0.1);  // 3
    clique(BOTAO3);                           pausa(0.1);  // 4
    clique(BOTAO3);                           pausa(3);    // 5
    esperaEmPrimeiroPlano({                                // 6
        .ramos = {{tituloETextoContem(ASSISTENTE_DE_ATUALIZACAO, PAGINA_TERMINOU), nullptr, After::Sai}},
        .pausaNaFalta = 1,
        .limite = LIMITE_ATUALIZACAO,
    });                                       pausa(1);
    clique(BOTAO3);                           pausa(0.1);  // 7
    _emit_log(SUCESSO_ATUALIZACAO);
}
// clang-format on

// One failure scope over the whole step. An acquisition failure has been logged by the
// acquisition itself; anything else is logged here with the step's message.
bool executa(const std::string& mensagemDeFalha, void (*antes)(), Acquisition aquisicao, const BaixarArquivos& baixar,
             void (*roteiro)()) {
    try {
        if (antes) antes();
        const auto obtido = _obter_e_iniciar(aquisicao, baixar);
        if (!obtido.iniciado) return false;
        _registrar_fato(aquisicao == Acquisition::Atualizacao ? "Atualização" : "Instalador",
                        "Executado: " + obtido.caminho + ".", obtido.caminho);
        roteiro();
        return true;
    } catch (...) {
        return falhaDaEtapa(mensagemDeFalha);
    }
}

const std::string FALHA_INSTALACAO = "Não foi possível realizar a instalação. ";
const std::string FALHA_ATUALIZACAO = "Não foi possível realizar a atualização. ";

}  // namespace

bool autoInstalaServidorCom(const BaixarArquivos& baixar) {
    return executa(FALHA_INSTALACAO, exigeNetFramework35, Acquisition::InstaladorServidor, baixar, roteiroServidor);
}

bool autoInstalaEstacaoCom(const BaixarArquivos& baixar) {
    return executa(FALHA_INSTALACAO, exigeNetFramework35, Acquisition::InstaladorEstacao, baixar, roteiroEstacao);
}

bool autoAtualizaCom(const BaixarArquivos& baixar) {
    return executa(FALHA_ATUALIZACAO, nullptr, Acquisition::Atualizacao, baixar, roteiroAtualizacao);
}

bool autoInstalaServidor() {
    return autoInstalaServidorCom({});
}
bool autoInstalaEstacao() {
    return autoInstalaEstacaoCom({});
}
bool autoAtualiza() {
    return autoAtualizaCom({});
}

}  // namespace trevalo
