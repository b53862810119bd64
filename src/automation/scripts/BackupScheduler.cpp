// Portable. The eighth step of the server flow: the backup scheduler. Its folders are created
// before the launch; its controls are plain ClassNNs, and a click on one that the foreground
// window lacks fails the step, as does a failing folder creation, read or keystroke.
#include "automation/Controls.h"
#include "automation/Idioms.h"
#include "automation/scripts/UpdateManagerAndBackup.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "run/RunLog.h"
#include "platform/Machine.h"
#include "system/Processes.h"

namespace trevalo {

namespace {

// Typed into the scheduler as they stand, forward slashes included.
const std::string PASTA_BACKUP = "C:/Reruzire/Backup";
const std::string PASTA_BACKUP_COMPLETO = "C:/Reruzire/Backup/Completo";

// Creates the folder, with any missing parent, unless it is there; a failure goes to the step.
void criaPastaSeFaltar(const std::string& pasta) {
    auto& arquivos = platform::machine().files();
    if (!arquivos.isDirectory(pasta)) arquivos.createDirectories(pasta);
}

}  // namespace

bool configAgBackup() {
    try {
        if (is_process_running("ServicoAgendador.exe")) {
            _emit_log("O Agendador de Backup já está em execução. Prosseguindo para a próxima etapa.");
            return true;
        }
        criaPastaSeFaltar(PASTA_BACKUP);
        criaPastaSeFaltar(PASTA_BACKUP_COMPLETO);
        launchDetached("C:\\Reruzire\\Utilitários\\agendador.exe");

        // Rows 2-16 fill the entry "Completo" with its two folders, rows 17-29 the entry
        // "Modificações" with "1200"; the keys move the focus and change selections in exactly
        // this order.
        // clang-format off
        esperaTitulo("Agendador de Backup");                pausa(1);    //  1
        teclas("{DOWN}");                                   pausa(0.1);  //  2
        clique("[CLASSNN:Button6]");                        pausa(0.1);  //  3
        teclas("Completo");                                 pausa(0.1);  //  4
        clique("[CLASSNN:Button2]");                        pausa(0.1);  //  5
        teclas("+{TAB}+{TAB}+{TAB}");                       pausa(0.1);  //  6
        teclas("{RIGHT}");                                  pausa(0.1);  //  7
        teclas("{TAB}{TAB}{TAB}{TAB}");                     pausa(0.1);  //  8
        teclas("{DOWN}{DOWN}");                             pausa(0.1);  //  9
        teclas("{TAB}");                                    pausa(0.1);  // 10
        teclas(PASTA_BACKUP);                               pausa(0.1);  // 11
        teclas("{TAB}{TAB}");                               pausa(0.1);  // 12
        teclas("{DOWN}{DOWN}");                             pausa(0.1);  // 13
        teclas("{TAB}");                                    pausa(0.1);  // 14
        teclas(PASTA_BACKUP_COMPLETO);                      pausa(0.1);  // 15
        clique("[CLASSNN:Button49]");                       pausa(3);    // 16
        teclas("{LEFT}");                                   pausa(0.1);  // 17
        clique("[CLASSNN:Button6]");                        pausa(0.1);  // 18
        teclas("Modificações");                             pausa(0.1);  // 19
        clique("[CLASSNN:Button2]");                        pausa(0.1);  // 20
        teclas("{TAB}{TAB}");                               pausa(0.1);  // 21
        teclas("{DOWN}");                                   pausa(0.1);  // 22
        teclas("{TAB}");                                    pausa(0.1);  // 23
        teclas("1200");                                     pausa(0.1);  // 24
        teclas("+{TAB}+{TAB}+{TAB}+{TAB}+{TAB}+{TAB}");     pausa(0.1);  // 25
        teclas("{RIGHT}{RIGHT}{RIGHT}");                    pausa(0.1);  // 26
        teclas("{TAB}");                                    pausa(0.1);  // 27
        teclas("{UP}");                                     pausa(0.1);  // 28
        clique("[CLASSNN:Button49]");                       pausa(3);    // 29
        clique("[CLASSNN:Button43]");                       pausa(3);    // 30
        clique("[CLASSNN:Button48]");                                    // 31, no pause
        // clang-format on

        _emit_log("Agendador de Backup configurado com sucesso!");
        return true;
    } catch (...) {
        return falhaDaEtapa("Não foi possível configurar o Agendador de Backup. ");
    }
}

}  // namespace trevalo
