// Simulated office.
#include "office/ProductModels.h"

#include "office/BackupSchedulerModel.h"
#include "office/CommunicationAgentModel.h"
#include "office/DatabaseServerModel.h"
#include "office/InstallerWizardsSetupModel.h"
#include "office/InstallerWizardsUpdateModel.h"
#include "office/ProductUpdateSettingModel.h"
#include "office/UpdateManagerModel.h"
#include "office/VirtualAssistantAgentModel.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

// Puts the product's programs on a simulated machine by calling each model's registration function
// once. Settings reach two of them: the installer gets the image for the files it leaves, and the
// accounting program gets the account for its login. The rest run with their defaults.
void registrarDism(SimMachine& machine) {
    machine.processes().registerCommand(platform::sim::DISM_DO_SISTEMA, TREVALO_DISM_SIM);
}

void registrarProdutoSimulado(SimMachine& machine, const ProductAccount& conta,
                              const std::filesystem::path& imagemDosProgramas) {
    registrarDism(machine);
    SetupPlan plano;
    plano.imagemDosProgramas = imagemDosProgramas;
    registrarInstalador(machine, plano);
    registrarAssistenteDeAtualizacao(machine);
    registrarServidorSolvena(machine);
    // Only the account is set; the other options keep their defaults. The record returned is not
    // kept, so a caller that wants to read it registers this program itself.
    registrarContabil(machine, ProductUpdateSettingOptions{.usuario = conta.usuario, .senha = conta.senha});
    registrarGerenciadorDeAtualizacoes(machine);
    registrarAgendadorDeBackup(machine);
    registrarAgenteDeComunicacao(machine);
    registrarAgenteAssistenteVirtual(machine);
}

}  // namespace trevalo::office
