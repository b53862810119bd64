// Simulated office. The product's backup scheduler, "C:\Reruzire\Utilitários\agendador.exe": a
// window with four tabs in which backup entries are made one at a time. "Novo" starts an entry
// and puts the focus in its name, "Confirmar" takes the name; the tabs hold its type and time, its
// destination with two folders, and how long copies are kept. "Salvar" adds the entry to
// CONFIGURACAO_AGENDADOR and gives the focus back to the tab control; "Ativar agendamentos"
// starts the scheduler's service ("ServicoAgendador.exe"); "Fechar" closes the window.
#pragma once

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

inline constexpr const char* CONFIGURACAO_AGENDADOR = "C:\\Reruzire\\Utilitários\\agendador.ini";

// The window shows 2 s after the program starts, with `botoes` controls of class Button
// ("Button1" to "Button49" in the current build; an older build with fewer lacks the last ones:
// "Ativar agendamentos" is Button43, "Fechar" Button48, "Salvar" Button49). At least 10.
void registrarAgendadorDeBackup(SimMachine& maquina, int botoes = 49);

}  // namespace trevalo::office
