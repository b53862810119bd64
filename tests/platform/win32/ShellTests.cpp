// The shell: the administrator test, ShellExecuteW behind launchDetached, the console title,
// and the start-up's elevation on this machine.
#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "automation/Controls.h"
#include "engine/StartUp.h"
#include "platform/Utf8Path.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;
using platform::win32::askIsUserAnAdmin;

using ShellTest = Win32MachineTest;

// The program in a folder whose name the ANSI code page cannot hold, with arguments of several
// scripts: its own path and every argument arrive whole.
TEST_F(ShellTest, TheProgramsPathAndArgumentsBeyondTheAnsiCodePageArriveWhole) {
    TempFolder pasta;
    const fs::path programa = pasta.path() / platform::caminhoUtf8("Usuários") / platform::caminhoUtf8("João Ção") /
                              platform::caminhoUtf8("Trevalo ação.exe");
    fs::create_directories(programa.parent_path());
    fs::copy_file(testBinDir() / "trevalo_filho.exe", programa);
    const std::vector<std::string> argumentos = {"processo", "São Paulo", "ação \"citada\"", "Ωμέγα", "日本", ""};

    std::string saida;
    const auto r =
        machine().processes().run(platform::textoUtf8(programa), argumentos, [&](std::string_view p) { saida += p; });

    EXPECT_EQ(r.exitCode, 0u);
    std::string esperado = "[" + platform::textoUtf8(programa) + "]\n";
    for (const auto& a : argumentos) esperado += "[" + a + "]\n";
    EXPECT_EQ(saida, esperado);
}

// One run per machine: the named mutex has one holder at a time, and a holder that goes lets go.
TEST_F(ShellTest, TheMachineIsHeldByOneRunAtATime) {
    auto primeira = machine().shell().lockMachine();
    ASSERT_TRUE(primeira);
    EXPECT_FALSE(machine().shell().lockMachine());
    primeira.reset();
    EXPECT_TRUE(machine().shell().lockMachine());
}

// The tests run in the user's own session: the desktop that gets input is this thread's.
TEST_F(ShellTest, TheInputDesktopIsTheUsersWhileTheSessionIsOpen) {
    EXPECT_TRUE(machine().shell().inputDesktopIsUsers());
}

// While a run keeps the machine awake the screen saver is off (its lock would take the keystrokes'
// target away), and afterwards it is as it was; the user's saved setting is never touched.
TEST_F(ShellTest, TheScreenSaverIsOffWhileTheMachineIsKeptAwakeAndBackAfter) {
    const auto ativo = [] {
        BOOL a = FALSE;
        EXPECT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &a, 0));
        return a != FALSE;
    };
    const auto salvo = [] {
        wchar_t valor[16] = {};
        DWORD tamanho = sizeof valor;
        const LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"ScreenSaveActive",
                                       RRF_RT_REG_SZ, nullptr, valor, &tamanho);
        return r == ERROR_SUCCESS ? std::wstring(valor) : std::wstring(L"(ausente)");
    };
    const bool antes = ativo();
    // As an office has it: on (set for this test only, not written to the profile).
    ASSERT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0));
    const std::wstring salvoAntes = salvo();
    auto& shell = machine().shell();
    shell.keepAwake(true);
    EXPECT_FALSE(ativo()) << "o protetor de tela continuou ligado durante a execução";
    EXPECT_EQ(salvo(), salvoAntes) << "a configuração do usuário foi gravada";
    shell.keepAwake(false);
    EXPECT_TRUE(ativo()) << "o protetor de tela não voltou a ser como era";
    EXPECT_EQ(salvo(), salvoAntes);
    SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, antes, nullptr, 0);
}

TEST_F(ShellTest, IsUserAnAdminIsLookedUpAndAnswers) {
    const auto resposta = machine().shell().isUserAnAdmin();
    ASSERT_TRUE(resposta.has_value());
    if (underWine()) {
        EXPECT_TRUE(*resposta);  // Wine answers 1 always
    }
}

TEST(IsUserAnAdminLookup, AFunctionMissingFromTheModuleMeansNothingToDo) {
    EXPECT_EQ(askIsUserAnAdmin("shell32.dll", "IsUserAnAdminQueNaoExiste"), std::nullopt);
}

TEST(IsUserAnAdminLookup, AModuleThatCannotBeLoadedIsAFailureOfTheCall) {
    try {
        askIsUserAnAdmin("trevalo-nao-existe.dll", "IsUserAnAdmin");
        FAIL() << "esperava WindowsCallError";
    } catch (const WindowsCallError& e) {
        EXPECT_EQ(e.call(), "LoadLibraryExW");
        EXPECT_EQ(e.code(), static_cast<unsigned long>(ERROR_MOD_NOT_FOUND));
    }
}

TEST_F(ShellTest, AnAdministratorStartsWithoutRelaunchAndSaysSo) {
    if (!is_admin()) GTEST_SKIP() << "só com direitos de administrador (sem eles, o Windows mostraria o pedido)";
    EXPECT_FALSE(_garantir_privilegios_admin({"Trevalo.exe", "--x"}));
    const int codigo = executarInicializacao({"Trevalo.exe"}, [] { return 7; });
    EXPECT_EQ(codigo, 7);
    const auto mensagens = runLogMessages();
    EXPECT_NE(std::find(mensagens.begin(), mensagens.end(), "started as admin"), mensagens.end());
}

TEST_F(ShellTest, OpeningAMissingFileAnswersTheShellsError) {
    TempFolder pasta;
    const auto resultado = machine().shell().shellExecute("open", pasta.windows("NaoExiste.exe"), "", pasta.windows(),
                                                          platform::SW_SHOWNORMAL_);
    EXPECT_LE(resultado, 32);
    EXPECT_EQ(resultado, SE_ERR_FNF);
}

// A refused start keeps the system's own code (GetLastError after ShellExecuteExW), and
// launchDetached fails at once with the program and the cause named.
TEST_F(ShellTest, ARefusedStartKeepsTheSystemsCodeAndFailsNamingTheProgram) {
    TempFolder pasta;
    struct Caso {
        std::string programa;
        unsigned long codigo;
        std::string causa;
    };
    const std::vector<Caso> casos = {
        {pasta.windows("NaoExiste.exe"), ERROR_FILE_NOT_FOUND, "o arquivo não foi encontrado."},
        {pasta.windows("Pasta Que Falta\\Instala.exe"), ERROR_PATH_NOT_FOUND, "a pasta do arquivo não foi encontrada."},
    };
    for (const auto& c : casos) {
        unsigned long codigo = 0;
        const auto resultado =
            machine().shell().shellExecute("open", c.programa, "", pasta.windows(), platform::SW_SHOWNORMAL_, &codigo);
        EXPECT_LE(resultado, 32) << c.programa;
        EXPECT_EQ(codigo, c.codigo) << c.programa;
        try {
            launchDetached(c.programa);
            ADD_FAILURE() << "esperava AutomationError: " << c.programa;
        } catch (const AutomationError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Não foi possível iniciar '" + c.programa + "' (código " +
                                                  std::to_string(c.codigo) + "): " + c.causa, 0),
                      0u)
                << e.what();
        }
    }
}

// launchDetached opens the program itself, never through a command interpreter: a parameter
// text with "&" and ">" reaches the program as plain arguments and runs nothing else.
TEST_F(ShellTest, LaunchDetachedStartsTheProgramWithItsParametersAsTheyStand) {
    TempFolder pasta;
    const fs::path subpasta = pasta.path() / L"Programas & Cia (açúcar)";
    fs::create_directories(subpasta);
    const fs::path programa = subpasta / L"Ação.exe";
    fs::copy_file(testBinDir() / "trevalo_janelas.exe", programa);
    const fs::path registro = pasta.path() / "registro.txt";
    const fs::path injetado = pasta.path() / "injetado.txt";

    const std::string parametros = "argumentos \"" + pasta.windows("registro.txt") + "\" \"a b\" & echo x > \"" +
                                   pasta.windows("injetado.txt") + "\"";
    launchDetached(platform::win32::toUtf8(programa.wstring()), parametros);

    ASSERT_TRUE(eventually([&] { return readLines(registro).size() >= 7; })) << readUtf8(registro);
    const std::vector<std::string> esperado = {"pasta=" + platform::win32::toUtf8(subpasta.wstring()),
                                               "[a b]",
                                               "[&]",
                                               "[echo]",
                                               "[x]",
                                               "[>]",
                                               "[" + pasta.windows("injetado.txt") + "]"};
    EXPECT_EQ(readLines(registro), esperado);
    EXPECT_FALSE(fs::exists(injetado));
}

TEST_F(ShellTest, TheConsoleTitleIsSetWhenThereIsAConsole) {
    wchar_t atual[256]{};
    bool criada = false;
    if (GetConsoleTitleW(atual, 256) == 0) {
        // Under Wine with redirected output the process has a console without a title; a
        // fresh one has one.
        FreeConsole();
        criada = AllocConsole() != FALSE;
        if (!criada) GTEST_SKIP() << "sem console neste ambiente";
    }
    machine().shell().setConsoleTitle("Trevalo v1.1.0 — ação");
    wchar_t titulo[256]{};
    GetConsoleTitleW(titulo, 256);
    EXPECT_EQ(platform::win32::toUtf8(titulo), "Trevalo v1.1.0 — ação");
    if (criada) FreeConsole();
}

}  // namespace
}  // namespace trevalo::test
