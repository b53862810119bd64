// Portable. The seventh step of the server flow: the update manager, a WinForms program whose
// controls are clicked through the "34f5582" addressing. The skip test, the title reads of the
// wait and the keystrokes can fail it; a control that no instance tag names is passed over, but
// a run in which none of the clicks found its control fails.
#include "automation/Controls.h"
#include "automation/Idioms.h"
#include "automation/scripts/UpdateManagerAndBackup.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "run/RunLog.h"
#include "system/Processes.h"

namespace trevalo {

bool configGerAtu() {
    try {
        if (is_process_running("ServicoGerenciadorAtualizacao.exe")) {
            _emit_log("O Gerenciador de Atualizações já está em execução. Prosseguindo para a próxima etapa.");
            return true;
        }
        launchDetached("C:\\Reruzire\\Utilitários\\mantupd.exe");

        // Rows 3-4 turn to the next tab for rows 5-14 (the schedule: "08" to "18", and the update
        // folder), rows 15-16 back to the first for rows 17-19.
        CliquesWinForms cliques;
        // clang-format off
        esperaTitulo("Gerenciador de Atualizações", ReadingMode::SoTitulo); pausa(1);    //  1
        _click_geratu_control("BUTTON", "ad17");                            pausa(0.1);  //  2
        _click_geratu_control("SysTabControl32", "ad11");                   pausa(0.1);  //  3
        teclas("{RIGHT}");                                                  pausa(1);    //  4
        _click_geratu_control("BUTTON", "ad114");                           pausa(0.1);  //  5
        _click_geratu_control("BUTTON", "ad111");                           pausa(0.1);  //  6
        _click_geratu_control("BUTTON", "ad110");                           pausa(0.1);  //  7
        teclas("{TAB}");                                                    pausa(0.1);  //  8
        teclas("08");                                                       pausa(0.1);  //  9
        teclas("{TAB}");                                                    pausa(0.1);  // 10
        teclas("18");                                                       pausa(0.1);  // 11
        teclas("{TAB}{TAB}");                                               pausa(0.1);  // 12
        teclas("C:\\Reruzire\\Atualiza");                                   pausa(0.1);  // 13
        _click_geratu_control("BUTTON", "ad18");                            pausa(0.1);  // 14
        _click_geratu_control("SysTabControl32", "ad11");                   pausa(0.1);  // 15
        teclas("{LEFT}");                                                   pausa(1);    // 16
        _click_geratu_control("BUTTON", "ad12");                            pausa(3);    // 17
        _click_geratu_control("BUTTON", "ad15");                            pausa(3);    // 18
        _click_geratu_control("BUTTON", "ad11");                            pausa(0.1);  // 19
        // clang-format on
        if (cliques.certos() == 0)
            throw AutomationError(
                "Nenhum controle do Gerenciador de Atualizações foi encontrado (o programa pode "
                "ter mudado de versão); nada foi configurado.");

        _emit_log("Gerenciador de Atualizações configurado com sucesso!");
        return true;
    } catch (...) {
        return falhaDaEtapa("Não foi possível configurar o Gerenciador de Atualizações. ");
    }
}

}  // namespace trevalo
