// Simulated machine.
#include "platform/sim/product/ProdutoSimulado.h"

#include "platform/sim/product/AgendadorDeBackup.h"
#include "platform/sim/product/AgenteAssistenteVirtual.h"
#include "platform/sim/product/AgenteDeComunicacao.h"
#include "platform/sim/product/AssistenteDeAtualizacao.h"
#include "platform/sim/product/AssistenteDeInstalacao.h"
#include "platform/sim/product/Contabil.h"
#include "platform/sim/product/GerenciadorDeAtualizacoes.h"
#include "platform/sim/product/ServidorSolvena.h"

namespace trevalo::platform::sim {

// Makes the product's programs known to a simulated machine, with one registration call for each
// program. All of them work on the same machine object. The account is handed to registrarContabil
// alone, as its user and password options; the other registrations take nothing but the machine,
// so a different login changes only that program's setup.
void registrarProdutoSimulado(SimMachine& machine, const ContaDoProduto& conta) {
    registrarInstalador(machine);
    registrarAssistenteDeAtualizacao(machine);
    registrarServidorSolvena(machine);
    registrarContabil(machine, OpcoesContabil{.usuario = conta.usuario, .senha = conta.senha});
    registrarGerenciadorDeAtualizacoes(machine);
    registrarAgendadorDeBackup(machine);
    registrarAgenteDeComunicacao(machine);
    registrarAgenteAssistenteVirtual(machine);
}

}  // namespace trevalo::platform::sim
