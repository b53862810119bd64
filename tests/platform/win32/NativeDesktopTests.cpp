// The native automation against the test programs: ClassNN addressing, window text, clicks,
// control states, keys in the notation and literal, activation, and the failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "Win32TestSupport.h"
#include "platform/win32/Win32Desktop.h"

namespace trevalo::test {
namespace {

using platform::Keys;
using platform::WindowHandle;

// Drives the desktop automation against windows of trevalo_janelas.exe, which run in processes of
// their own. A test waits for its window, brings it to the foreground, acts through desktop() and
// then looks at the control texts or at the record file the program writes. Effects in the other
// process arrive late, so they are polled with eventually instead of being read once. WizardTest
// opens one wizard for each test, and SlowWizardTest changes only how it is started; the remaining
// tests open windows of their own. Many calls address the active window, so the tests need the
// foreground to themselves.
constexpr const char* ASSISTENTE = "Instalação - Solvena Contábil";

WindowHandle handleOf(HWND h) {
    return reinterpret_cast<WindowHandle>(h);
}

class NativeDesktopTest : public Win32MachineTest {
protected:
    platform::Desktop& desktop() { return machine().desktop(); }
};

TEST_F(NativeDesktopTest, WithoutTheLibraryBesideTheProgramTheNativeBackendIsUsed) {
    // The cast looks behind the Desktop interface at the concrete type and gives null if another
    // backend was chosen.
    EXPECT_NE(dynamic_cast<platform::win32::NativeDesktop*>(&desktop()), nullptr);
}

class WizardTest : public NativeDesktopTest {
protected:
    void SetUp() override {
        NativeDesktopTest::SetUp();
        std::vector<std::string> argumentos = {"assistente", pasta_.windows("registro.txt")};
        // Asked here and not in a constructor, where a virtual call would not yet reach the
        // override in SlowWizardTest.
        if (lento()) argumentos.push_back("lento");
        programa_ = std::make_unique<TestProgram>("trevalo_janelas.exe", argumentos);
        janela_ = programa_->waitForWindow(ASSISTENTE);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use janela_
        // without checking it again.
        ASSERT_NE(janela_, nullptr) << "o assistente de teste não abriu";
        // Most tests address the window as "" or "[active]", which is the wizard only once it is
        // in the foreground.
        desktop().winActivate(ASSISTENTE);
    }
    void TearDown() override {
        // The program object goes first, while the machine set up by the base and the folder of
        // the record file are still there.
        programa_.reset();
        NativeDesktopTest::TearDown();
    }
    virtual bool lento() const { return false; }
    std::vector<std::string> registro() { return readLines(pasta_.path() / "registro.txt"); }

    TempFolder pasta_;
    std::unique_ptr<TestProgram> programa_;
    HWND janela_ = nullptr;
};

TEST_F(WizardTest, ClassNNCountsEachClassInCreationOrderHiddenAndNestedIncluded) {
    struct Caso {
        std::string controle, texto;
    };
    // The number counts within one exact class name: Static1 starts at 1 although a
    // TNewStaticText1 exists, and the hidden button still takes number 4. Edit1 is found and
    // merely empty, where a missing control would throw. The last row shows that the bare name
    // works without the brackets.
    const std::vector<Caso> casos = {
        {"[CLASSNN:TNewButton1]", "< Voltar"},
        {"[CLASSNN:TNewButton2]", "Avançar >"},
        {"[CLASSNN:TNewButton3]", "Cancelar"},
        {"[CLASSNN:TNewButton4]", "Oculto"},
        {"[CLASSNN:TNewCheckBox1]", "Criar atalho"},
        {"[CLASSNN:TNewCheckBox2]", "Executar agora"},
        {"[CLASSNN:TNewRadioButton1]", "Eu aceito"},
        {"[CLASSNN:TNewRadioButton2]", "Não aceito"},
        {"[CLASSNN:TNewStaticText1]", "Bem-vindo ao assistente de instalação"},
        {"[CLASSNN:Edit1]", ""},
        {"[CLASSNN:Static1]", "Último clique: nenhum"},
        {"TNewButton2", "Avançar >"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(desktop().controlGetText(ASSISTENTE, c.controle), c.texto) << c.controle;
        // The title and "[active]" must lead to the same control, since the wizard is the
        // foreground window.
        EXPECT_EQ(desktop().controlGetText("[active]", c.controle), c.texto) << c.controle;
    }
}

TEST_F(WizardTest, WindowTextIsTheVisibleControlsTextEachFollowedByALineFeed) {
    // Against the table of the test above, "Oculto" is absent because its button is hidden, and
    // the empty edit adds no blank line. The texts are not grouped by class: the static text comes
    // between the first two buttons.
    const std::string esperado =
        "< Voltar\nBem-vindo ao assistente de instalação\nAvançar >\nCancelar\nCriar atalho\nExecutar agora\n"
        "Eu aceito\nNão aceito\nÚltimo clique: nenhum\n";
    EXPECT_EQ(desktop().winGetTitle("[active]"), ASSISTENTE);
    EXPECT_EQ(desktop().winGetTitle(""), ASSISTENTE);
    EXPECT_EQ(desktop().winGetText("[active]"), esperado);
    // A title matches from its start, so "Instalação" is enough here. "Solvena Contábil", from the
    // middle of the same title, is a failure in FailuresNameWhatWasMissing.
    EXPECT_EQ(desktop().winGetText("Instalação"), esperado);
    EXPECT_EQ(desktop().winGetTextByHandle(handleOf(janela_)), esperado);
}

TEST_F(WizardTest, AClickReachesTNewButton2) {
    desktop().controlClick("", "[CLASSNN:TNewButton2]");
    // The line is written by the other process when it handles the click, which can be after
    // controlClick has returned.
    ASSERT_TRUE(eventually([&] { return !registro().empty(); })) << "o clique não chegou";
    EXPECT_EQ(registro(), std::vector<std::string>{"clique Avançar >"});
    EXPECT_EQ(desktop().controlGetText(ASSISTENTE, "[CLASSNN:Static1]"), "Último clique: Avançar >");
}

TEST_F(WizardTest, IsEnabledAndIsCheckedAnswerOneOrZero) {
    struct Caso {
        std::string controle, comando, resposta;
    };
    // The answers are the texts "1" and "0". The hidden TNewButton4 is still found and answers "0"
    // to IsVisible; being hidden is not a failure.
    const std::vector<Caso> casos = {
        {"[CLASSNN:TNewButton1]", "IsEnabled", "1"},      {"[CLASSNN:TNewButton3]", "IsEnabled", "0"},
        {"[CLASSNN:TNewCheckBox1]", "IsChecked", "1"},    {"[CLASSNN:TNewCheckBox2]", "IsChecked", "0"},
        {"[CLASSNN:TNewRadioButton1]", "IsChecked", "0"}, {"[CLASSNN:TNewRadioButton2]", "IsChecked", "1"},
        {"[CLASSNN:TNewButton4]", "IsVisible", "0"},      {"[CLASSNN:TNewButton2]", "IsVisible", "1"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(desktop().controlCommand("", c.controle, c.comando), c.resposta) << c.controle << " " << c.comando;

    // The table above has just read this box as "0", so a "1" can only come from this click.
    desktop().controlClick("", "[CLASSNN:TNewCheckBox2]");
    EXPECT_TRUE(
        eventually([&] { return desktop().controlCommand("", "[CLASSNN:TNewCheckBox2]", "IsChecked") == "1"; }));
}

TEST_F(WizardTest, KeysInTheNotationAndLiteralTextArriveInTheEdit) {
    // In the notation {TAB} is a keystroke, and this edit takes it as a character instead of
    // passing the focus on.
    desktop().sendKeys("Olá{TAB}ç", Keys::Notation);
    ASSERT_TRUE(eventually([&] { return desktop().controlGetText("", "[CLASSNN:Edit1]") == "Olá\tç"; }))
        << desktop().controlGetText("", "[CLASSNN:Edit1]");

    // Select the whole line and type over it, literally.
    desktop().sendKeys("{HOME}+{END}", Keys::Notation);
    // The selection made by Shift+End is still in place, so the text replaces "Olá\tç" instead of
    // being added to it.
    desktop().sendKeys("ação", Keys::Literal);
    ASSERT_TRUE(eventually([&] { return desktop().controlGetText("", "[CLASSNN:Edit1]") == "ação"; }))
        << desktop().controlGetText("", "[CLASSNN:Edit1]") << "\n" << ::testing::PrintToString(registro());

    // Alt+U reaches the window as system keys and puts nothing in the edit, so the text expected
    // below goes straight from "ação" to "a+b".
    desktop().sendKeys("!u", Keys::Notation);
    // Sent literally, the signs +, ! and {TAB} lose their meaning and arrive as the characters
    // themselves.
    desktop().sendKeys("a+b{TAB}!ã", Keys::Literal);
    ASSERT_TRUE(eventually([&] { return desktop().controlGetText("", "[CLASSNN:Edit1]") == "açãoa+b{TAB}!ã"; }))
        << desktop().controlGetText("", "[CLASSNN:Edit1]");

    // The record gives virtual key codes in hexadecimal: 09 is Tab, 24 Home, 23 End, 10 Shift, 12
    // Alt and 55 the letter U. The line "tecla 23 shift" matters most: it shows that Shift was
    // still down when the edit read End.
    EXPECT_TRUE(emOrdem(
        registro(), {
                        "caractere O",         "caractere l", "caractere á",    "tecla 09",       "caractere U+0009",
                        "caractere ç",         "tecla 24",    "tecla 10 shift", "tecla 23 shift", "caractere a",
                        "caractere ç",         "caractere ã", "caractere o",    "sistema 12 alt", "sistema 55 alt",
                        "caractere-sistema u", "caractere a", "caractere +",    "caractere b",    "caractere {",
                        "caractere T",         "caractere A", "caractere B",    "caractere }",    "caractere !",
                        "caractere ã",
                    }));
}

// The edit takes 0.5 s over each Shift it reads, so that the next call comes while a stroke is
// still unread: sharing the window's input then (to read Caps Lock) used to reset the Shift the
// edit had read, and End moved the caret without selecting.
class SlowWizardTest : public WizardTest {
protected:
    bool lento() const override { return true; }
};

TEST_F(SlowWizardTest, AModifierHeldByTheLastStrokeOutlivesTheNextCall) {
    // Gives the edit something to select: if End moved the caret without selecting, the final text
    // would be "abcx" instead of "x".
    desktop().sendKeys("abc", Keys::Literal);
    desktop().sendKeys("{HOME}+{END}", Keys::Notation);
    desktop().sendKeys("x", Keys::Literal);
    // The longer limit leaves room for the half second the edit spends on each Shift.
    EXPECT_TRUE(eventually([&] { return desktop().controlGetText("", "[CLASSNN:Edit1]") == "x"; }, 20))
        << desktop().controlGetText("", "[CLASSNN:Edit1]") << "\n" << ::testing::PrintToString(registro());
    EXPECT_TRUE(emOrdem(registro(), {"tecla 24", "tecla 10 shift", "tecla 23 shift", "caractere x"}));
}

// Caps Lock on at the client's desk: letters keep the case asked for, typed literally and in the
// notation. Read after the window's input was shared, the toggle came out off (sharing resets the
// key state) and every letter arrived with the other case.
TEST_F(WizardTest, KeysArriveInTheCaseAskedForWithCapsLockOn) {
    const auto alternarCapsLock = [] {
        // A press and its release, which together flip the lock: the same function turns it on and
        // off. It succeeds only if the system took both events.
        INPUT e[2]{};
        for (auto& i : e) {
            i.type = INPUT_KEYBOARD;
            i.ki.wVk = VK_CAPITAL;
        }
        e[1].ki.dwFlags = KEYEVENTF_KEYUP;
        return SendInput(2, e, sizeof(INPUT)) == 2;
    };
    // The lowest bit of GetKeyState is the toggle; the highest would tell whether the key is held
    // down.
    const auto ligado = [] { return (GetKeyState(VK_CAPITAL) & 1) != 0; };
    // Has to come before the first flip: with the lock already on, that flip would turn it off and
    // the one at the end would leave it on.
    ASSERT_FALSE(ligado()) << "Caps Lock já estava ligado";
    ASSERT_TRUE(alternarCapsLock());
    // Off again whatever the test does: a Caps Lock left on would change every later test.
    struct Desligar {
        // Created only after the flip succeeded, and its destructor runs also when a later ASSERT
        // leaves the test early.
        std::function<bool()> alternar;
        ~Desligar() { alternar(); }
    } desligar{alternarCapsLock};
    ASSERT_TRUE(eventually([&] {
        // GetKeyState follows the input messages this thread has taken, so the queue is emptied
        // before each reading.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        return ligado();
    })) << "Caps Lock não ligou";
    // As at a client's desk, where the lock was on long before: the window has read its key.
    ASSERT_TRUE(eventually([&] {
        // 14 is the hexadecimal code of the Caps Lock key; once it is in the record, the wizard
        // has handled the press.
        const auto r = registro();
        return std::find(r.begin(), r.end(), "tecla 14") != r.end();
    })) << ::testing::PrintToString(registro());

    desktop().sendKeys("Pw+^{x}!Ação", Keys::Literal);
    // Here + is Shift, so "+a" gives a capital A, while in the literal call before it the + is
    // typed. The two calls together make "Pw+^{x}!Ação OkA".
    desktop().sendKeys("{END} Ok+a", Keys::Notation);
    EXPECT_TRUE(eventually([&] { return desktop().controlGetText("", "[CLASSNN:Edit1]") == "Pw+^{x}!Ação OkA"; }))
        << desktop().controlGetText("", "[CLASSNN:Edit1]") << "\n" << ::testing::PrintToString(registro());
}

TEST_F(WizardTest, FailuresNameWhatWasMissing) {
    struct Caso {
        std::string nome;
        std::function<void()> operacao;
        std::string trecho;
    };
    auto& d = desktop();
    // Each case gives a label, the call and a piece that its message must contain. In the first,
    // the window was addressed as "", yet the message must give its real title. Where only a
    // quoted name is expected, the rest of the sentence is left open.
    const std::vector<Caso> casos = {
        {"controle ausente", [&] { d.controlClick("", "[CLASSNN:TNewButton9]"); },
         "Controle '[CLASSNN:TNewButton9]' não encontrado na janela 'Instalação - Solvena Contábil'."},
        {"classe ausente", [&] { d.controlGetText(ASSISTENTE, "[CLASSNN:Button1]"); }, "'[CLASSNN:Button1]'"},
        {"janela ausente", [&] { d.controlGetText("Janela que não existe", "[CLASSNN:Static1]"); },
         "Janela 'Janela que não existe' não encontrada."},
        {"título pelo meio", [&] { d.winGetText("Solvena Contábil"); }, "'Solvena Contábil'"},
        {"descrição sem suporte", [&] { d.controlClick("", "[ID:5]"); }, "'[ID:5]'"},
        {"comando desconhecido", [&] { d.controlCommand("", "[CLASSNN:TNewButton1]", "IsFocused"); }, "'IsFocused'"},
        {"notação inválida", [&] { d.sendKeys("{TAB", Keys::Notation); }, "Notação"},
    };
    for (const auto& c : casos) {
        // A call that does not throw is noted and the next case still runs; an exception of
        // another type escapes and fails the test.
        try {
            c.operacao();
            ADD_FAILURE() << c.nome << ": esperava AutomationError";
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.trecho), std::string::npos) << c.nome << ": " << e.what();
        }
    }
    // Covers the broken notation as well: "{TAB" has to be refused before a single key is sent.
    EXPECT_TRUE(registro().empty()) << "nada foi clicado nem digitado";
}

TEST_F(NativeDesktopTest, ActivationByTitleAndByHandle) {
    TestProgram alfa("trevalo_janelas.exe", {"janela", "Janela Alfa"});
    TestProgram beta("trevalo_janelas.exe", {"janela", "Janela Beta"});
    const HWND a = alfa.waitForWindow("Janela Alfa");
    const HWND b = beta.waitForWindow("Janela Beta");
    ASSERT_TRUE(a && b);

    // The foreground is read right after each call, without polling, so the activation must be
    // complete when the call returns. Going back to Alfa with Beta in front makes sure that the
    // title alone can move the foreground.
    desktop().winActivate("Janela Alfa");
    EXPECT_EQ(GetForegroundWindow(), a);
    EXPECT_EQ(desktop().winGetTitle("[active]"), "Janela Alfa");
    desktop().winActivateByHandle(handleOf(b));
    EXPECT_EQ(GetForegroundWindow(), b);
    desktop().winActivate("Janela Alfa");
    EXPECT_EQ(GetForegroundWindow(), a);

    // A title or a handle that matches no window must throw, not return quietly with the
    // foreground unchanged.
    EXPECT_THROW(desktop().winActivate("Janela Gama"), AutomationError);
    EXPECT_THROW(desktop().winActivateByHandle(0x7fff0000), AutomationError);
}

// Between one window closing and the next coming up, Windows has no foreground window: reads of
// the foreground give the empty text (a wait reads again) and a click waits for the next window.
TEST_F(NativeDesktopTest, BetweenTwoWindowsReadsAreEmptyAndAClickWaitsForTheNext) {
    TempFolder pasta;
    TestProgram programa("trevalo_janelas.exe", {"sequencia", "Passo 1", "Passo 2", pasta.windows("registro.txt")});
    ASSERT_NE(programa.waitForWindow("Passo 1"), nullptr);
    desktop().winActivate("Passo 1");

    desktop().controlClick("[active]", "[CLASSNN:Button1]");  // closes it; the next comes 1.5 s later
    // The limit of 1 s is shorter than the 1.5 s until the next window, so success means the gap
    // was seen while it lasted.
    ASSERT_TRUE(eventually([] { return GetForegroundWindow() == nullptr; }, 1.0))
        << "o sistema pôs outra janela em primeiro plano: o intervalo não pôde ser visto";
    // These two reads have to fit in what remains of the gap; once "Passo 2" is up, they would
    // give its title and text.
    EXPECT_EQ(desktop().winGetTitle("[active]"), "");
    EXPECT_EQ(desktop().winGetText(""), "");

    desktop().controlClick("[active]", "[CLASSNN:Button3]");  // waits for "Passo 2", then clicks it
    // One line comes from each window, "clique Sim" from the first and "clique OK" from the
    // second, so two lines mean that the waiting click landed.
    ASSERT_TRUE(eventually([&] { return readLines(pasta.path() / "registro.txt").size() >= 2; }));
    EXPECT_EQ(readLines(pasta.path() / "registro.txt"), (std::vector<std::string>{"clique Sim", "clique OK"}));
}

// A window shown without being activated stands above the foreground window; activating the
// foreground window brings it to the top again, so that a title search finds it first.
TEST_F(NativeDesktopTest, ActivatingTheForegroundWindowBringsItAboveOneShownWithoutActivation) {
    TestProgram alfa("trevalo_janelas.exe", {"janela", "Janela Alfa"});
    const HWND a = alfa.waitForWindow("Janela Alfa");
    ASSERT_NE(a, nullptr);
    desktop().winActivate("Janela Alfa");
    TestProgram beta("trevalo_janelas.exe", {"janela", "Janela Beta", "semativar"});
    const HWND b = beta.waitForWindow("Janela Beta");
    ASSERT_NE(b, nullptr);
    // Beta is visible before its ShowWindow returns; its thread answers a message only back in its
    // message loop, with the window wholly shown.
    ASSERT_NE(SendMessageTimeoutW(b, WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr), 0);
    // A smaller position is nearer the top. Without Beta above Alfa first, the last check would
    // hold even if the activation did nothing.
    ASSERT_TRUE(eventually([&] { return zOrderOf(b) < zOrderOf(a); })) << "Beta não ficou por cima";
    // Alfa is still the foreground window, so the activation has no foreground to change and only
    // the order can show its effect.
    ASSERT_EQ(GetForegroundWindow(), a);

    desktop().winActivateByHandle(handleOf(a));
    EXPECT_TRUE(eventually([&] { return zOrderOf(a) < zOrderOf(b); }, 2.0));
}

TEST_F(NativeDesktopTest, EnumerationVisibilityAndTitlesOfTopLevelWindows) {
    TestProgram visivel("trevalo_janelas.exe", {"janela", "Trevalo Visível"});
    TestProgram oculta("trevalo_janelas.exe", {"janela", "Trevalo Oculta", "oculta"});
    const HWND v = visivel.waitForWindow("Trevalo Visível");
    const HWND o = oculta.waitForWindow("Trevalo Oculta", false);
    ASSERT_TRUE(v && o);

    std::vector<WindowHandle> todas;
    // Returning true asks for the next window, so this collects all of them.
    desktop().enumWindows([&](WindowHandle h) {
        todas.push_back(h);
        return true;
    });
    EXPECT_NE(std::find(todas.begin(), todas.end(), handleOf(v)), todas.end());
    // Hidden windows are enumerated too, so a search that wants visible ones has to ask
    // isWindowVisible itself.
    EXPECT_NE(std::find(todas.begin(), todas.end(), handleOf(o)), todas.end());
    EXPECT_TRUE(desktop().isWindowVisible(handleOf(v)));
    EXPECT_FALSE(desktop().isWindowVisible(handleOf(o)));
    EXPECT_EQ(desktop().getWindowText(handleOf(v)), "Trevalo Visível");
    EXPECT_EQ(desktop().getWindowText(handleOf(o)), "Trevalo Oculta");

    int chamadas = 0;
    // The first call returns 1 < 2, true, and goes on; the second returns 2 < 2, false, and ends
    // it with the count at 2.
    desktop().enumWindows([&](WindowHandle) { return ++chamadas < 2; });
    EXPECT_EQ(chamadas, 2) << "a resposta false encerra a enumeração";

    // A hidden window is found by title only when no visible one has it.
    EXPECT_EQ(desktop().winGetText("Trevalo Oculta"), "");

    // Kept as a plain value, because the handle is used after its window is gone.
    const WindowHandle fechada = handleOf(v);
    visivel.end();
    // Until the system has destroyed the window, the two reads below could still succeed.
    ASSERT_TRUE(eventually([&] { return !IsWindow(reinterpret_cast<HWND>(fechada)); }));
    EXPECT_THROW(desktop().getWindowText(fechada), AutomationError);
    EXPECT_THROW(desktop().winGetTextByHandle(fechada), AutomationError);
}

// Controls whose class names carry a WinForms instance tag and an application hash.
TEST_F(NativeDesktopTest, WinFormsClassNamesAreAddressedWholeWithTheirInstance) {
    TempFolder pasta;
    TestProgram programa("trevalo_janelas.exe",
                         {"winforms", "34f5582", "r3", "Gerenciador de Atualizações", pasta.windows("registro.txt")});
    ASSERT_NE(programa.waitForWindow("Gerenciador de Atualizações"), nullptr);
    desktop().winActivate("Gerenciador de Atualizações");

    // The instance tag and the control's number complete the name: "r3_ad17]" makes the class name
    // end in 34f5582_r3_ad17.
    const std::string botao = "[CLASSNN:WindowsForms10.BUTTON.app.0.34f5582_";
    // The control exists under r3 only. A wrong tag is a plain failure, with no search under other
    // tags, so a caller that does not know the tag has to try them one by one.
    EXPECT_THROW(desktop().controlClick("", botao + "r1_ad17]"), AutomationError);
    desktop().controlClick("", botao + "r3_ad17]");
    ASSERT_TRUE(eventually([&] { return !readLines(pasta.path() / "registro.txt").empty(); }));
    EXPECT_EQ(readLines(pasta.path() / "registro.txt"), std::vector<std::string>{"clique Botão 7"});

    EXPECT_EQ(desktop().controlCommand("", botao + "r3_ad19]", "IsEnabled"), "0");
    EXPECT_EQ(desktop().controlCommand("", botao + "r3_ad11]", "IsEnabled"), "1");
    // The number counts within the class: BUTTON, SysTabControl32 and EDIT each have an ad11 of
    // their own. An empty text without an exception means that the control was found.
    EXPECT_EQ(desktop().controlGetText("", "[CLASSNN:WindowsForms10.SysTabControl32.app.0.34f5582_r3_ad11]"), "");
    EXPECT_EQ(desktop().controlGetText("", "[CLASSNN:WindowsForms10.EDIT.app.0.34f5582_r3_ad11]"), "");
}

}  // namespace
}  // namespace trevalo::test
