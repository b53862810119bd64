// Portable. What a step put on the machine, noted for the report left with the client: the
// database file and where it was unpacked (or why not), the installer and the update, the share.
// A step notes facts as it goes; the worker takes them at each step's end.
#pragma once

#include <string>
#include <vector>

namespace trevalo {

struct FatoDaExecucao {
    std::string assunto;  // "Banco de dados", "Instalador", "Compartilhamento"...
    std::string texto;    // in Portuguese, as the client reads it
    // A Windows path of a file the fact is about, whose size and SHA-256 the report gives; empty
    // when the fact names no file.
    std::string arquivo;
    // Windows must restart to finish what the fact tells (DISM's 3010).
    bool reinicio = false;
    // Something that may keep what the run did from working (a share that no workstation can
    // reach): the log, the last page and the report give it as AVISO with what to change.
    bool aviso = false;
};

// Notes one fact; never fails. Any thread may call it.
void _registrar_fato(std::string assunto, std::string texto, std::string arquivo = {}, bool reinicio = false);
// Notes a warning (`texto` says what to change); it goes to the run log as "AVISO: {texto}" too.
void _registrar_aviso(std::string assunto, std::string texto);
// The facts noted since the last call, in order; the store is left empty.
std::vector<FatoDaExecucao> retirarFatos();

}  // namespace trevalo
