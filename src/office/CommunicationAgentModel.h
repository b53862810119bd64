// Simulated office. The product's communication agent, "C:\Reruzire\Agente de Comunicação com o
// Solvena Atendimento\Agente_comunicacao.exe": a WinForms window with two tabs. On
// "Configuração" the connection mode, "Iniciar com o Windows" and the agent's folder (an old one
// filled in); on "Serviço" "Registrar como serviço do Windows" and the service's buttons, of
// which "Testar conexão" becomes enabled a while after "Iniciar serviço". "Salvar" writes the
// settings to CONFIGURACAO_AGENTE_COMUNICACAO, after an "Atenção" dialog when the folder changed;
// "Concluir" closes the window and leaves the agent running ("Agente_comunicacao.exe") once its
// service has been started.
#pragma once

#include <string>

#include "platform/sim/SimMachine.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

inline constexpr const char* CONFIGURACAO_AGENTE_COMUNICACAO =
    "C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento\\Agente_comunicacao.ini";
inline constexpr const char* PASTA_ANTIGA_AGENTE_COMUNICACAO = "C:\\Program Files (x86)\\Solvena\\Agente";

struct CommunicationAgentOptions {
    std::string tag = "r9";       // instance tag of its WinForms controls (application hash "141b42a")
    bool erroAoIniciar = false;   // an "Erro" dialog over the window, 1.2 s after the start
    bool atencaoAoSalvar = true;  // the "Atenção" dialog, 0.3 s after "Salvar" with a new folder
    double conectaEm = 5;         // seconds from "Iniciar serviço" to "Testar conexão" enabled
};

// The window shows 1 s after the program starts.
void registrarAgenteDeComunicacao(SimMachine& maquina, CommunicationAgentOptions opcoes = {});

}  // namespace trevalo::office
