// Portable.
#include "automation/scripts/DatabaseServer.h"

#include <exception>
#include <string>

#include "automation/Controls.h"
#include "automation/Idioms.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "system/Processes.h"

namespace trevalo {

namespace {

// Drives the database server's utility through a fixed script of clicks, keystrokes and pauses. A
// server process that is already running ends the step early with success; otherwise the utility
// is launched and the rows run strictly in order, each relying on the window state the earlier
// ones left. An exception from any of it lands in the single catch, which supplies the step's
// result.
const char* const PROCESSOS_DO_SERVIDOR[] = {"dbsrv16.exe", "dbsrv17.exe"};
const char* const UTILITARIO = "C:\\Program Files\\Solvena Sistemas\\Servidor Solvena\\servidorsolvena.exe";
const char* const BANCO_DO_CLIENTE = "C:\\Reruzire\\Dados\\contabil.db";

}  // namespace

// clang-format off
// The utility opens with an optional "Atenção" in front; the database file is chosen in its
// "Localizar arquivo" dialog, "-ti0" goes to its option box, the service is installed and
// started, and the closing "Aviso" is answered. Rows 3 and 11 wait at most
// limites::JANELA_APARECER.
bool configGerServidor() {
    try {
        // Either process name is enough to skip the step, and the test comes before the launch, so
        // a running server is not configured again.
        for (const char* processo : PROCESSOS_DO_SERVIDOR)
            if (is_process_running(processo)) {
                _emit_log("O Servidor de Banco de Dados já está em execução. Prosseguindo para a próxima etapa.");
                return true;
            }
        launchDetached(UTILITARIO);

        // The dialog is optional: after 3 s without it, the script simply goes on to row 2.
        varreDialogos({                                                               // 1
            .limite = 3,
            .dialogos = {{tituloContem("Atenção"), [] { pausa(1); clique("[CLASSNN:Button3]"); }}},
            .regraDeFalha = FailureRule::Termina,
        });                                                                   pausa(1);
        clique("[CLASSNN:Button12]");                                         pausa(0.1);  // 2
        // The path in row 4 is sent as plain keystrokes, so the dialog must be up before typing
        // starts.
        esperaTitulo("Localizar arquivo");                                    pausa(1);    // 3
        teclas(BANCO_DO_CLIENTE);                                             pausa(0.1);  // 4
        clique("[CLASSNN:Button2]");                                          pausa(1);    // 5
        // Puts the focus in the option box, where row 7's keystrokes must land.
        clique("[CLASSNN:Edit1]");                                            pausa(0.1);  // 6
        teclas("-ti0");                                                       pausa(0.1);  // 7
        clique("[CLASSNN:Button14]");                                         pausa(0.1);  // 8
        clique("[CLASSNN:Button7]");                                          pausa(3);    // 9
        clique("[CLASSNN:Button9]");                                          pausa(0.1);  // 10
        // A timeout here throws, so the success message below is not logged.
        esperaTitulo("Aviso");                                                pausa(1);    // 11
        clique("[CLASSNN:Button1]");                                          pausa(1);    // 12
        clique("[CLASSNN:Button8]");                                          pausa(0.1);  // 13

        _emit_log("Servidor de Banco de Dados configurado com sucesso!");
        return true;
    } catch (...) {
        return falhaDaEtapa("Não foi possível configurar o Servidor de Banco de Dados. ");
    }
}
// clang-format on

}  // namespace trevalo
