// The four tool steps one after the other on one machine, as the server flow runs them: each
// leaves its tool configured and running, with nothing on the desktop that the next one would
// mistake for its own window, and a second run skips all four.
#include <gtest/gtest.h>

#include <filesystem>

#include "automation/scripts/Agents.h"
#include "automation/scripts/UpdateManagerAndBackup.h"
#include "office/BackupSchedulerModel.h"
#include "office/CommunicationAgentModel.h"
#include "office/UpdateManagerModel.h"
#include "office/VirtualAssistantAgentModel.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

using namespace platform::sim;
using namespace office;
using Linhas = std::vector<std::string>;

using ToolsInSequence = SimMachineTest;

TEST_F(ToolsInSequence, TheFourToolsConfiguredInARowThenSkippedOnASecondRun) {
    // Only the file's presence matters here. What each program shows and does once launched comes
    // from the model registered for it below, so a program without a model would start and never
    // open a window.
    for (const auto* programa :
         {"C:\\Reruzire\\Utilitários\\mantupd.exe", "C:\\Reruzire\\Utilitários\\agendador.exe",
          "C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento\\Agente_comunicacao.exe",
          "C:\\Reruzire\\Agente de Execução do Assistente Virtual\\AgenteExecucaoAssistenteVirtual.exe"})
        writeFile(onDriveC(programa), "MZ");
    registrarGerenciadorDeAtualizacoes(sim());
    registrarAgendadorDeBackup(sim());
    registrarAgenteDeComunicacao(sim(), {.erroAoIniciar = true});
    // Neither the first hash nor the first tag the step tries, so each click has to get through 26
    // addresses that don't exist before it reaches this one.
    registrarAgenteAssistenteVirtual(sim(), {.hash = "13965fa", .tag = "r5"});

    // One list drives both runs, because the log lines and process names expected below are
    // compared in this order.
    const auto etapas = {configGerAtu, configAgBackup, configAgComunica, configAgVirtual};
    for (const auto etapa : etapas) EXPECT_TRUE(etapa());
    EXPECT_EQ(logs(),
              (Linhas{"Gerenciador de Atualizações configurado com sucesso!",
                      "Agendador de Backup configurado com sucesso!", "Agente de comunicação configurado com sucesso!",
                      "Agente de Execução do Assistente Virtual configurado com sucesso!"}));
    EXPECT_TRUE(sim().desktop().windows().empty());
    for (const auto* arquivo : {CONFIGURACAO_GERENCIADOR, CONFIGURACAO_AGENDADOR, CONFIGURACAO_AGENTE_COMUNICACAO,
                                CONFIGURACAO_ASSISTENTE_VIRTUAL})
        EXPECT_TRUE(std::filesystem::exists(onDriveC(arquivo))) << arquivo;
    // The whole list is compared, so a leftover configuration program would fail it too. The first
    // two tools leave a service under another name than the program launched; the two agents run
    // under their own executable's name.
    EXPECT_EQ(sim().processes().runningNames(),
              (Linhas{"ServicoGerenciadorAtualizacao.exe", "ServicoAgendador.exe", "Agente_comunicacao.exe",
                      "AgenteExecucaoAssistenteVirtual.exe"}));

    // Without this the second run's messages would be compared together with the four success
    // lines of the first.
    events.clear();
    // The launches are not cleared with the events, so the second run is measured against this
    // count.
    const auto lancamentos = sim().shell().calls().size();
    for (const auto etapa : etapas) EXPECT_TRUE(etapa());
    EXPECT_EQ(logs(), (Linhas{
                          "O Gerenciador de Atualizações já está em execução. Prosseguindo para a próxima etapa.",
                          "O Agendador de Backup já está em execução. Prosseguindo para a próxima etapa.",
                          "O Agente de comunicação já está em execução. Prosseguindo para a próxima etapa.",
                          "O Agente de Execução do Assistente Virtual já está em execução. Prosseguindo para a "
                          "próxima etapa.",
                      }));
    // The messages alone would not prove a skip; an unchanged count shows that no program was
    // launched again.
    EXPECT_EQ(sim().shell().calls().size(), lancamentos);
}

}  // namespace trevalo::test
