// Simulated office. The product's virtual-assistant agent, "C:\Reruzire\Agente de Execução do
// Assistente Virtual\AgenteExecucaoAssistenteVirtual.exe": a WinForms window with two tabs, the
// environment on "Geral" and the service's buttons on "Serviço" ("Instalar serviço", then
// "Iniciar serviço", then "Testar conexão", each only after the one before). "Concluir" writes
// CONFIGURACAO_ASSISTENTE_VIRTUAL, closes the window and leaves the agent running
// ("AgenteExecucaoAssistenteVirtual.exe") once its service has been started.
#pragma once

#include <string>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

inline constexpr const char* CONFIGURACAO_ASSISTENTE_VIRTUAL =
    "C:\\Reruzire\\Agente de Execução do Assistente Virtual\\AgenteExecucaoAssistenteVirtual.ini";

struct VirtualAssistantAgentOptions {
    std::string hash = "30495d1";  // the build's application hash ("30495d1" or "13965fa")
    std::string tag = "r4";        // instance tag of its WinForms controls
};

// The window shows 2 s after the program starts.
void registrarAgenteAssistenteVirtual(SimMachine& maquina, VirtualAssistantAgentOptions opcoes = {});

}  // namespace trevalo::office
