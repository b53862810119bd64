// Simulated office. The product's database server utility "servidorsolvena.exe": its main
// window, the "Atenção" that may show in front of it at start, the "Localizar arquivo" dialog in
// which the database file is chosen, and the "Aviso" that tells the server has started. Once
// configured and started, the database server process runs on the machine and the utility keeps
// its configuration in the registry, as the real one does.
//
// Main window "Servidor Solvena - Configuração": Static2 shows the chosen database, Edit1 takes
// the server's options; Button12 "Localizar..." opens the file dialog, Button14 applies the
// options, Button7 installs the service (2 s), Button9 starts the server (1.5 s, then "Aviso"),
// Button8 closes the window. "Localizar arquivo": Edit1 (focused) and Button2 "Abrir"; a file
// that does not exist on the machine gets a second "Localizar arquivo" with only a Static and
// Button1 "OK". Without a database, Button7 shows an "Erro" (Static, Button1); so does Button9
// before the service is installed.
#pragma once

#include <memory>
#include <string>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

struct DatabaseServerOptions {
    double atrasoJanela = 0.501;   // from the launch to the main window
    bool atencao = false;          // an "Atenção" shows in front of the main window
    double atrasoAtencao = 0.801;  // from the launch; Button3 "OK" closes it
    std::string processo = "dbsrv17.exe";
};

struct DatabaseServerRecord {
    int inicios = 0;                 // launches of the utility
    bool atencaoRespondida = false;  // "OK" of the "Atenção"
    std::string bancoDeDados;        // the file accepted by "Localizar arquivo"
    std::string parametros;          // the options applied with Button14
    bool servicoInstalado = false;
    bool servidorIniciado = false;  // the server process was started
    bool fechado = false;           // the main window was closed with Button8
};

// The registry key of the utility's configuration (values "BancoDeDados" and "Parametros",
// written when the server starts).
inline constexpr const char* CHAVE_SERVIDOR_SOLVENA = "SOFTWARE\\Solvena Sistemas\\Servidor Solvena";

// Registers the utility; the record tells what it was given.
std::shared_ptr<const DatabaseServerRecord> registrarServidorSolvena(SimMachine& machine,
                                                                        DatabaseServerOptions opcoes);
void registrarServidorSolvena(SimMachine& machine);

}  // namespace trevalo::office
