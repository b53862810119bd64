// The simulated desktop that the scripts' tests stand on: ClassNN, window text, z-order, the
// cost of operations, models' time, launching, and failures.
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "platform/sim/SimPrograms.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

using platform::Keys;
using platform::sim::SimControl;
using platform::sim::SimWindow;

using SimDesktopTest = SimMachineTest;

// The ClassNN is the class name followed by the control's rank, from 1, among the controls of that
// same class. Static and WinForms controls therefore do not shift the Button numbers.
TEST_F(SimDesktopTest, ClassNNCountsEveryControlOfTheClassInCreationOrderHiddenOnesIncluded) {
    auto& w = sim().desktop().open<SimWindow>("Janela");
    auto& b1 = w.add("Button", "Um");
    auto& s1 = w.add("Static", "Rótulo");
    auto& b2 = w.add("Button", "Dois");
    // Hidden before the third button is added, so "Button3" below shows that a hidden control
    // still takes up a number.
    b2.visible = false;
    auto& b3 = w.add("Button", "Três");
    auto& wf = w.add(platform::sim::winformsClass("BUTTON", "34f5582", "r3"));
    EXPECT_EQ(b1.classNN(), "Button1");
    EXPECT_EQ(s1.classNN(), "Static1");
    EXPECT_EQ(b3.classNN(), "Button3");
    // The class name itself ends in "ad1"; the final 1 is the rank of the first control of that
    // class.
    EXPECT_EQ(wf.classNN(), "WindowsForms10.BUTTON.app.0.34f5582_r3_ad11");
    // Hidden controls keep their rank but leave the window text.
    EXPECT_EQ(sim().desktop().winGetText("[active]"), "Um\nRótulo\nTrês\n\n");
    // A hidden control can still be addressed, and asking for its visibility gives the answer "0"
    // instead of a failure.
    EXPECT_EQ(sim().desktop().controlGetText("", "[CLASSNN:Button2]"), "Dois");
    EXPECT_EQ(sim().desktop().controlCommand("", "[CLASSNN:Button2]", "IsVisible"), "0");
}

TEST_F(SimDesktopTest, ForegroundIsTheTopmostVisibleWindow) {
    auto& d = sim().desktop();
    // Without a foreground window, the two reads give an empty text, while the click fails because
    // it needs a window to act on.
    EXPECT_EQ(d.winGetTitle("[active]"), "");  // the empty desktop
    EXPECT_EQ(d.winGetText(""), "");
    EXPECT_THROW(d.controlClick("", "[CLASSNN:Button1]"), AutomationError);

    auto& principal = d.open<SimWindow>("Principal");
    auto& aviso = d.open<SimWindow>("Aviso");
    EXPECT_EQ(d.winGetTitle("[active]"), "Aviso");
    // Hiding the top window passes the foreground to the next visible one, and showing it again
    // brings it back to the top.
    aviso.hide();
    EXPECT_EQ(d.winGetTitle("[active]"), "Principal");
    aviso.show();
    EXPECT_EQ(d.winGetTitle(""), "Aviso");
    d.winActivate("Princ");  // a title description matches from its start
    EXPECT_EQ(d.winGetTitle("[active]"), "Principal");
    d.winActivateByHandle(aviso.handle());
    EXPECT_EQ(d.winGetTitle("[active]"), "Aviso");
    // The model object can still be asked for its state after closing, but the desktop no longer
    // finds the window, either by title or by handle.
    aviso.close();
    EXPECT_FALSE(aviso.isOpen());
    EXPECT_EQ(d.winGetTitle("[active]"), "Principal");
    EXPECT_THROW(d.winActivate("Aviso"), AutomationError);
    EXPECT_THROW(d.winActivateByHandle(aviso.handle()), AutomationError);
    EXPECT_THROW(d.getWindowText(aviso.handle()), AutomationError);
    EXPECT_EQ(d.getWindowText(principal.handle()), "Principal");
}

// Between one window closing and the next coming up there is no foreground window: reads give the
// empty text, and what acts on the foreground waits for the next window within its bound.
TEST_F(SimDesktopTest, ForegroundOperationsWaitThroughTheGapBetweenTwoWindows) {
    auto& d = sim().desktop();
    auto& primeira = d.open<SimWindow>("Passo 1");
    // The second window is scheduled on the desktop and not on the first window: closing a window
    // cancels its own pending actions, so the second one would not come up.
    primeira.add("Button", "Avançar").onClick = [&] {
        primeira.close();
        d.after(0.5, [&] {
            auto& segunda = d.open<SimWindow>("Passo 2");
            auto& campo = segunda.add("Edit", "");
            segunda.add("Button", "Concluir").onClick = [&segunda] { segunda.setTitle("Concluído"); };
            // Typed keys go to the focused control; the text check on Edit1 below depends on this.
            segunda.focus(&campo);
        });
    };
    d.controlClick("", "[CLASSNN:Button1]");
    // These reads return at once instead of waiting for the next window, so a script's polling
    // loop can go on through the gap.
    EXPECT_EQ(d.winGetTitle("[active]"), "");
    EXPECT_EQ(d.winGetText("[active]"), "");

    const double antes = clock().now();
    d.sendKeys("abc", Keys::Literal);  // not lost in the gap
    // The bound is 0.45 and not 0.5 because the two reads above have already used a little of the
    // gap.
    EXPECT_GE(clock().now(), antes + 0.45);
    EXPECT_EQ(d.controlGetText("", "[CLASSNN:Edit1]"), "abc");
    d.controlClick("[active]", "[CLASSNN:Button1]");
    // The new title proves that the click reached the button of the second window.
    EXPECT_EQ(d.winGetTitle(""), "Concluído");

    // No window at all: the operation fails at its bound with a text that says what to check.
    d.find("Concluído")->close();
    const double inicio = clock().now();
    try {
        d.controlClick("", "[CLASSNN:Button1]");
        ADD_FAILURE() << "um clique sem janela em primeiro plano deveria falhar";
    } catch (const AutomationError& e) {
        // The expected text is built from the same limit that bounds the wait, so changing the
        // limit does not break this check.
        EXPECT_EQ(std::string(e.what()), platform::semPrimeiroPlano(limites::PRIMEIRO_PLANO_VAGO));
    }
    EXPECT_NEAR(clock().now() - inicio, limites::PRIMEIRO_PLANO_VAGO, 0.1);
}

TEST_F(SimDesktopTest, MissingWindowOrControlOrUnknownCommandFails) {
    auto& d = sim().desktop();
    auto& w = d.open<SimWindow>("Aviso");
    w.add("Static", "Sua versão está desatualizada.");
    EXPECT_EQ(d.controlGetText("Aviso", "[CLASSNN:Static1]"), "Sua versão está desatualizada.");
    EXPECT_THROW(d.controlGetText("Atenção", "[CLASSNN:Static1]"), AutomationError);
    EXPECT_THROW(d.controlGetText("Aviso", "[CLASSNN:Static2]"), AutomationError);
    EXPECT_THROW(d.controlGetText("Aviso", "[CLASSNN:static1]"), AutomationError);  // ClassNN is exact
    EXPECT_THROW(d.controlCommand("", "[CLASSNN:Static1]", "GetLine"), AutomationError);
    // Handle 0 belongs to no window.
    EXPECT_THROW(d.winGetTextByHandle(0), AutomationError);
    // In key notation an unclosed brace is an error and is not typed as plain text.
    EXPECT_THROW(d.sendKeys("{TAB", Keys::Notation), AutomationError);
}

TEST_F(SimDesktopTest, ClicksCommandsAndKeysReachTheModel) {
    auto& d = sim().desktop();
    auto& w = d.open<SimWindow>("Configurar");
    auto& pasta = w.add("Edit", "");
    auto& ok = w.add("Button", "OK");
    auto& opcao = w.add("Button", "Opção");
    int cliques = 0;
    ok.onClick = [&] { ++cliques; };
    // The model does the toggling in its handler. A test that needs a check box has to supply this
    // itself.
    opcao.onClick = [&] { opcao.checked = !opcao.checked; };
    w.focus(&pasta);

    d.sendKeys("C:\\Reruzire\\Atualiza", Keys::Notation);
    // "+a" is Shift with a and types "A", the one character this call adds to the path.
    d.sendKeys("+a{TAB}!u", Keys::Notation);  // named and alt keys type nothing into the field
    EXPECT_EQ(pasta.text, "C:\\Reruzire\\AtualizaA");

    d.controlClick("", "[CLASSNN:Button1]");
    d.controlClick("[active]", "[CLASSNN:Button2]");
    EXPECT_EQ(cliques, 1);
    EXPECT_EQ(d.controlCommand("", "[CLASSNN:Button2]", "IsChecked"), "1");
    ok.enabled = false;
    EXPECT_EQ(d.controlCommand("", "[CLASSNN:Button1]", "IsEnabled"), "0");
    d.controlClick("", "[CLASSNN:Button1]");  // a disabled control takes the click and does nothing
    EXPECT_EQ(cliques, 1);
}

TEST_F(SimDesktopTest, EveryOperationCostsVirtualTimeAndModelsActAtTheirTime) {
    auto& d = sim().desktop();
    // The cost must be above zero: a wait that reads without pausing moves the virtual clock by
    // its reads alone and would otherwise not reach its time limit.
    const double custo = d.operationCost();
    EXPECT_GT(custo, 0.0);
    auto& assistente = d.open<SimWindow>("Assistente");
    auto& pagina = assistente.add("Static", "Bem-vindo");
    auto& avancar = assistente.add("TNewButton", "Avançar");
    avancar.onClick = [&] { assistente.after(3.0, [&] { pagina.text = "Para completar"; }); };

    const double t0 = clock().now();
    d.controlClick("", "[CLASSNN:TNewButton1]");  // the click acts at t0 + custo: the page is due at t0 + custo + 3
    EXPECT_DOUBLE_EQ(clock().now(), t0 + custo);
    // An operation first spends its cost and then looks. The clock stands at t0 + custo, so this
    // step takes it to t0 + 3 - custo: the first read looks at t0 + 3, one cost before the page is
    // due, and the second exactly when it is due.
    clock().advance(3.0 - 2 * custo);
    EXPECT_EQ(d.winGetText("[active]"), "Bem-vindo\nAvançar\n");       // it looks at t0 + 3
    EXPECT_EQ(d.winGetText("[active]"), "Para completar\nAvançar\n");  // at t0 + 3 + custo

    // Pending actions of a closed window are cancelled; the desktop's own are not.
    bool janela = false, area = false;
    // Both actions are due at the same delay, so the owner is the one thing that tells them apart.
    assistente.after(1.0, [&] { janela = true; });
    d.after(1.0, [&] { area = true; });
    assistente.close();
    clock().advance(2.0);
    // By the end of this call the actions that are due have run. Its answer is not used, and
    // asking about a closed window does not throw.
    d.isWindowVisible(assistente.handle());
    EXPECT_FALSE(janela);
    EXPECT_TRUE(area);
}

TEST_F(SimDesktopTest, EnumerationListsTopFirstWithHiddenWindowsAndCanBeMadeToFail) {
    auto& d = sim().desktop();
    auto& a = d.open<SimWindow>("A");
    auto& b = d.open<SimWindow>("B");
    b.hide();
    std::vector<platform::WindowHandle> vistas;
    // The callback returns true to be given the next window.
    d.enumWindows([&](platform::WindowHandle h) {
        vistas.push_back(h);
        return true;
    });
    EXPECT_EQ(vistas, (std::vector{b.handle(), a.handle()}));
    EXPECT_FALSE(d.isWindowVisible(b.handle()));
    EXPECT_TRUE(d.isWindowVisible(a.handle()));

    vistas.clear();
    // The failure comes after one window, so the callback has already received B when the
    // exception arrives. Code that gathers handles must expect such a partial list.
    d.failEnumerationAfter(1);
    EXPECT_THROW(d.enumWindows([&](platform::WindowHandle h) {
        vistas.push_back(h);
        return true;
    }),
                 AutomationError);
    EXPECT_EQ(vistas, std::vector{b.handle()});

    // Two calls in a row fail and the third works again. It gives "A" because B, although higher,
    // is hidden.
    d.failNext("winGetTitle", 2, "sem acesso");
    EXPECT_THROW(d.winGetTitle("[active]"), AutomationError);
    EXPECT_THROW(d.winGetTitle("[active]"), AutomationError);
    EXPECT_EQ(d.winGetTitle("[active]"), "A");
}

TEST_F(SimDesktopTest, ShellOpenStartsTheProgramThatClaimsAnExistingFile) {
    using namespace platform::sim;
    std::vector<std::string> iniciados;
    // A program is registered with a test on the file and an action to run when the shell opens a
    // matching file. The action gets the call's parameters, here "/folha".
    addProgram(sim(), fileNamed("Instala.exe"), [&](SimDesktop& d, const std::string& parametros) {
        iniciados.push_back("Instala " + parametros);
        d.after(2.0, [&d] { d.open<SimWindow>("Assistente de Instalação"); });
    });
    addProgram(sim(), fileNameLike("Atualizacao", ".exe"),
               [&](SimDesktop&, const std::string&) { iniciados.push_back("Atualizacao"); });

    // Not on drive C: the shell answers "file not found" and nothing starts.
    EXPECT_EQ(sim().shell().shellExecute("open", "C:\\Reruzire\\Atualiza\\Instala.exe", "", "", 1), 2);
    // A registered program is not enough: the file must also exist.
    EXPECT_TRUE(iniciados.empty());

    // The path is mapped to where the simulated drive C is kept. The content is of no account; the
    // file just has to be there.
    writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Instala.exe"), "x");
    writeFile(onDriveC("C:\\Reruzire\\Atualiza\\ATUALIZACAO_2025_01.EXE"), "x");
    // ShellExecute reports success by a value above 32. The name is written here with a small "i",
    // unlike the file and the registration, and still matches.
    EXPECT_GT(sim().shell().shellExecute("open", "C:\\Reruzire\\Atualiza\\instala.exe", "/folha", "", 1), 32);
    EXPECT_GT(sim().shell().shellExecute("open", "C:\\Reruzire\\Atualiza\\ATUALIZACAO_2025_01.EXE", "", "", 1), 32);
    EXPECT_EQ(iniciados, (std::vector<std::string>{"Instala /folha", "Atualizacao"}));

    // The program has started, but its window opens 2 s later; a script has to wait for the window
    // and cannot rely on the launch having succeeded.
    EXPECT_EQ(sim().desktop().winGetTitle("[active]"), "");
    clock().advance(2.0);
    EXPECT_EQ(sim().desktop().winGetTitle("[active]"), "Assistente de Instalação");
}

}  // namespace trevalo::test
