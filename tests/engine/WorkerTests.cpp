#include <gtest/gtest.h>

#include "base/Errors.h"
#include "engine/Channel.h"
#include "engine/CurrentClient.h"
#include "engine/ExecucaoWorker.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

// Runs the worker on the test's own thread and records its signals in emission order.
class Worker : public SimMachineTest {
protected:
    std::vector<std::string> rodar(const QString& perfil, const QString& codigo, ConstrutorDeFluxo construtor) {
        ExecucaoWorker w(perfil, codigo, std::move(construtor));
        std::vector<std::string> s;
        QObject::connect(&w, &ExecucaoWorker::status, [&](const QString& t) { s.push_back("status: " + t.toStdString()); });
        QObject::connect(&w, &ExecucaoWorker::progresso,
                         [&](int v, int t) { s.push_back("progresso: " + std::to_string(v) + "/" + std::to_string(t)); });
        QObject::connect(&w, &ExecucaoWorker::log, [&](const QString& t) { s.push_back("log: " + t.toStdString()); });
        QObject::connect(&w, &ExecucaoWorker::finalizado, [&](bool ok, const QString& r) {
            s.push_back(std::string("finalizado: ") + (ok ? "true" : "false") + " " + r.toStdString());
        });
        w.run();
        return s;
    }
    static Etapa etapa(const std::string& nome, bool resultado) {
        return {nome, [resultado] { return resultado; }};
    }
};

TEST_F(Worker, WorkstationSuccessEmitsEverySignalInOrder) {
    const auto sinais = rodar("estacao", "", [](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Instalar Estação", [] { _emit_log("passo"); return true; }},
                                  etapa("Atualizar Estação", true)};
    });
    EXPECT_EQ(sinais, (std::vector<std::string>{
                          "status: Executando etapa 1/2: Instalar Estação", "progresso: 0/100", "log: passo",
                          "progresso: 50/100", "log: Etapa concluída: Instalar Estação",
                          "status: Executando etapa 2/2: Atualizar Estação", "progresso: 50/100", "progresso: 100/100",
                          "log: Etapa concluída: Atualizar Estação", "status: Concluído", "progresso: 100/100",
                          "finalizado: true Processo concluído com sucesso."}));
    EXPECT_EQ(runLogMessages(),
              (std::vector<std::string>{"INICIO_ETAPA: Instalar Estação", "passo", "INICIO_ETAPA: Atualizar Estação"}));
}

TEST_F(Worker, AServerStepThatReturnsFalseStopsTheRun) {
    std::vector<std::string> executadas;
    const auto sinais = rodar("servidor", "123", [&](const std::string&, const std::string&) {
        std::vector<Etapa> etapas;
        for (int i = 1; i <= 10; ++i) {
            const std::string nome = i == 3 ? "Instalar Servidor" : "etapa " + std::to_string(i);
            etapas.push_back({nome, [&executadas, nome, i] {
                                  executadas.push_back(nome);
                                  return i != 3;
                              }});
        }
        return etapas;
    });
    EXPECT_EQ(executadas, (std::vector<std::string>{"etapa 1", "etapa 2", "Instalar Servidor"}));
    const std::vector<std::string> fim(sinais.end() - 4, sinais.end());
    EXPECT_EQ(fim, (std::vector<std::string>{"status: Executando etapa 3/10: Instalar Servidor", "progresso: 20/100",
                                             "status: Falha", "finalizado: false Falha durante: Instalar Servidor"}));
}

TEST_F(Worker, AFailingStepIsReportedAndDiagnosedAndStopsTheRun) {
    const auto sinais = rodar("estacao", "", [](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Instalar Estação", []() -> bool {
                                       _emit_log("antes");
                                       throw NotFoundError("boom");
                                   }},
                                  etapa("Atualizar Estação", true)};
    });
    EXPECT_EQ(sinais, (std::vector<std::string>{"status: Executando etapa 1/2: Instalar Estação", "progresso: 0/100",
                                                "log: antes", "log: Erro na etapa 'Instalar Estação': boom",
                                                "status: Falha", "finalizado: false Falha durante: Instalar Estação"}));
    const auto log = runLogMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "INICIO_ETAPA: Instalar Estação");
    EXPECT_EQ(log[1], "antes");
    EXPECT_NE(log[2].find("NotFoundError: boom"), std::string::npos);
}

TEST_F(Worker, AFailureOutsideTheStepsEndsTheRunAsUnexpected) {
    const auto sinais = rodar("estacao", "", [](const std::string&, const std::string&) -> std::vector<Etapa> {
        throw IoError("sem fluxo");
    });
    EXPECT_EQ(sinais, (std::vector<std::string>{"log: Erro inesperado: sem fluxo",
                                                "finalizado: false Erro inesperado: sem fluxo"}));
    EXPECT_NE(runLogMessages().at(0).find("IoError: sem fluxo"), std::string::npos);
}

TEST_F(Worker, TrimsTheCodeAndSetsItAsCurrent) {
    std::string perfilVisto, codigoVisto;
    rodar("qualquer", "  ABC12 ", [&](const std::string& p, const std::string& c) {
        perfilVisto = p;
        codigoVisto = c;
        return std::vector<Etapa>{etapa("x", true)};
    });
    EXPECT_EQ(perfilVisto, "qualquer");
    EXPECT_EQ(codigoVisto, "ABC12");
    EXPECT_EQ(CLIENTE_CODIGO_ATUAL(), "ABC12");
}

TEST_F(Worker, LeavesTheChannelEmptyAfterTheRun) {
    for (const bool sucesso : {true, false}) {
        ExecucaoWorker w("estacao", "", [sucesso](const std::string&, const std::string&) {
            return std::vector<Etapa>{etapa("x", sucesso)};
        });
        std::vector<std::string> depois;
        w.run();
        // The worker still lives: a message after its run must reach neither it nor anyone.
        QObject::connect(&w, &ExecucaoWorker::log, [&](const QString& t) { depois.push_back(t.toStdString()); });
        QObject::connect(&w, &ExecucaoWorker::status, [&](const QString& t) { depois.push_back(t.toStdString()); });
        QObject::connect(&w, &ExecucaoWorker::progresso, [&](int, int) { depois.push_back("progresso"); });
        events.clear();
        _emit_log("depois");
        _emit_status("depois");
        _emit_progress(1, 2, "depois");
        EXPECT_TRUE(depois.empty()) << sucesso;
        EXPECT_TRUE(events.empty()) << sucesso;
    }
}

TEST(Flows, ProfileSelectsTheFlowWithItsStepNames) {
    auto nomes = [](const std::vector<Etapa>& etapas) {
        std::vector<std::string> n;
        for (const auto& e : etapas) n.push_back(e.nome);
        return n;
    };
    EXPECT_EQ(nomes(fluxoPadrao("estacao", "")), (std::vector<std::string>{"Instalar Estação", "Atualizar Estação"}));
    EXPECT_EQ(nomes(fluxoPadrao("Servidor", "1")), nomes(fluxoPadrao("x", "")));
    EXPECT_EQ(nomes(fluxoPadrao("servidor", "1")),
              (std::vector<std::string>{"Baixar arquivo de Banco de Dados", "Baixar arquivos de Instalação e Atualização",
                                        "Instalar Servidor", "Atualizar Servidor",
                                        "Configurar Servidor de Banco de Dados", "Configurar Atualização Solvena",
                                        "Configurar Gerenciador de Atualizações", "Configurar Agendador de Backup",
                                        "Configurar Agente de Comunicação",
                                        "Configurar Agente de Execução do Assistente Virtual"}));
}

}  // namespace trevalo::test
