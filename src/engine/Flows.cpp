// Portable.
#include "engine/Flows.h"

#include "acquire/ClientDatabase.h"
#include "acquire/UpdateShare.h"
#include "automation/scripts/Agents.h"
#include "automation/scripts/DatabaseServer.h"
#include "automation/scripts/InstallerWizards.h"
#include "automation/scripts/ProductUpdateSetting.h"
#include "automation/scripts/UpdateManagerAndBackup.h"

namespace trevalo {

// Two fixed step lists, one for the server and one for the workstation, each pairing a displayed
// name with the function that does the step. Order matters: a false return stops the run, and the
// preflight checks read the first recorded step as the database download. Those checks also find a
// step's position by its exact name, so a renamed step must be renamed there too. The client code
// is captured by copy, which lets the list outlive the argument.
std::vector<Etapa> _fluxo_servidor(const std::string& codigo_cliente) {
    return {
        {"Baixar arquivo de Banco de Dados", [codigo_cliente] { return baixaBanco(codigo_cliente); }},
        {"Baixar arquivos de Instalação e Atualização", _etapa_baixar_instalacao_atualizacao},
        {"Instalar Servidor", autoInstalaServidor},
        {"Atualizar Servidor", autoAtualiza},
        {"Configurar Servidor de Banco de Dados", configGerServidor},
        {"Configurar Atualização Solvena", configSolvenaAtualiza},
        {"Configurar Gerenciador de Atualizações", configGerAtu},
        {"Configurar Agendador de Backup", configAgBackup},
        {"Configurar Agente de Comunicação", configAgComunica},
        {"Configurar Agente de Execução do Assistente Virtual", configAgVirtual},
    };
}

std::vector<Etapa> _fluxo_estacao() {
    return {
        {"Instalar Estação", autoInstalaEstacao},
        {"Atualizar Estação", autoAtualiza},
    };
}

}  // namespace trevalo
