// Simulated machine.
#include "platform/sim/product/ProdutoSimulado.h"

#include "platform/sim/product/AgendadorDeBackup.h"
#include "platform/sim/product/AgenteAssistenteVirtual.h"
#include "platform/sim/product/AgenteDeComunicacao.h"
#include "platform/sim/product/Contabil.h"
#include "platform/sim/product/GerenciadorDeAtualizacoes.h"
#include "platform/sim/product/ServidorSolvena.h"

namespace trevalo::platform::sim {

void registrarProdutoSimulado(SimMachine& machine) {
    registrarServidorSolvena(machine);
    registrarContabil(machine);
    registrarGerenciadorDeAtualizacoes(machine);
    registrarAgendadorDeBackup(machine);
    registrarAgenteDeComunicacao(machine);
    registrarAgenteAssistenteVirtual(machine);
}

}  // namespace trevalo::platform::sim
