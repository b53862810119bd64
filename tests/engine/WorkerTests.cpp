#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <functional>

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

// The machine is kept awake, display on, while the steps run, and let go when the run ends,
// however it ends.
TEST_F(Worker, KeepsTheMachineAwakeForTheRunOnly) {
    using Pedidos = std::vector<bool>;
    struct Caso {
        const char* nome;
        std::function<bool()> passo;
    };
    const std::vector<Caso> casos = {
        {"sucesso", [] { return true; }},
        {"etapa falha", [] { return false; }},
        {"etapa lança", []() -> bool { throw IoError("quebrou"); }},
    };
    for (const auto& c : casos) {
        platform::sim::SimMachine maquina(clock(), driveC_);
        platform::installMachine(&maquina);
        Pedidos duranteAEtapa;
        rodar("estacao", "", [&](const std::string&, const std::string&) {
            return std::vector<Etapa>{{"Instalar Estação", [&] {
                                           duranteAEtapa = maquina.shell().keepAwakeRequests();
                                           return c.passo();
                                       }}};
        });
        EXPECT_EQ(duranteAEtapa, Pedidos{true}) << c.nome;
        EXPECT_EQ(maquina.shell().keepAwakeRequests(), (Pedidos{true, false})) << c.nome;
        platform::installMachine(&sim());
    }
    // A flow that cannot even be built still lets go.
    rodar("estacao", "", [](const std::string&, const std::string&) -> std::vector<Etapa> { throw IoError("sem fluxo"); });
    EXPECT_EQ(sim().shell().keepAwakeRequests(), (Pedidos{true, false}));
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

TEST_F(Worker, AStepsProgressBeyondTheSignalsRangeStaysAtItsEnd) {
    const auto sinais = rodar("estacao", "", [](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"x", [] {
                                       _emit_progress(4294967346.0, 100);  // 2^32 + 50
                                       _emit_progress(1e12, 1e12);
                                       _emit_progress(2147483647.0, 100);
                                       return true;
                                   }}};
    });
    EXPECT_EQ(std::vector<std::string>(sinais.begin() + 2, sinais.begin() + 5),
              (std::vector<std::string>{"progresso: 2147483647/100", "progresso: 2147483647/2147483647",
                                        "progresso: 2147483647/100"}));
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

// As the window runs it: the worker on a thread of its own, its signals queued to this thread.
// Every signal arrives, in the order of emission, and the steps run on the worker's thread; the
// ThreadSanitizer build runs this test to see the channel and the signals cross threads.
TEST_F(Worker, OnItsOwnThreadEverySignalReachesTheWindowsThreadInOrder) {
    static int argc = 1;
    static char nome[] = "trevalo_tests_worker";
    static char* argv[] = {nome, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    constexpr int MENSAGENS = 300;
    std::atomic<QThread*> threadDaEtapa{nullptr};
    auto* worker = new ExecucaoWorker("estacao", "", [&](const std::string&, const std::string&) {
        const auto passo = [&](const std::string& prefixo) {
            return [&, prefixo] {
                threadDaEtapa = QThread::currentThread();
                for (int i = 0; i < MENSAGENS; ++i) {
                    _emit_log(prefixo + std::to_string(i));
                    _emit_progress(i % 101, 100, i % 50 == 0 ? "s" + std::to_string(i) : "");
                }
                return true;
            };
        };
        return std::vector<Etapa>{{"Instalar Estação", passo("a")}, {"Atualizar Estação", passo("b")}};
    });
    QThread thread;
    worker->moveToThread(&thread);
    QObject janela;  // lives on this thread: the slots run here
    std::vector<std::string> s;
    QThread* threadDosSinais = nullptr;
    QObject::connect(worker, &ExecucaoWorker::log, &janela, [&](const QString& t) {
        threadDosSinais = QThread::currentThread();
        s.push_back("log: " + t.toStdString());
    });
    QObject::connect(worker, &ExecucaoWorker::status, &janela,
                     [&](const QString& t) { s.push_back("status: " + t.toStdString()); });
    QObject::connect(worker, &ExecucaoWorker::progresso, &janela,
                     [&](int v, int t) { s.push_back("progresso: " + std::to_string(v) + "/" + std::to_string(t)); });
    QEventLoop laco;
    QObject::connect(worker, &ExecucaoWorker::finalizado, &janela, [&](bool ok, const QString& r) {
        s.push_back(std::string("finalizado: ") + (ok ? "true" : "false") + " " + r.toStdString());
        thread.quit();
    });
    QObject::connect(&thread, &QThread::started, worker, &ExecucaoWorker::run);
    QObject::connect(&thread, &QThread::finished, &laco, &QEventLoop::quit);
    thread.start();
    laco.exec();
    thread.wait();
    delete worker;

    std::vector<std::string> esperado = {"status: Executando etapa 1/2: Instalar Estação", "progresso: 0/100"};
    for (const char* etapa : {"a", "b"}) {
        if (*etapa == 'b') {
            esperado.insert(esperado.end(), {"progresso: 50/100", "log: Etapa concluída: Instalar Estação",
                                             "status: Executando etapa 2/2: Atualizar Estação", "progresso: 50/100"});
        }
        for (int i = 0; i < MENSAGENS; ++i) {
            esperado.push_back("log: " + std::string(etapa) + std::to_string(i));
            esperado.push_back("progresso: " + std::to_string(i % 101) + "/100");
            if (i % 50 == 0) esperado.push_back("status: s" + std::to_string(i));
        }
    }
    esperado.insert(esperado.end(), {"progresso: 100/100", "log: Etapa concluída: Atualizar Estação", "status: Concluído",
                                     "progresso: 100/100", "finalizado: true Processo concluído com sucesso."});
    EXPECT_EQ(s, esperado);
    EXPECT_EQ(threadDaEtapa.load(), &thread);
    EXPECT_EQ(threadDosSinais, QThread::currentThread());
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
