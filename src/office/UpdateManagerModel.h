// Simulated office. The product's update manager, "C:\Reruzire\Utilitários\mantupd.exe": a
// WinForms window with two tabs. "Editar" unlocks the settings; on the "Agendamento" tab the
// automatic update, its daily frequency, the hours between which it runs and the update folder;
// "Aplicar" takes that tab's values and "Salvar" writes them to CONFIGURACAO_GERENCIADOR;
// "Iniciar serviço" starts the update service ("ServicoGerenciadorAtualizacao.exe"); "Fechar"
// closes the window.
#pragma once

#include <string>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

inline constexpr const char* CONFIGURACAO_GERENCIADOR = "C:\\Reruzire\\Utilitários\\mantupd.ini";

// The window shows 1.5 s after the program starts. Its WinForms controls carry the instance tag
// `tag` (one that the scripts know, or any other), with the application hash "34f5582".
void registrarGerenciadorDeAtualizacoes(SimMachine& maquina, const std::string& tag = "r7");

}  // namespace trevalo::office
