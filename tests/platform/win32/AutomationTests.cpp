// The automation layer on the real machine: the WinForms addressing over instance tags and
// application hashes, the window searches, and the foreground wait and dialog sweep against
// real windows, in real time.
#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "automation/Controls.h"
#include "automation/Idioms.h"

namespace trevalo::test {
namespace {

using platform::WindowHandle;

WindowHandle handleOf(HWND h) {
    return reinterpret_cast<WindowHandle>(h);
}

class AutomationTest : public Win32MachineTest {
protected:
    // A WinForms window of the test programs, in the foreground; its clicks go to the record.
    std::unique_ptr<TestProgram> winforms(const std::string& hash, const std::string& tag, const std::string& titulo) {
        auto programa = std::make_unique<TestProgram>(
            "trevalo_janelas.exe",
            std::vector<std::string>{"winforms", hash, tag, titulo, pasta_.windows("registro.txt")});
        EXPECT_NE(programa->waitForWindow(titulo), nullptr) << titulo;
        machine().desktop().winActivate(titulo);
        return programa;
    }
    std::vector<std::string> registro() { return readLines(pasta_.path() / "registro.txt"); }

    TempFolder pasta_;
};

TEST_F(AutomationTest, WinFormsClickFindsTheControlUnderItsTag) {
    auto programa = winforms("34f5582", "r3", "Gerenciador de Atualizações");
    _click_geratu_control("BUTTON", "ad17");
    ASSERT_TRUE(eventually([&] { return !registro().empty(); })) << "o clique não chegou";
    EXPECT_EQ(registro(), std::vector<std::string>{"clique Botão 7"});
}

TEST_F(AutomationTest, TheVirtualAssistantClickTriesItsSecondHashToo) {
    auto programa = winforms("13965fa", "r5", "Agente Assistente Virtual");
    _click_agvirtual_control("BUTTON", "ad12");
    ASSERT_TRUE(eventually([&] { return !registro().empty(); })) << "o clique não chegou";
    EXPECT_EQ(registro(), std::vector<std::string>{"clique Botão 2"});
}

TEST_F(AutomationTest, ControlCommandAnswersForTheFirstTagThatNamesTheControl) {
    auto programa = winforms("141b42a", "r27", "Agente de Comunicação");
    EXPECT_EQ(_control_command_141b42a("BUTTON", "ad19", "IsEnabled"), "0");
    EXPECT_EQ(_control_command_141b42a("BUTTON", "ad11", "IsEnabled"), "1");
    EXPECT_EQ(_control_command_141b42a("BUTTON", "ad99", "IsEnabled"), std::nullopt);
    // A control under no tag: the click does nothing and reports nothing.
    EXPECT_NO_THROW(_click_141b42a_control("BUTTON", "ad99"));
    // A click that does arrive, after it: the window's queue takes them in order, so once this one
    // is in the record anything the first had sent would be there before it.
    _click_141b42a_control("BUTTON", "ad11");
    ASSERT_TRUE(eventually([&] { return !registro().empty(); })) << "o clique não chegou";
    EXPECT_EQ(registro(), std::vector<std::string>{"clique Botão 1"});
}

class WindowSearchTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        oculta_ = std::make_unique<TestProgram>(
            "trevalo_janelas.exe",
            std::vector<std::string>{"janela", "Solvena Folha - Oculta", "oculta", "Empresa B ativa"});
        a_ = std::make_unique<TestProgram>(
            "trevalo_janelas.exe", std::vector<std::string>{"janela", "Solvena Folha - Empresa A", "Empresa A"});
        b_ = std::make_unique<TestProgram>(
            "trevalo_janelas.exe", std::vector<std::string>{"janela", "Solvena Folha - Empresa B", "Empresa B ativa"});
        semTitulo_ = std::make_unique<TestProgram>(
            "trevalo_janelas.exe", std::vector<std::string>{"janela", "", "Texto de janela sem título"});
        hOculta_ = oculta_->waitForWindow("Solvena Folha - Oculta", false);
        hA_ = a_->waitForWindow("Solvena Folha - Empresa A");
        hB_ = b_->waitForWindow("Solvena Folha - Empresa B");
        hSemTitulo_ = semTitulo_->waitForWindow("");
        ASSERT_TRUE(hOculta_ && hA_ && hB_ && hSemTitulo_);
    }
    std::unique_ptr<TestProgram> oculta_, a_, b_, semTitulo_;
    HWND hOculta_ = nullptr, hA_ = nullptr, hB_ = nullptr, hSemTitulo_ = nullptr;
};

TEST_F(WindowSearchTest, TitleSearchGivesTheFirstVisibleWindowInEnumerationOrder) {
    for (HWND primeira : {hA_, hB_}) {
        machine().desktop().winActivateByHandle(handleOf(primeira));
        const HWND segunda = primeira == hA_ ? hB_ : hA_;
        // The system moves an activated window to the top of the order a moment later.
        ASSERT_TRUE(eventually([&] { return zOrderOf(primeira) < zOrderOf(segunda); }))
            << "a janela ativada vem antes na enumeração";
        const auto achada = _find_window_title_containing("Solvena Folha");
        ASSERT_TRUE(achada.has_value());
        EXPECT_EQ(achada->handle, handleOf(primeira));
        EXPECT_EQ(achada->titulo, titleOf(primeira));
    }
    EXPECT_EQ(_find_window_title_containing("Solvena Folha - Oculta"), std::nullopt) << "uma janela oculta nunca";
    EXPECT_EQ(_find_window_title_containing("solvena folha"), std::nullopt) << "maiúsculas contam";
}

TEST_F(WindowSearchTest, TextSearchLooksAtVisibleWindowsTextOnly) {
    const auto b = _find_window_visible_text_containing("Empresa B ativa");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->handle, handleOf(hB_));
    EXPECT_EQ(b->titulo, "Solvena Folha - Empresa B");

    const auto semTitulo = _find_window_visible_text_containing("Texto de janela sem título");
    ASSERT_TRUE(semTitulo.has_value());
    EXPECT_EQ(semTitulo->handle, handleOf(hSemTitulo_));
    EXPECT_EQ(semTitulo->titulo, "");

    EXPECT_EQ(_find_window_visible_text_containing("empresa b ativa"), std::nullopt);
}

// The database server's opening sweep on a real dialog: seen, answered once with its third
// button, one second after it was seen.
TEST_F(AutomationTest, ADialogSweepAnswersARealDialog) {
    TestProgram dialogo("trevalo_janelas.exe", {"dialogo", "Atenção", pasta_.windows("registro.txt")});
    const HWND janela = dialogo.waitForWindow("Atenção");
    ASSERT_NE(janela, nullptr);
    machine().desktop().winActivate("Atenção");

    const double inicio = machine().clock().now();
    double clicadoEm = 0;
    const auto respondidos = varreDialogos({
        .limite = 3,
        .dialogos = {{tituloContem("Atenção"),
                      [&] {
                          pausa(1);
                          clicadoEm = machine().clock().now();
                          clique("[CLASSNN:Button3]");
                      }}},
        .regraDeFalha = FailureRule::Termina,
    });
    EXPECT_EQ(respondidos, std::vector<std::size_t>{0});
    EXPECT_GE(clicadoEm - inicio, 1.0);
    ASSERT_TRUE(eventually([&] { return !registro().empty(); }));
    EXPECT_EQ(registro(), std::vector<std::string>{"clique OK"});
    EXPECT_TRUE(eventually([&] { return !IsWindow(janela); })) << "o diálogo fecha com o clique";
}

// A wait that sees a program it launched come to the foreground.
TEST_F(AutomationTest, AForegroundWaitEndsWhenTheLaunchedWindowShows) {
    launchDetached(platform::win32::toUtf8((testBinDir() / "trevalo_janelas.exe").wstring()),
                   "janela \"Aviso - Servidor\" \"Configuração concluída\"");
    const double inicio = machine().clock().now();
    esperaEmPrimeiroPlano({
        .ramos = {{tituloETextoContem("Aviso", "Configuração concluída"), [] {}, After::Sai}},
        .limite = TimeLimit{20, "Janela 'Aviso' não apareceu dentro do tempo limite."},
    });
    EXPECT_LT(machine().clock().now() - inicio, 20);
    EXPECT_EQ(machine().desktop().winGetTitle("[active]"), "Aviso - Servidor");
    endProcessOf(GetForegroundWindow());
}

}  // namespace
}  // namespace trevalo::test
