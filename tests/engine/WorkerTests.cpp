/*
 * Runs ExecucaoWorker against a simulated machine and clock and checks what a run leaves behind:
 * its Qt signals, the run log's entries and the summary object. A constructor function turns
 * profile and client code into steps; the worker runs them in order and stops at the first that
 * returns false or throws. What a step sends through channel functions such as _emit_log comes out
 * as the worker's signals, and log messages also reach the run log. Except in the threaded test
 * near the end, the worker runs on the test's own thread, so results can be read as soon as run
 * returns.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <regex>

#include "base/BuildInfo.h"
#include "base/Version.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "run/CurrentClient.h"
#include "engine/ExecucaoWorker.h"
#include "run/RunFacts.h"
#include "run/RunLog.h"
#include "platform/Utf8Path.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

// Runs the worker on the test's own thread and records its signals in emission order.
class Worker : public SimMachineTest {
protected:
    // Sender and slots share one thread, so each slot runs inside the emit and the list is
    // complete when run returns. execucaoResumida is not recorded here; tests that need the
    // summary connect it themselves.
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

// The commit the header names is the build's own (cmake/build-commit.cmake at every build): twelve
// hex digits, marked when the tree had uncommitted changes; never unknown in a build from the repository.
TEST(BuildCommit, IsTheCommitOfTheTreeBuilt) {
    EXPECT_TRUE(std::regex_match(std::string(commitDaCompilacao()), std::regex("[0-9a-f]{12}(-modificado)?")))
        << commitDaCompilacao();
}

TEST_F(Worker, WorkstationSuccessEmitsEverySignalInOrder) {
    const auto sinais = rodar("estacao", "", [](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Instalar Estação", [] { _emit_log("passo"); return true; }},
                                  etapa("Atualizar Estação", true)};
    });
    // Progress is the share of finished steps, sent before and after each one: with two steps 0
    // and 50, then 50 and 100, and 100 once more at the end. The repeats are part of the expected
    // order.
    EXPECT_EQ(sinais, (std::vector<std::string>{
                          "status: Executando etapa 1/2: Instalar Estação", "progresso: 0/100", "log: passo",
                          "progresso: 50/100", "log: Etapa concluída: Instalar Estação",
                          "status: Executando etapa 2/2: Atualizar Estação", "progresso: 50/100", "progresso: 100/100",
                          "log: Etapa concluída: Atualizar Estação", "status: Concluído", "progresso: 100/100",
                          "finalizado: true Processo concluído com sucesso."}));
    // The run's header, each step's end and the summary join the entries the steps write.
    auto log = runLogMessages();
    // Header, two step starts, passo, two step ends and the summary. The signal "Etapa concluída"
    // has no entry of its own: in the run log FIM_ETAPA takes that place. Durations are 0,0 s
    // because no step here advances the simulated clock.
    ASSERT_EQ(log.size(), 7u);
    // The header holds a date and details of the machine, so it is checked by its start and by one
    // fragment rather than as a whole. An empty client code is written as nenhum.
    EXPECT_EQ(log[0].rfind(std::string("INICIO_EXECUCAO: Trevalo v") + VERSAO_TREVALO + " | commit: " + commitDaCompilacao() + " | data: ", 0), 0u) << log[0];
    EXPECT_NE(log[0].find(" | perfil: Estação | código do cliente: nenhum | "), std::string::npos) << log[0];
    EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
              (std::vector<std::string>{"INICIO_ETAPA: Instalar Estação", "passo",
                                        "FIM_ETAPA: 1/2 Instalar Estação | concluída | duração: 0,0 s",
                                        "INICIO_ETAPA: Atualizar Estação",
                                        "FIM_ETAPA: 2/2 Atualizar Estação | concluída | duração: 0,0 s",
                                        "RESUMO_EXECUCAO: Concluído com sucesso. | duração total: 0,0 s\n"
                                        "  1. Instalar Estação — concluída (0,0 s)\n"
                                        "  2. Atualizar Estação — concluída (0,0 s)"}));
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
        // A new machine for each case, since the requests add up in a list and the comparison
        // below wants those of one run.
        platform::sim::SimMachine maquina(clock(), driveC_);
        platform::installMachine(&maquina);
        Pedidos duranteAEtapa;
        rodar("estacao", "", [&](const std::string&, const std::string&) {
            return std::vector<Etapa>{{"Instalar Estação", [&] {
                                           // Read while the step runs: by then the worker must
                                           // have asked to stay awake and not yet let go, which a
                                           // look after the run could not show.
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
            // nome and i are copied because they are gone by the time the worker calls the step;
            // executadas outlives the run and can be taken by reference.
            etapas.push_back({nome, [&executadas, nome, i] {
                                  executadas.push_back(nome);
                                  return i != 3;
                              }});
        }
        return etapas;
    });
    EXPECT_EQ(executadas, (std::vector<std::string>{"etapa 1", "etapa 2", "Instalar Servidor"}));
    // Two of ten steps were done when the third began, hence 20. The Falha status follows
    // directly, with no error line in the log signal, unlike for a step that throws.
    const std::vector<std::string> fim(sinais.end() - 4, sinais.end());
    EXPECT_EQ(fim, (std::vector<std::string>{"status: Executando etapa 3/10: Instalar Servidor", "progresso: 20/100",
                                             "status: Falha", "finalizado: false Falha durante: Instalar Servidor"}));
}

TEST_F(Worker, AFailingStepIsReportedAndDiagnosedAndStopsTheRun) {
    const auto sinais = rodar("estacao", "", [](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Instalar Estação", []() -> bool {
                                       _emit_log("antes");
                                       // The exception is told twice: the log signal carries a
                                       // short sentence with its message, and the run log gets a
                                       // diagnostic that also names its kind. It must not escape
                                       // run.
                                       throw NotFoundError("boom");
                                   }},
                                  etapa("Atualizar Estação", true)};
    });
    EXPECT_EQ(sinais, (std::vector<std::string>{"status: Executando etapa 1/2: Instalar Estação", "progresso: 0/100",
                                                "log: antes", "log: Erro na etapa 'Instalar Estação': boom",
                                                "status: Falha", "finalizado: false Falha durante: Instalar Estação"}));
    const auto log = runLogMessages();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].rfind("INICIO_EXECUCAO: ", 0), 0u);
    EXPECT_EQ(log[1], "INICIO_ETAPA: Instalar Estação");
    EXPECT_EQ(log[2], "antes");
    EXPECT_NE(log[3].find("NotFoundError: boom"), std::string::npos);
    EXPECT_EQ(log[4], "FIM_ETAPA: 1/2 Instalar Estação | falhou: boom | duração: 0,0 s");
    EXPECT_EQ(log[5], "RESUMO_EXECUCAO: Execução finalizada com falha: Falha durante: Instalar Estação | duração total: "
                      "0,0 s\n  1. Instalar Estação — falhou (0,0 s): boom\n  2. Atualizar Estação — não executada");
}

TEST_F(Worker, AFailureOutsideTheStepsEndsTheRunAsUnexpected) {
    const auto sinais = rodar("estacao", "", [](const std::string&, const std::string&) -> std::vector<Etapa> {
        throw IoError("sem fluxo");
    });
    // No step had started, so no status is emitted, not even Falha, and the text says "Erro
    // inesperado" instead of naming a step.
    EXPECT_EQ(sinais, (std::vector<std::string>{"log: Erro inesperado: sem fluxo",
                                                "finalizado: false Erro inesperado: sem fluxo"}));
    const auto log = runLogMessages();
    EXPECT_NE(log.at(1).find("IoError: sem fluxo"), std::string::npos);
    // Without a flow there are no steps to list, and the summary ends after the total duration.
    EXPECT_EQ(log.back(), "RESUMO_EXECUCAO: Execução finalizada com falha: Erro inesperado: sem fluxo | duração total: 0,0 s");
}

// A server run as a technician meets it: the first step downloads and notes what it put on the
// machine, the second fails with a status only (as a wrong FTP password does), the rest never
// run. The log tells it from the header (version, client code) to the summary (the failed step
// and its own text), and the window gets every step's outcome just before the run's end.
TEST_F(Worker, AServerRunsLogAndSummaryTellEveryStepsOutcomeAndDuration) {
    std::vector<std::string> sinais;
    // Declared outside the block below so that the copy taken in the slot is still there once the
    // worker is destroyed.
    std::optional<ResumoDaExecucao> relato;
    {
        // The spaces round the code must be gone wherever it appears: the header and the summary
        // object both show 12345.
        ExecucaoWorker w("servidor", " 12345 ", [this](const std::string&, const std::string&) {
            std::vector<Etapa> etapas{
                {"Baixar arquivo de Banco de Dados",
                 [this] {
                     // Moving the simulated clock inside the step is what gives it a duration: 2.5
                     // s here and 0.4 s in the second step, so the total must be 2,9 s.
                     clock().advance(2.5);
                     _emit_status("Download banco de dados: 100%");
                     _emit_log("Arquivo base.zip baixado com sucesso para C:\\Reruzire\\Dados\\base.zip");
                     _registrar_fato("Banco de dados", "Descompactado em C:\\Reruzire\\Dados.");
                     return true;
                 }},
                {"Baixar arquivos de Instalação e Atualização",
                 [this] {
                     clock().advance(0.4);
                     _emit_log("O caminho da pasta Atualiza na rede é:\n\\\\SERVIDOR\\Atualiza");
                     // The step gives no reason with its false, so the worker takes this status as
                     // the failure text. The log message sent just before it is not used for that.
                     _emit_status("Falha de autenticação FTP.");
                     return false;
                 }}};
            // These would succeed if called, so their "não executada" can only mean that the run
            // stopped at step two.
            for (int i = 3; i <= 10; ++i) etapas.push_back(etapa("etapa " + std::to_string(i), true));
            return etapas;
        });
        QObject::connect(&w, &ExecucaoWorker::execucaoResumida, [&](const ResumoDaExecucao& r) {
            relato = r;
            sinais.push_back("resumida");
        });
        QObject::connect(&w, &ExecucaoWorker::finalizado, [&](bool, const QString&) { sinais.push_back("finalizado"); });
        w.run();
    }
    EXPECT_EQ(sinais, (std::vector<std::string>{"resumida", "finalizado"}));

    const auto log = runLogMessages();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0].rfind(std::string("INICIO_EXECUCAO: Trevalo v") + VERSAO_TREVALO + " | commit: " + commitDaCompilacao() + " | ", 0), 0u) << log[0];
    for (const char* parte : {" | máquina: SERVIDOR | ", " | Windows: Windows 10 Pro 22H2 (10.0.19045, simulado) | ",
                              " | idioma: pt-BR | ", " | usuário: tecnico (administrador) | ", " | perfil: Servidor | ",
                              " | código do cliente: 12345 | "})
        EXPECT_NE(log[0].find(parte), std::string::npos) << parte;
    EXPECT_NE(log[0].find(" | log: " + platform::textoUtf8(LOG_PATH())), std::string::npos);
    EXPECT_EQ(log[1], "INICIO_ETAPA: Baixar arquivo de Banco de Dados");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "FIM_ETAPA: 1/10 Baixar arquivo de Banco de Dados | concluída | duração: 2,5 s"),
              log.end());
    // The end of the failed step and the summary are the last two entries: the eight remaining
    // steps leave neither start nor end after it.
    EXPECT_EQ(log[log.size() - 2],
              "FIM_ETAPA: 2/10 Baixar arquivos de Instalação e Atualização | falhou: Falha de autenticação FTP. | "
              "duração: 0,4 s");
    const std::string& resumo = log.back();
    EXPECT_EQ(resumo.rfind("RESUMO_EXECUCAO: Execução finalizada com falha: Falha durante: Baixar arquivos de "
                           "Instalação e Atualização | duração total: 2,9 s\n",
                           0),
              0u)
        << resumo;
    EXPECT_NE(resumo.find("\n  2. Baixar arquivos de Instalação e Atualização — falhou (0,4 s): Falha de autenticação "
                          "FTP.\n"),
              std::string::npos);
    EXPECT_NE(resumo.find("\n  10. etapa 10 — não executada"), std::string::npos);

    ASSERT_TRUE(relato.has_value());
    EXPECT_EQ(relato->codigo, "12345");
    EXPECT_FALSE(relato->sucesso);
    ASSERT_EQ(relato->etapas.size(), 10u);
    EXPECT_EQ(relato->etapas[0].desfecho, Desfecho::Concluida);
    ASSERT_EQ(relato->etapas[0].fatos.size(), 1u);
    EXPECT_EQ(relato->etapas[0].fatos[0].texto, "Descompactado em C:\\Reruzire\\Dados.");
    // Log messages are kept here and statuses are not: "Download banco de dados: 100%" is absent,
    // and the recorded fact has its own list.
    EXPECT_EQ(relato->etapas[0].mensagens,
              std::vector<std::string>{"Arquivo base.zip baixado com sucesso para C:\\Reruzire\\Dados\\base.zip"});
    EXPECT_EQ(relato->etapas[1].desfecho, Desfecho::Falhou);
    EXPECT_EQ(relato->etapas[1].textoDaFalha, "Falha de autenticação FTP.");
    EXPECT_TRUE(relato->etapas[1].fatos.empty());
    EXPECT_EQ(relato->etapas[2].desfecho, Desfecho::NaoExecutada);
}

// A tool step that finds its tool running succeeds without doing anything, and says so.
TEST_F(Worker, AToolFoundRunningIsDoneWithoutChanges) {
    std::optional<ResumoDaExecucao> relato;
    ExecucaoWorker w("servidor", "1", [](const std::string&, const std::string&) {
        return std::vector<Etapa>{{"Configurar Agendador de Backup", [] {
                                       _emit_log("O Agendador de Backup já está em execução. Prosseguindo para a "
                                                 "próxima etapa.");
                                       // The same true as from a step that did its work, so the
                                       // return value cannot tell the two apart; the outcome and
                                       // the FIM_ETAPA text must still say that nothing was
                                       // changed.
                                       return true;
                                   }}};
    });
    QObject::connect(&w, &ExecucaoWorker::execucaoResumida, [&](const ResumoDaExecucao& r) { relato = r; });
    w.run();
    ASSERT_TRUE(relato.has_value());
    EXPECT_EQ(relato->etapas.at(0).desfecho, Desfecho::JaEmExecucao);
    const auto log = runLogMessages();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "FIM_ETAPA: 1/1 Configurar Agendador de Backup | concluída sem alterações (a ferramenta já "
                        "estava em execução) | duração: 0,0 s"),
              log.end());
}

TEST_F(Worker, TrimsTheCodeAndSetsItAsCurrent) {
    std::string perfilVisto, codigoVisto;
    // The constructor receives the profile as given and the code already trimmed. The current
    // client code is still set after the run, when the last check reads it.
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
                                       // Cut to 32 bits, 4294967346 would become 50 and pass for a
                                       // real percentage. The expected value is the largest int,
                                       // 2147483647; the second call shows that the total is
                                       // limited too, and the third that the limit itself goes
                                       // through unchanged.
                                       _emit_progress(4294967346.0, 100);  // 2^32 + 50
                                       _emit_progress(1e12, 1e12);
                                       _emit_progress(2147483647.0, 100);
                                       return true;
                                   }}};
    });
    // Skips the first two signals, the status and the 0/100 that the worker sends before the
    // step's own.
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
        // The slots are connected only after run, so that they catch nothing of the run itself.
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

// The run log is kept open only while a step's entries come: each step's end lets the file go,
// whether the step succeeded or failed, and so does the end of the run.
TEST_F(Worker, LetsTheRunLogGoAtEachStepsEndAndTheRunsEnd) {
    for (const bool segunda : {true, false}) {
        ExecucaoWorker w("estacao", "", [segunda](const std::string&, const std::string&) {
            // runLogAberto doubles as the result: with the file closed right after its own status,
            // the first step would fail and the second never start.
            return std::vector<Etapa>{{"primeira", [] { _emit_status("na primeira"); return runLogAberto(); }},
                                      {"segunda", [segunda] { _emit_log("na segunda"); return segunda; }}};
        });
        std::vector<std::string> aberto;
        QObject::connect(&w, &ExecucaoWorker::status, [&](const QString& t) {
            aberto.push_back(t.toStdString() + (runLogAberto() ? ": aberto" : ": fechado"));
        });
        bool resultado = false;
        QObject::connect(&w, &ExecucaoWorker::finalizado, [&](bool ok, const QString&) {
            resultado = ok;
            aberto.push_back(std::string("fim") + (runLogAberto() ? ": aberto" : ": fechado"));
        });
        w.run();
        EXPECT_EQ(resultado, segunda);
        // A status of the channel comes after its entry; the worker's own statuses come before
        // the step's first entry (the first step's after the run's opening entry).
        EXPECT_EQ(aberto, (std::vector<std::string>{"Executando etapa 1/2: primeira: aberto", "na primeira: aberto",
                                                    "Executando etapa 2/2: segunda: fechado",
                                                    std::string(segunda ? "Concluído" : "Falha") + ": fechado",
                                                    "fim: fechado"}))
            << segunda;
        // Gives the second pass a closed file to start from, whatever the first left.
        fecharRunLog();
    }
}

// As the window runs it: the worker on a thread of its own, its signals queued to this thread.
// Every signal arrives, in the order of emission, and the steps run on the worker's thread; the
// ThreadSanitizer build runs this test to see the channel and the signals cross threads.
TEST_F(Worker, OnItsOwnThreadEverySignalReachesTheWindowsThreadInOrder) {
    // QCoreApplication keeps referring to argc and argv for as long as it lives, hence the
    // statics.
    static int argc = 1;
    static char nome[] = "trevalo_tests_worker";
    static char* argv[] = {nome, nullptr};
    // A process may have only one application object, and another test may have made it already.
    // It is left alive for tests that come later.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    constexpr int MENSAGENS = 300;
    std::atomic<QThread*> threadDaEtapa{nullptr};
    // Made without a parent, as an object that has one cannot be moved to another thread. The test
    // deletes it itself at the end.
    auto* worker = new ExecucaoWorker("estacao", "", [&](const std::string&, const std::string&) {
        const auto passo = [&](const std::string& prefixo) {
            // prefixo is copied since it is a parameter of passo and gone when the step runs;
            // threadDaEtapa is taken by reference and outlives the thread.
            return [&, prefixo] {
                threadDaEtapa = QThread::currentThread();
                for (int i = 0; i < MENSAGENS; ++i) {
                    _emit_log(prefixo + std::to_string(i));
                    // The modulo keeps the value within 0 to 100. Each fiftieth pass also sends a
                    // text, which arrives as a status after its progress; an empty text sends
                    // none. Over 300 passes that is six statuses, s0 to s250.
                    _emit_progress(i % 101, 100, i % 50 == 0 ? "s" + std::to_string(i) : "");
                }
                return true;
            };
        };
        return std::vector<Etapa>{{"Instalar Estação", passo("a")}, {"Atualizar Estação", passo("b")}};
    });
    QThread thread;
    // Must happen before the start: run is connected to started with the worker as receiver, so it
    // is called on the thread the worker belongs to.
    worker->moveToThread(&thread);
    QObject janela;  // lives on this thread: the slots run here
    std::vector<std::string> s;
    QThread* threadDosSinais = nullptr;
    // With janela as context, Qt queues each call to this thread. Without a context the lambda
    // would run on the emitting thread and change s from there.
    QObject::connect(worker, &ExecucaoWorker::log, &janela, [&](const QString& t) {
        threadDosSinais = QThread::currentThread();
        s.push_back("log: " + t.toStdString());
    });
    QObject::connect(worker, &ExecucaoWorker::status, &janela,
                     [&](const QString& t) { s.push_back("status: " + t.toStdString()); });
    QObject::connect(worker, &ExecucaoWorker::progresso, &janela,
                     [&](int v, int t) { s.push_back("progresso: " + std::to_string(v) + "/" + std::to_string(t)); });
    QEventLoop laco;
    // finalizado is the last signal, and queued calls to one receiver keep their order, so the
    // thread is told to quit only after the rest has been received.
    QObject::connect(worker, &ExecucaoWorker::finalizado, &janela, [&](bool ok, const QString& r) {
        s.push_back(std::string("finalizado: ") + (ok ? "true" : "false") + " " + r.toStdString());
        thread.quit();
    });
    QObject::connect(&thread, &QThread::started, worker, &ExecucaoWorker::run);
    QObject::connect(&thread, &QThread::finished, &laco, &QEventLoop::quit);
    // The worker may run ahead before the loop starts. Nothing is lost: the slot calls, and the
    // quit of laco, wait in this thread's queue until exec handles them.
    thread.start();
    laco.exec();
    // finished is emitted just before the thread really ends. Deleting the worker from here and
    // destroying the QThread both need it to have stopped.
    thread.wait();
    delete worker;

    std::vector<std::string> esperado = {"status: Executando etapa 1/2: Instalar Estação", "progresso: 0/100"};
    for (const char* etapa : {"a", "b"}) {
        if (*etapa == 'b') {
            esperado.insert(esperado.end(), {"progresso: 50/100", "log: Etapa concluída: Instalar Estação",
                                             "status: Executando etapa 2/2: Atualizar Estação", "progresso: 50/100"});
        }
        // Mirrors the loop in passo, so count, texts and order have to change in both together. In
        // total 1223 signals are expected: 2 before, 606 for each step, 4 between the steps and 5
        // at the end.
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
    // "Servidor" with a capital and the unknown "x" must select the same step names. The line
    // asserts that they agree, not which names they are.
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
