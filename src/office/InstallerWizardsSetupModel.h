// Simulated office. The product's installer "Instala.exe": a short preparation window, then the
// "Assistente de Instalação do Solvena", one window per page.
//
// The options pages come first, common to both profiles up to the type page, where "Servidor"
// (TNewRadioButton1) or "Estação" (TNewRadioButton2, selected at first) decides the pages that
// follow and what is installed. The last options page starts the installation, which runs its
// plan in virtual time: file copies, "Segurança do Windows" dialogs that wait for an answer
// ({DOWN} then {ENTER} installs the driver), and the setups of components, whose first page says
// "O assistente irá criar…" and which take three clicks on their forward button. When the plan is
// done the installer leaves its files on drive C and shows its last page, "Para completar a
// instalação do Solvena…", with "Sim, reiniciar…" (TNewRadioButton1, selected) and "Não, vou
// reiniciar…" (TNewRadioButton2); "Concluir" closes it.
//
// What the installer leaves behind:
//   both profiles   C:\Reruzire\contabil.exe
//   server          C:\Program Files\Solvena Sistemas\Servidor Solvena\servidorsolvena.exe
//                     (when "Instalar o Servidor de Banco de Dados Solvena…" was checked)
//                   C:\Reruzire\Utilitários\mantupd.exe and agendador.exe
//                     (when "Instalar os Utilitários…" was checked)
//                   the two agents under C:\Reruzire
//
// Each page has its own buttons, numbered in order, so a click that comes before its page has
// opened names a control the window lacks. Forward buttons, page by page (server | workstation):
//   Bem-vindo 1 | 1; Informações 2 | 2; Tipo de Instalação 2 | 2;
//   server: Servidor de Banco de Dados 2 (check box 1; then half a second of checks), Pasta de
//     Destino 3, Pasta dos Dados 4 (then two seconds), Utilitários 4 (check box 1), Agentes 5,
//     Serviços 5, Pronto para Instalar 5;
//   workstation: Servidor da Rede 2, Pasta de Destino 3 (then two seconds of checks), Atalhos 3
//     (check box 1), Componentes 4 (then half a second), Resumo 4, Pronto para Instalar 4;
//   during the installation, the components' pages and the last page: 5 | 4.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

// One thing the installation does after its options pages, in order.
struct SetupStep {
    enum class Kind {
        Copia,       // copies files for `segundos`
        Seguranca,   // a "Segurança do Windows" dialog; the installation waits for its answer
        Componente,  // a component's setup: three pages, its first "O assistente irá criar…"
    };
    Kind tipo = Kind::Copia;
    double segundos = 0;
    std::string componente;            // Componente: its name, the Start menu folder under "Solvena"
    std::string textoAdicional;        // Componente: a further text on its first page
    double avancarHabilitadoApos = 0;  // Componente: its forward button stays disabled this long
};

struct SetupPlan {
    double abertura = 0.301;  // the preparation window shows this long after the launch
    double preparo = 1.501;   // the wizard's first page replaces it this long after the launch
    double lentidao = 1;      // the checks of the options pages take this many times as long
    std::vector<SetupStep> servidor = planoPadraoDoServidor();
    std::vector<SetupStep> estacao = planoPadraoDaEstacao();
    // The programs left on drive C: two bytes "MZ", or copies of this file when it is set (the
    // host that shows the models as real windows under Windows, which then starts as each of them).
    std::filesystem::path imagemDosProgramas;

    // About forty seconds, two security dialogs, two components.
    static std::vector<SetupStep> planoPadraoDoServidor();
    // About twenty-five seconds, one security dialog, one component.
    static std::vector<SetupStep> planoPadraoDaEstacao();
};

// What one run of the installer did, as far as it got.
struct Installation {
    std::string perfil = "Estação";  // "Servidor" or "Estação", as chosen on the type page
    bool servidorDeBanco = false;
    bool utilitarios = false;
    bool atalhoNaAreaDeTrabalho = false;
    bool instalando = false;                        // the options pages are done
    std::vector<std::string> respostasDeSeguranca;  // "Instalar" or "Não instalar", per dialog
    std::vector<std::string> componentes;           // components whose setup was confirmed
    std::vector<std::string> arquivos;              // left on drive C (Windows paths)
    bool concluida = false;                         // "Concluir" on the last page
    bool reiniciarAgora = false;                    // what the last page said then
};

// The runs of the installer on one machine, in launch order. Read it once the step has returned.
struct SetupRecord {
    std::vector<Installation> execucoes;
};

// Makes the shell start the installer when a file named "Instala.exe" (local or on a share) is
// opened.
void registrarInstalador(SimMachine& machine);
std::shared_ptr<const SetupRecord> registrarInstalador(SimMachine& machine, SetupPlan plano);

}  // namespace trevalo::office
