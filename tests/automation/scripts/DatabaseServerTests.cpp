// configGerServidor against the model of the database server utility, on its transcript.
//
// Times: every desktop operation costs 0.002 s; the utility's main window shows 0.501 s after the
// launch, its "Atenção" (when asked for) at 0.801, the file dialog 0.301 s after Button12, the
// service is installed 2.001 s after Button7 and the "Aviso" shows 1.501 s after Button9.
#include <gtest/gtest.h>

#include "automation/scripts/DatabaseServer.h"
#include "office/DatabaseServerModel.h"
#include "platform/sim/SimPrograms.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using namespace platform::sim;
using namespace office;

namespace {

const char* const UTILITARIO = "C:\\Program Files\\Solvena Sistemas\\Servidor Solvena\\servidorsolvena.exe";
const char* const BANCO = "C:\\Reruzire\\Dados\\contabil.db";
const char* const SUCESSO = "Servidor de Banco de Dados configurado com sucesso!";
const char* const FALHA = "Não foi possível configurar o Servidor de Banco de Dados. ";

}  // namespace

class DatabaseServer : public RecordedMachineTest {
protected:
    void SetUp() override {
        RecordedMachineTest::SetUp();
        writeFile(onDriveC(UTILITARIO), "MZ");
        writeFile(onDriveC(BANCO), "banco");
    }
    std::shared_ptr<const DatabaseServerRecord> utilitario(DatabaseServerOptions opcoes = {}) {
        return registrarServidorSolvena(sim(), opcoes);
    }
};

TEST_F(DatabaseServer, WithTheAttentionDialogEveryRowRunsWithItsPauseAndTheServerIsConfigured) {
    const auto registro = utilitario({.atencao = true});
    EXPECT_TRUE(configGerServidor());

    EXPECT_EQ(transcript().actions(), (std::vector<std::string>{
                                          // row 1: "Atenção" seen at 0.802, answered 1 s later; the sweep ends
                                          "0.804 pausa(1)",
                                          "1.804 controlClick('', '[CLASSNN:Button3]')",
                                          "1.806 pausa(1)",
                                          "2.806 controlClick('', '[CLASSNN:Button12]')",  // 2
                                          "2.808 pausa(0.1)",
                                          "3.112 pausa(1)",  // 3: the file dialog seen at 3.110
                                          "4.112 sendKeys('C:\\Reruzire\\Dados\\contabil.db')",  // 4
                                          "4.114 pausa(0.1)",
                                          "4.214 controlClick('', '[CLASSNN:Button2]')",  // 5
                                          "4.216 pausa(1)",
                                          "5.216 controlClick('', '[CLASSNN:Edit1]')",  // 6
                                          "5.218 pausa(0.1)",
                                          "5.318 sendKeys('-ti0')",  // 7
                                          "5.320 pausa(0.1)",
                                          "5.420 controlClick('', '[CLASSNN:Button14]')",  // 8
                                          "5.422 pausa(0.1)",
                                          "5.522 controlClick('', '[CLASSNN:Button7]')",  // 9
                                          "5.524 pausa(3)",
                                          "8.524 controlClick('', '[CLASSNN:Button9]')",  // 10
                                          "8.526 pausa(0.1)",
                                          "10.030 pausa(1)",                               // 11: "Aviso" seen at 10.028
                                          "11.030 controlClick('', '[CLASSNN:Button1]')",  // 12
                                          "11.032 pausa(1)",
                                          "12.032 controlClick('', '[CLASSNN:Button8]')",  // 13
                                          "12.034 pausa(0.1)",
                                          std::string("12.134 log '") + SUCESSO + "'",
                                      }));
    // The sweep and both waits poll without a pause, reading the title and the text every pass.
    EXPECT_EQ(Transcript::folded(transcript().only({"winGetTitle"})),
              (std::vector<std::string>{
                  "0.000 winGetTitle('[active]') = '' ×125",
                  "0.500 winGetTitle('[active]') = 'Servidor Solvena - Configuração' ×75",
                  "0.800 winGetTitle('[active]') = 'Atenção'",
                  "2.908 winGetTitle('[active]') = 'Servidor Solvena - Configuração' ×50",
                  "3.108 winGetTitle('[active]') = 'Localizar arquivo'",
                  "8.626 winGetTitle('[active]') = 'Servidor Solvena - Configuração' ×350",
                  "10.026 winGetTitle('[active]') = 'Aviso'",
              }));
    EXPECT_EQ(transcript().only({"winGetText"}).size(), transcript().only({"winGetTitle"}).size());

    // What the utility was given, and what it left on the machine.
    EXPECT_TRUE(registro->atencaoRespondida);
    EXPECT_EQ(registro->bancoDeDados, BANCO);
    EXPECT_EQ(registro->parametros, "-ti0");
    EXPECT_TRUE(registro->servidorIniciado);
    EXPECT_TRUE(registro->fechado);
    EXPECT_EQ(sim().processes().runningNames(), std::vector<std::string>{"dbsrv17.exe"});
    EXPECT_EQ(sim().registry().readLocalMachine(CHAVE_SERVIDOR_SOLVENA, "BancoDeDados").text, BANCO);
    EXPECT_EQ(sim().registry().readLocalMachine(CHAVE_SERVIDOR_SOLVENA, "Parametros").text, "-ti0");
    ASSERT_EQ(sim().shell().calls().size(), 1u);
    EXPECT_EQ(sim().shell().calls()[0].file, UTILITARIO);
    EXPECT_EQ(sim().shell().calls()[0].parameters, "");
    EXPECT_EQ(logs(), std::vector<std::string>{SUCESSO});
}

TEST_F(DatabaseServer, WithoutTheAttentionDialogTheSweepRunsItsThreeSecondsAndClicksNothing) {
    const auto registro = utilitario();
    EXPECT_TRUE(configGerServidor());

    const auto acoes = transcript().actions();
    ASSERT_GE(acoes.size(), 2u);
    // The last pass began at 3.000 (not more than 3 s in), the next would begin at 3.004.
    EXPECT_EQ(acoes[0], "3.004 pausa(1)");
    EXPECT_EQ(acoes[1], "4.004 controlClick('', '[CLASSNN:Button12]')");
    EXPECT_EQ(transcript().only({"winGetTitle"}).at(750),
              "3.000 winGetTitle('[active]') = 'Servidor Solvena - Configuração'");
    EXPECT_EQ(registro->parametros, "-ti0");
    EXPECT_TRUE(registro->servidorIniciado);
    EXPECT_EQ(logs(), std::vector<std::string>{SUCESSO});
}

TEST_F(DatabaseServer, ARunningDatabaseServerInAnyLetterCaseSkipsTheStep) {
    for (const char* processo : {"dbsrv16.exe", "DBSRV17.EXE", "DbSrv16.Exe", "dbsrv17.exe"}) {
        SCOPED_TRACE(processo);
        events.clear();
        transcript().restart();
        sim().processes().start(processo);
        const auto registro = utilitario();

        EXPECT_TRUE(configGerServidor());
        EXPECT_EQ(logs(), std::vector<std::string>{
                              "O Servidor de Banco de Dados já está em execução. Prosseguindo para a próxima etapa."});
        EXPECT_EQ(registro->inicios, 0);
        EXPECT_TRUE(sim().shell().calls().empty());
        EXPECT_EQ(transcript().lines().size(), 1u);  // the log line alone
        sim().processes().stop(processo);
    }
}

TEST_F(DatabaseServer, ASecondRunFindsTheServerThatTheFirstStartedAndSkips) {
    const auto registro = utilitario();
    ASSERT_TRUE(configGerServidor());
    EXPECT_TRUE(configGerServidor());
    EXPECT_EQ(registro->inicios, 1);
    EXPECT_EQ(logs().back(), "O Servidor de Banco de Dados já está em execução. Prosseguindo para a próxima etapa.");
}

TEST_F(DatabaseServer, ASecondAttentionIsNotAnsweredAndTheMissingButtonFailsTheStep) {
    const auto registro = utilitario({.atencao = true});
    // Another "Atenção" right after the first has been answered (at 1.806).
    sim().desktop().after(1.901, [this] {
        auto& outra = sim().desktop().open<SimWindow>("Atenção");
        outra.add("Static", "Licença expira em 5 dias.");
        outra.add("Button", "OK");
    });
    EXPECT_FALSE(configGerServidor());

    // The click looks for Button12 from 2.806 on, every 0.1 s for 10 s; the last look fails the step.
    const auto cliques = transcript().only({"controlClick"});
    ASSERT_EQ(cliques.size(), 1u + 100u);
    EXPECT_EQ(cliques[0], "1.804 controlClick('', '[CLASSNN:Button3]')");
    EXPECT_EQ(cliques[1], "2.806 controlClick('', '[CLASSNN:Button12]') falhou");
    EXPECT_EQ(cliques.back(), "12.904 controlClick('', '[CLASSNN:Button12]') falhou");
    EXPECT_EQ(logs(), std::vector<std::string>{std::string(FALHA) +
                                               "Controle '[CLASSNN:Button12]' não encontrado na janela 'Atenção'."});
    EXPECT_FALSE(registro->servidorIniciado);
}

TEST_F(DatabaseServer, AFailingReadEndsTheSweepOnlyAndTheStepGoesOn) {
    const auto registro = utilitario();
    sim().desktop().failNext("winGetText", 1, "Acesso negado.");
    EXPECT_TRUE(configGerServidor());

    const auto acoes = transcript().actions();
    ASSERT_GE(acoes.size(), 2u);
    EXPECT_EQ(transcript().lines().at(1), "0.002 winGetText('[active]') falhou");
    EXPECT_EQ(acoes[0], "0.004 pausa(1)");
    EXPECT_EQ(acoes[1], "1.004 controlClick('', '[CLASSNN:Button12]')");
    EXPECT_TRUE(registro->servidorIniciado);
}

TEST_F(DatabaseServer, ADatabaseFileThatIsNotThereLeavesTheFileDialogsMessageAndFailsTheStep) {
    std::filesystem::remove(onDriveC(BANCO));
    const auto registro = utilitario();
    EXPECT_FALSE(configGerServidor());

    EXPECT_EQ(logs(),
              std::vector<std::string>{std::string(FALHA) +
                                       "Controle '[CLASSNN:Edit1]' não encontrado na janela 'Localizar arquivo'."});
    EXPECT_EQ(registro->bancoDeDados, "");
    EXPECT_FALSE(registro->servidorIniciado);
    EXPECT_TRUE(sim().processes().runningNames().empty());
}

// Bounded waits: ten minutes of polling each, so without recording and with slower operations
// (0.05 s each) to keep the passes few.
class DatabaseServerTimeouts : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        writeFile(onDriveC(UTILITARIO), "MZ");
        sim().desktop().setOperationCost(0.05);
    }
};

TEST_F(DatabaseServerTimeouts, AFileDialogThatNeverShowsFailsTheStepAfterTenMinutes) {
    // A utility whose Button12 opens nothing.
    addProgram(sim(), fileNamed("servidorsolvena.exe"), [](SimDesktop& d, const std::string&) {
        auto& janela = d.open<SimWindow>("Servidor Solvena");
        for (int i = 0; i < 14; ++i) janela.add("Button");
    });
    EXPECT_FALSE(configGerServidor());
    EXPECT_EQ(logs(), std::vector<std::string>{std::string(FALHA) +
                                               "Janela 'Localizar arquivo' não apareceu dentro do tempo limite."});
    // The wait began at 4.25 (the sweep's last pass at 3.0, its pause, row 2 and its pause); its
    // first pass that would begin beyond 600 s fails it.
    EXPECT_NEAR(clock().now(), 604.35, 1e-6);
    // The run log has the failure's diagnostic (kind and place) before the step's message.
    const auto registro = runLogMessages();
    ASSERT_EQ(registro.size(), 2u);
    EXPECT_EQ(registro[0].rfind("TimeoutError: Janela 'Localizar arquivo'", 0), 0u) << registro[0];
    EXPECT_EQ(registro[1], logs().at(0));
}

}  // namespace trevalo::test
