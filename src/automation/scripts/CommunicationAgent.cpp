// Portable. The ninth step of the server flow: the communication agent, a WinForms program whose
// controls are reached through the "141b42a" addressing. Its sweeps end quietly; the title wait
// and the wait for the button "ad16" are bounded and fail the step when their time runs out.
#include "automation/Controls.h"
#include "automation/Idioms.h"
#include "automation/scripts/Agents.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "run/Channel.h"
#include "run/RunLog.h"
#include "platform/Machine.h"
#include "system/Processes.h"

namespace trevalo {

namespace {

// Row 17: asks the button whether it is enabled, once a second, until it answers "1"; no answer
// (no instance tag names it) counts like any other.
void esperaBotaoHabilitado(const std::string& control_type, const std::string& control_suffix) {
    const Deadline prazo(limites::BOTAO_HABILITAR);
    for (;;) {
        if (prazo.passou())
            throw TimeoutError("Botão '" + control_suffix + "' não foi habilitado dentro do tempo limite.");
        if (_control_command_141b42a(control_type, control_suffix, "IsEnabled") == "1") return;
        pausa(1);
    }
}

// Rows 1 and 14: within 3 s, answers the dialog whose title contains `titulo` once, 1 s after
// seeing it; a failure ends the sweep, never the step.
void respondeDialogo(const std::string& titulo) {
    varreDialogos({
        .limite = 3,
        .dialogos = {{tituloContem(titulo),
                      [] {
                          pausa(1);
                          clique("[CLASSNN:Button1]");
                      }}},
        .regraDeFalha = FailureRule::Termina,
    });
}

}  // namespace

bool configAgComunica() {
    try {
        if (is_process_running("Agente_comunicacao.exe")) {
            _emit_log("O Agente de comunicação já está em execução. Prosseguindo para a próxima etapa.");
            return true;
        }
        launchDetached("C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento\\Agente_comunicacao.exe");

        // Rows 6-9 replace the old folder: "{HOME}" then "+{END}" select it all before the new one
        // is typed. Rows 10-11 turn to the next tab.
        // clang-format off
        respondeDialogo("Erro");                                                                 //  1, no pause
        esperaTitulo("Agente de Comunicação");                                     pausa(1);     //  2
        teclas("{TAB}");                                                           pausa(0.1);   //  3
        teclas("{DOWN}");                                                          pausa(0.1);   //  4
        _click_141b42a_control("BUTTON", "ad15");                                  pausa(0.1);   //  5
        _click_141b42a_control("EDIT", "ad11");                                    pausa(0.1);   //  6
        teclas("{HOME}");                                                          pausa(0.1);   //  7
        teclas("+{END}");                                                          pausa(0.1);   //  8
        teclas("C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento");   pausa(0.1);   //  9
        _click_141b42a_control("SysTabControl32", "ad11");                         pausa(0.1);   // 10
        teclas("{RIGHT}");                                                         pausa(0.1);   // 11
        _click_141b42a_control("BUTTON", "ad19");                                  pausa(0.1);   // 12
        _click_141b42a_control("BUTTON", "ad13");                                  pausa(0.1);   // 13
        respondeDialogo("Atenção");                                                pausa(3);     // 14
        _click_141b42a_control("BUTTON", "ad13");                                  pausa(3);     // 15
        _click_141b42a_control("BUTTON", "ad17");                                  pausa(3);     // 16
        esperaBotaoHabilitado("BUTTON", "ad16");                                                 // 17, no pause
        _click_141b42a_control("BUTTON", "ad12");                                  pausa(0.1);   // 18
        // clang-format on

        _emit_log("Agente de comunicação configurado com sucesso!");
        return true;
    } catch (...) {
        return falhaDaEtapa("Não foi possível configurar o Agente de comunicação. ");
    }
}

}  // namespace trevalo
