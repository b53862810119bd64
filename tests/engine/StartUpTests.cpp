/*
 * Checks how an argument list becomes a Windows command line, and what executarInicializacao does
 * before it hands over to the window: the rights check, the relaunch with elevation, the first log
 * entries, the message box on failure and the exit code. The fixture passes a callback in place of
 * the window and notes whether it was reached. The simulated machine has to be set up before
 * iniciar; the calls and boxes its shell recorded are read afterwards.
 */
#include <gtest/gtest.h>

#include "base/BuildInfo.h"
#include "base/Version.h"
#include "base/Errors.h"
#include "run/RunLog.h"
#include "engine/StartUp.h"
#include "platform/Utf8Path.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

TEST(WindowsQuoting, ArgumentsComeOutAsTheCRuntimeSplitsThem) {
    struct Caso {
        std::vector<std::string> args;
        std::string linha;
    };
    const Caso casos[] = {
        {{}, ""},
        {{"a", "b"}, "a b"},
        {{"com espaço"}, "\"com espaço\""},
        {{"tab\taqui"}, "\"tab\taqui\""},
        {{""}, "\"\""},
        {{"diz\"oi"}, "diz\\\"oi"},
        {{"c:\\pasta\\"}, "c:\\pasta\\"},
        {{"c:\\minha pasta\\"}, "\"c:\\minha pasta\\\\\""},
        {{"a\\\\\"b"}, "a\\\\\\\\\\\"b"},
        {{"x\\y z"}, "\"x\\y z\""},
    };
    for (const auto& caso : casos) EXPECT_EQ(juntarArgumentosWindows(caso.args), caso.linha);
}

class StartUp : public SimMachineTest {
protected:
    // The callback returns codigoDoMain, so a test can tell the window's exit code from one chosen
    // by the start-up; mainChamado stays false when the start-up ends without it.
    int iniciar(std::vector<std::string> argv = {"Trevalo.exe"}) {
        return executarInicializacao(argv, [this] {
            mainChamado = true;
            return codigoDoMain;
        });
    }
    bool mainChamado = false;
    int codigoDoMain = 0;
};

TEST_F(StartUp, AsAdministratorNotesItAndRunsTheWindow) {
    // Seven is neither the 0 of a relaunch nor the 1 of a failure, so it can only come from the
    // callback.
    codigoDoMain = 7;
    EXPECT_EQ(iniciar(), 7);
    EXPECT_TRUE(mainChamado);
    EXPECT_EQ(runLogMessages(), std::vector<std::string>{"started as admin"});
    EXPECT_EQ(sim().shell().titles(), std::vector<std::string>{std::string("Trevalo v") + VERSAO_TREVALO});
    EXPECT_TRUE(sim().shell().calls().empty());
}

TEST_F(StartUp, WithoutRightsRequestsTheElevatedCopyWithTheSameArguments) {
    sim().shell().setAdmin(false);
#ifdef _WIN32
    const std::string programa = "C:\\Programas\\Trevalo\\Trevalo.exe", pasta = "C:\\Programas\\Trevalo";
#else
    const std::string programa = "/opt/app/Trevalo.exe", pasta = "/opt/app";
#endif
    // The first element is the program itself and must not turn up among the parameters; the
    // others are quoted where needed, and the marker is added last.
    EXPECT_EQ(iniciar({programa, "a b", "c"}), 0);
    EXPECT_FALSE(mainChamado);
    EXPECT_TRUE(runLogMessages().empty());
    const auto chamadas = sim().shell().calls();
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(chamadas[0].verb, "runas");
    EXPECT_EQ(chamadas[0].file, platform::textoUtf8(platform::executablePath()));
    EXPECT_EQ(chamadas[0].parameters, "\"a b\" c --trevalo-copia-elevada");
    EXPECT_EQ(chamadas[0].directory, pasta);
    EXPECT_EQ(chamadas[0].showCommand, 1);
    EXPECT_TRUE(sim().shell().messageBoxes().empty());
}

// Drive mappings belong to the logon session that made them, and the elevated copy runs in
// another one: started from Z:, it is relaunched by the share behind Z:.
TEST_F(StartUp, FromAMappedDriveTheCopyIsNamedByItsUncPath) {
    sim().shell().setAdmin(false);
    const std::string exe = platform::textoUtf8(platform::executablePath());
    const std::string pasta = platform::textoUtf8(platform::executablePath().parent_path());
    sim().shell().mapDrive(pasta, "\\\\SERVIDOR01\\Programas");
    EXPECT_EQ(iniciar({exe, "x"}), 0);
    const auto chamadas = sim().shell().calls();
    ASSERT_EQ(chamadas.size(), 1u);
    // pasta has no trailing separator, so the rest of exe starts with one and joins the share as
    // it is.
    EXPECT_EQ(chamadas[0].file, "\\\\SERVIDOR01\\Programas" + exe.substr(pasta.size()));
    EXPECT_EQ(chamadas[0].directory, "\\\\SERVIDOR01\\Programas");
    EXPECT_EQ(chamadas[0].parameters, "x --trevalo-copia-elevada");
}

// The line goes to the run log, and the same text to a message box: no window exists yet, and a
// refused prompt must not end the program unseen.
TEST_F(StartUp, ElevationFailuresReachTheLogAndAMessageBoxAndExitWithOne) {
    struct Caso {
        std::function<void(platform::sim::SimShell&)> preparar;
        std::vector<std::string> argumentos;
        std::string linha;
    };
    const Caso casos[] = {
        {[](auto& s) { s.setAdmin(false); s.setRunasResult(5); }, {"Trevalo.exe"},
         "Falha ao elevar privilégios: Não foi possível solicitar elevação de privilégios (código 5)."},
        {[](auto& s) { s.setAdminFailure("Acesso negado."); }, {"Trevalo.exe"},
         "Falha ao elevar privilégios: Não foi possível verificar privilégios administrativos: IsUserAnAdmin falhou "
         "com o código 1: Acesso negado."},
        // The copy that was asked for and is still without rights (UAC off, a standard user):
        // no further copy, or each one would start the next.
        {[](auto& s) { s.setAdmin(false); }, {"Trevalo.exe", "a", "--trevalo-copia-elevada"},
         "Falha ao elevar privilégios: o Trevalo foi reiniciado com o pedido de direitos de administrador e continua "
         "sem eles (o Controle de Conta de Usuário está desativado ou esta conta não é de administrador). Entre com "
         "uma conta de administrador ou use \"Executar como administrador\"."},
    };
    for (const auto& caso : casos) {
        // Log, machine and flag are renewed for each case: entries or boxes left by the case
        // before would break the exact comparisons below.
        std::filesystem::remove(LOG_PATH());
        platform::sim::SimMachine maquina(clock(), driveC_);
        platform::installMachine(&maquina);
        caso.preparar(maquina.shell());
        mainChamado = false;
        EXPECT_EQ(iniciar(caso.argumentos), 1);
        EXPECT_FALSE(mainChamado);
        EXPECT_EQ(runLogMessages(), std::vector<std::string>{caso.linha});
        EXPECT_TRUE(events.empty());  // no window
        const auto caixas = maquina.shell().messageBoxes();
        ASSERT_EQ(caixas.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a prefix test: title, the
        // logged line, a blank line, then the advice.
        EXPECT_EQ(caixas[0].rfind(std::string("Trevalo v") + VERSAO_TREVALO + ": " + caso.linha + "\n\nO Trevalo precisa de direitos de administrador", 0),
                  0u)
            << caixas[0];
        EXPECT_NE(caixas[0].find(platform::textoUtf8(LOG_PATH())), std::string::npos);
        if (caso.argumentos.size() > 1) {
            EXPECT_TRUE(maquina.shell().calls().empty()) << "no further copy";
        }
        // maquina dies at the end of this iteration, so the fixture's machine is installed again
        // first.
        platform::installMachine(&sim());
    }
}

TEST_F(StartUp, WithoutTheAdminFunctionGoesOnUnelevatedAndSilently) {
    // With nullopt the question of rights has no answer, which is neither a no nor a failure: no
    // relaunch, no message, and not even the usual "started as admin" entry.
    sim().shell().setAdmin(std::nullopt);
    EXPECT_EQ(iniciar(), 0);
    EXPECT_TRUE(mainChamado);
    EXPECT_TRUE(runLogMessages().empty());
    EXPECT_TRUE(sim().shell().calls().empty());
}

TEST_F(StartUp, TheMachinesSetupNoteReachesTheRunLogBeforeTheWindow) {
    sim().setSetupNote("Biblioteca de automação inutilizável (AU3_error); usando a automação nativa.");
    EXPECT_EQ(executarInicializacao({"Trevalo.exe"},
                                    [this] {
                                        // Checked from inside the callback, since the log read
                                        // afterwards could not tell whether the note came before
                                        // or after the window.
                                        EXPECT_EQ(runLogMessages().size(), 2u) << "logged before the window";
                                        return 0;
                                    }),
              0);
    EXPECT_EQ(runLogMessages(),
              (std::vector<std::string>{"started as admin",
                                        "Biblioteca de automação inutilizável (AU3_error); usando a automação nativa."}));
}

TEST_F(StartUp, AFailureEscapingTheWindowLeavesItsDiagnosticAndExitsWithOne) {
    // An exception leaving the callback must not leave executarInicializacao: it becomes exit code
    // 1 and a log entry with kind, message and source file.
    const int codigo = executarInicializacao({"Trevalo.exe"}, []() -> int { throw IoError("janela quebrou"); });
    EXPECT_EQ(codigo, 1);
    const auto mensagens = runLogMessages();
    ASSERT_EQ(mensagens.size(), 2u);
    EXPECT_EQ(mensagens[0], "started as admin");
    EXPECT_NE(mensagens[1].find("IoError: janela quebrou"), std::string::npos);
    EXPECT_NE(mensagens[1].find("StartUpTests.cpp"), std::string::npos);
}

TEST(Diagnostic, NamesKindMessagePlaceAndTheNestedChain) {
    std::exception_ptr falha;
    try {
        try {
            throw NetworkError("conexão recusada");
        } catch (...) {
            // throw_with_nested throws a type derived from both IoError and std::nested_exception,
            // yet the diagnostic has to name plain IoError. It goes on to the nested NetworkError,
            // while textoDaFalha stops at the outer message.
            std::throw_with_nested(IoError("download falhou"));
        }
    } catch (...) {
        falha = std::current_exception();
    }
    const std::string d = diagnostico(falha);
    EXPECT_NE(d.find("IoError: download falhou"), std::string::npos) << d;
    EXPECT_NE(d.find("causada por: NetworkError: conexão recusada"), std::string::npos) << d;
    EXPECT_NE(d.find("StartUpTests.cpp:"), std::string::npos) << d;
    EXPECT_EQ(textoDaFalha(falha), "download falhou");
}

// A program folder that cannot be written: the first entry says where the log went, and it went
// to the user's local application data folder.
TEST_F(StartUp, TheFirstEntrySaysWhenTheLogWentToTheFallbackFolder) {
    const auto arquivo = root_.path() / "um-arquivo";
    // A plain file stands where a folder would be needed, so nothing can be created below it,
    // whatever rights the test runs with.
    writeFile(arquivo, "x");
    // Has to come before iniciar, whose first entry reports the place chosen here.
    escolherLocalDoLog(arquivo / "programa");
    EXPECT_EQ(iniciar(), 0);
    const auto log = runLogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], std::string("TREVALO: Trevalo v") + VERSAO_TREVALO + " | commit: " + commitDaCompilacao() + " | pasta do programa: " + platform::textoUtf8(arquivo / "programa") +
                          " (não permite gravação) | log: " +
                          platform::textoUtf8(onDriveC("C:\\Users\\tecnico\\AppData\\Local\\Trevalo") / "Trevalo.LOG"));
    EXPECT_EQ(log.at(1), "started as admin");
}

}  // namespace trevalo::test
