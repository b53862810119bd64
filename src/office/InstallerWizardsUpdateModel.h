// Simulated office. The product's update program (a file such as "Atualizacao_01.exe" or
// "Atualiza_02.exe", started from "C:\Reruzire\Atualiza" or from a host's "Atualiza" share): the
// "Assistente de Atualização do Solvena", one window per page.
//
// Forward buttons, page by page: Bem-vindo 1, Informações 2, Pasta do Solvena 3, Pronto para
// Atualizar 3 ("Atualizar"); then the update runs for its duration, and the last page, "O
// Assistente terminou de atualizar o Solvena…", closes with "Concluir" (3), which records the
// update as applied. Without "C:\Reruzire\contabil.exe" there is nothing to update: the program
// shows only a message with an "OK" button.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

struct UpdatePlan {
    double abertura = 0.801;  // the first page shows this long after the launch
    double duracao = 20.001;  // the update itself, from "Atualizar" to the last page
};

struct AppliedUpdate {
    std::string arquivo;          // the update program as it was opened (a Windows path)
    bool produtoAusente = false;  // it found no product to update
    bool atualizando = false;     // "Atualizar" was pressed
    bool concluida = false;       // "Concluir" on the last page
};

// The runs of the update program on one machine, in launch order. Read it once the step has
// returned.
struct UpdateRecord {
    std::vector<AppliedUpdate> execucoes;
};

// Makes the shell start the update program when a file whose name begins "Atualiza" and ends
// ".exe" is opened.
void registrarAssistenteDeAtualizacao(SimMachine& machine);
std::shared_ptr<const UpdateRecord> registrarAssistenteDeAtualizacao(SimMachine& machine,
                                                                              UpdatePlan plano);

}  // namespace trevalo::office
