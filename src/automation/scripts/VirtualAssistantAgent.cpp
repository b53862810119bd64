// Portable. The tenth step of the server flow: the virtual-assistant agent, a WinForms program
// built under one of two application hashes; its controls are tried under "30495d1", then
// "13965fa". The skip test, the title wait and the keystrokes can fail it, and so does a run in
// which none of its clicks found its control.
#include "automation/Controls.h"
#include "automation/Idioms.h"
#include "automation/scripts/Agents.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "run/RunLog.h"
#include "system/Processes.h"

namespace trevalo {

bool configAgVirtual() {
    try {
        if (is_process_running("AgenteExecucaoAssistenteVirtual.exe")) {
            _emit_log(
                "O Agente de Execução do Assistente Virtual já está em execução. "
                "Prosseguindo para a próxima etapa.");
            return true;
        }
        launchDetached("C:\\Reruzire\\Agente de Execução do Assistente Virtual\\AgenteExecucaoAssistenteVirtual.exe");

        CliquesWinForms cliques;
        // clang-format off
        esperaTitulo("Agente de Execução do Assistente Virtual");  pausa(1);    // 1
        teclas("{TAB}");                                            pausa(0.1);  // 2
        teclas("{DOWN}");                                           pausa(0.1);  // 3
        teclas("+{TAB}{RIGHT}");                                    pausa(1);    // 4
        _click_agvirtual_control("BUTTON", "ad15");                 pausa(0.1);  // 5
        _click_agvirtual_control("BUTTON", "ad12");                 pausa(3);    // 6
        _click_agvirtual_control("BUTTON", "ad17");                 pausa(3);    // 7
        _click_agvirtual_control("BUTTON", "ad13");                 pausa(0.1);  // 8
        // clang-format on
        if (cliques.certos() == 0)
            throw AutomationError(
                "Nenhum controle do Agente de Execução do Assistente Virtual foi encontrado "
                "(o programa pode ter mudado de versão); nada foi configurado.");

        _emit_log("Agente de Execução do Assistente Virtual configurado com sucesso!");
        return true;
    } catch (...) {
        return falhaDaEtapa("Não foi possível configurar o Agente de Execução do Assistente Virtual. ");
    }
}

}  // namespace trevalo
