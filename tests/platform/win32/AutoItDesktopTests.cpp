// The AutoItX adapter against a stand-in library that records its calls: each operation's
// arguments, the failure path through AU3_error, and the choice between it and the native
// backend.
#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "base/TimeLimits.h"
#include "platform/win32/Win32Desktop.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;
using platform::Keys;
using platform::win32::AutoItDesktop;
using platform::win32::NativeDesktop;
using platform::win32::toUtf8;

class AutoItDesktopTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs, possibly with some
    // members empty; resetting those does nothing.
    void SetUp() override {
        // Operations on the foreground window wait for one: a window of a test program stands there.
        frente_ = std::make_unique<TestProgram>("trevalo_janelas.exe", std::vector<std::string>{"janela", "Frente"});
        janelaDaFrente_ = frente_->waitForWindow("Frente");
        ASSERT_NE(janelaDaFrente_, nullptr);
        // Windows may refuse or delay SetForegroundWindow, so the request is repeated until
        // GetForegroundWindow confirms the window, and its return value is not relied on.
        ASSERT_TRUE(eventually([&] {
            SetForegroundWindow(janelaDaFrente_);
            return GetForegroundWindow() == janelaDaFrente_;
        }));
        const fs::path dll = fakeAutoItDir() / platform::win32::AUTOITX_DLL;
        desktop_ = std::make_unique<AutoItDesktop>(dll, relogio_);
        // The same module, for the stand-in's own functions.
        modulo_.reset(LoadLibraryW(dll.wstring().c_str()));
        ASSERT_TRUE(modulo_);
        takeCalls_ = platform::win32::procedure<int (*)(LPWSTR, int)>(modulo_.get(), "FakeAu3_TakeCalls");
        failNext_ = platform::win32::procedure<void (*)(int)>(modulo_.get(), "FakeAu3_FailNext");
        setAnswer_ = platform::win32::procedure<void (*)(LPCWSTR)>(modulo_.get(), "FakeAu3_SetAnswer");
        // Needed before the next line, which already calls through takeCalls_.
        ASSERT_TRUE(takeCalls_ && failNext_ && setAnswer_);
        // Reading the record also empties it. The calls made while loading are kept here, and each
        // test starts with an empty record.
        inicio_ = calls();
    }
    // The adapter goes first, while its library is still held. The function pointers point into
    // the module and must not be called after this.
    void TearDown() override {
        desktop_.reset();
        modulo_.reset();
        frente_.reset();
    }
    std::string calls() {
        // Room for 65536 wide characters, filled with zeros, so c_str() ends at the text written
        // and an empty record gives "".
        std::wstring buffer(1 << 16, L'\0');
        takeCalls_(buffer.data(), static_cast<int>(buffer.size()));
        return toUtf8(buffer.c_str());
    }

    std::unique_ptr<TestProgram> frente_;
    HWND janelaDaFrente_ = nullptr;
    // Declared before desktop_, and so destroyed after the adapter that was given it.
    platform::VirtualClock relogio_;
    std::unique_ptr<AutoItDesktop> desktop_;
    platform::win32::UniqueLibrary modulo_;
    int (*takeCalls_)(LPWSTR, int) = nullptr;
    void (*failNext_)(int) = nullptr;
    void (*setAnswer_)(LPCWSTR) = nullptr;
    std::string inicio_;
};

// One row serves both the success and the failure test. The expected call is stored without the
// line end that the record puts after each call.
struct Operacao {
    std::string nome;
    std::function<std::string(platform::Desktop&)> chamar;  // the operation's text result, or ""
    std::string chamada;                                    // what the library receives
    std::string resultado;
};

// Operations without a result return an empty string explicitly, so that all rows fit the same
// function type.
std::vector<Operacao> operacoes() {
    // The lambda that uses this captures it by value, because the rows outlive this function.
    const std::string winforms = "[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r3_ad17]";
    // sendKeys hands its text over unchanged and tells the modes apart by the last argument, 0 for
    // Notation and 1 for Literal. The library, not the adapter, therefore reads `+{TAB}`. An empty
    // window title is likewise passed on as "".
    return {
        {"winGetTitle", [](auto& d) { return d.winGetTitle("[active]"); }, "AU3_WinGetTitle(\"[active]\", \"\", 65536)",
         "Modificações"},
        {"winGetText", [](auto& d) { return d.winGetText("[active]"); }, "AU3_WinGetText(\"[active]\", \"\", 65536)",
         "Modificações"},
        {"winGetTextByHandle", [](auto& d) { return d.winGetTextByHandle(0x1a2b); },
         "AU3_WinGetTextByHandle(0x1a2b, 65536)", "Modificações"},
        {"controlClick",
         [](auto& d) {
             d.controlClick("", "[CLASSNN:TNewButton2]");
             return std::string();
         },
         "AU3_ControlClick(\"\", \"\", \"[CLASSNN:TNewButton2]\", \"left\", 1, -2147483647, -2147483647)", ""},
        {"controlClick [active]",
         [](auto& d) {
             d.controlClick("[active]", "[CLASSNN:Button3]");
             return std::string();
         },
         "AU3_ControlClick(\"[active]\", \"\", \"[CLASSNN:Button3]\", \"left\", 1, -2147483647, -2147483647)", ""},
        {"controlCommand", [=](auto& d) { return d.controlCommand("", winforms, "IsEnabled"); },
         "AU3_ControlCommand(\"\", \"\", \"" + winforms + "\", \"IsEnabled\", \"\", 65536)", "Modificações"},
        {"controlGetText", [](auto& d) { return d.controlGetText("Atenção", "[CLASSNN:Static2]"); },
         "AU3_ControlGetText(\"Atenção\", \"\", \"[CLASSNN:Static2]\", 65536)", "Modificações"},
        {"sendKeys notação",
         [](auto& d) {
             d.sendKeys("+{TAB}{RIGHT}!u", Keys::Notation);
             return std::string();
         },
         "AU3_Send(\"+{TAB}{RIGHT}!u\", 0)", ""},
        {"sendKeys literal",
         [](auto& d) {
             d.sendKeys("C:\\Reruzire\\Dados\\contabil.db +ç!", Keys::Literal);
             return std::string();
         },
         "AU3_Send(\"C:\\Reruzire\\Dados\\contabil.db +ç!\", 1)", ""},
        {"winActivate",
         [](auto& d) {
             d.winActivate("Solvena Folha - Empresa");
             return std::string();
         },
         "AU3_WinActivate(\"Solvena Folha - Empresa\", \"\")", ""},
        {"winActivateByHandle",
         [](auto& d) {
             d.winActivateByHandle(0xabc);
             return std::string();
         },
         "AU3_WinActivateByHandle(0xabc)", ""},
    };
}

TEST_F(AutoItDesktopTest, TheLibraryIsInitialisedOnLoad) {
    EXPECT_EQ(inicio_, "AU3_Init()\n");
}

TEST_F(AutoItDesktopTest, EachOperationPassesItsArgumentsAndReturnsTheLibrarysAnswer) {
    // One answer serves all rows, and its ç and õ also show that the text is converted to UTF-8.
    // Operations without a text result must still give "".
    setAnswer_(L"Modificações");
    for (const auto& op : operacoes()) {
        EXPECT_EQ(op.chamar(*desktop_), op.resultado) << op.nome;
        // Comparing the whole record proves that the operation made this one call and no other.
        EXPECT_EQ(calls(), op.chamada + "\n") << op.nome;
    }
}

// The window from SetUp is in front here, so even a read of "[active]" has to fail. With no window
// in front the same failure reads as empty text, which the next test covers.
TEST_F(AutoItDesktopTest, AFailureReportedByTheLibraryFailsTheOperation) {
    for (const auto& op : operacoes()) {
        // Armed anew for each row, since it spoils one call only. The number given is the one
        // expected in the message, "(erro 1)".
        failNext_(1);
        try {
            op.chamar(*desktop_);
            ADD_FAILURE() << op.nome << ": esperava AutomationError";
        } catch (const AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find("falhou (erro 1)"), std::string::npos) << op.nome << ": " << e.what();
        }
        calls();
        // The next call succeeds again.
        EXPECT_NO_THROW(op.chamar(*desktop_)) << op.nome;
        calls();
    }
}

// Between one window closing and the next coming up no window is in front: the library fails a
// read of "[active]", which reads as the empty text (the waits take it for "not yet"); a click or
// keys wait for a window within their bound and fail without reaching the library.
TEST_F(AutoItDesktopTest, WithNoWindowInFrontReadsAreEmptyAndOperationsWaitForOne) {
    frente_.reset();
    ASSERT_TRUE(eventually([] { return GetForegroundWindow() == nullptr; }))
        << "sem nenhuma janela aberta, o sistema ainda tem uma em primeiro plano";
    calls();
    // Each of the two reads needs its own failure. The second uses an empty title, which must be
    // treated as the window in front just like "[active]".
    failNext_(1);
    EXPECT_EQ(desktop_->winGetTitle("[active]"), "");
    failNext_(1);
    EXPECT_EQ(desktop_->winGetText(""), "");
    // Unlike the click and the keys below, both reads did reach the library.
    EXPECT_EQ(calls(), "AU3_WinGetTitle(\"[active]\", \"\", 65536)\nAU3_WinGetText(\"\", \"\", 65536)\n");

    // Built by the platform's own function from the same limit, so the test follows changes to the
    // wording or the bound.
    const std::string semJanela = platform::semPrimeiroPlano(limites::PRIMEIRO_PLANO_VAGO);
    for (const auto& [nome, operacao] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"controlClick", [&] { desktop_->controlClick("[active]", "[CLASSNN:Button1]"); }},
             {"sendKeys", [&] { desktop_->sendKeys("senha", Keys::Literal); }}}) {
        const double inicio = relogio_.now();
        try {
            operacao();
            ADD_FAILURE() << nome << ": esperava AutomationError";
        } catch (const AutomationError& e) {
            EXPECT_EQ(std::string(e.what()), semJanela) << nome;
        }
        // Measured on relogio_, the virtual clock given to the adapter: giving up before the full
        // bound has passed on that clock is a failure.
        EXPECT_GE(relogio_.now() - inicio, limites::PRIMEIRO_PLANO_VAGO) << nome;
    }
    EXPECT_EQ(calls(), "") << "nada chega à biblioteca sem uma janela em primeiro plano";
}

// The text sent may be a password and error messages get shown or logged, so the message must not
// contain it.
TEST_F(AutoItDesktopTest, AFailedSendNamesNoneOfTheKeys) {
    failNext_(1);
    try {
        desktop_->sendKeys("senha-secreta", Keys::Literal);
        FAIL() << "esperava AutomationError";
    } catch (const AutomationError& e) {
        EXPECT_EQ(std::string(e.what()).find("senha-secreta"), std::string::npos) << e.what();
    }
}

TEST_F(AutoItDesktopTest, WindowEnumerationIsTheSystemsNotTheLibrarys) {
    TestProgram programa("trevalo_janelas.exe", {"janela", "Enumerada pelo sistema"});
    const HWND janela = programa.waitForWindow("Enumerada pelo sistema");
    ASSERT_NE(janela, nullptr);
    bool vista = false;
    // Returning true asks for the next window. `vista ||` keeps an earlier hit when later windows
    // do not match.
    desktop_->enumWindows([&](platform::WindowHandle h) {
        vista = vista || h == reinterpret_cast<platform::WindowHandle>(janela);
        return true;
    });
    EXPECT_TRUE(vista);
    EXPECT_EQ(desktop_->getWindowText(reinterpret_cast<platform::WindowHandle>(janela)), "Enumerada pelo sistema");
    EXPECT_EQ(calls(), "") << "nada passa pela biblioteca";
}

// `pasta` stays empty and stands for a program folder without the library.
class DesktopChoiceTest : public Win32MachineTest {
protected:
    TempFolder pasta;
    platform::RealClock relogio;
};

TEST_F(DesktopChoiceTest, TheLibraryBesideTheProgramIsUsedWhenItLoads) {
    auto escolhido = platform::win32::chooseDesktop(fakeAutoItDir(), relogio);
    // The choice is returned through the base type, so the cast is what tells the two backends
    // apart.
    EXPECT_NE(dynamic_cast<AutoItDesktop*>(escolhido.desktop.get()), nullptr);
    EXPECT_EQ(escolhido.note, "");
}

// A missing library is a normal setup, so the note stays empty; only a library that is present but
// unusable gives one.
TEST_F(DesktopChoiceTest, WithoutTheLibraryTheNativeBackendIsUsedQuietly) {
    auto escolhido = platform::win32::chooseDesktop(pasta.path(), relogio);
    EXPECT_NE(dynamic_cast<NativeDesktop*>(escolhido.desktop.get()), nullptr);
    EXPECT_EQ(escolhido.note, "");
    EXPECT_TRUE(runLogMessages().empty());
}

TEST_F(DesktopChoiceTest, AnUnusableLibraryFallsBackToTheNativeBackendAndSaysWhy) {
    struct Caso {
        std::string nome;
        std::function<void(const fs::path&)> preparar;
        std::string motivo;
    };
    // The two rows fail at different steps. Arbitrary bytes are refused by the loader, so the note
    // names LoadLibraryExW; a real executable loads, and the first function missing from it,
    // AU3_error, is named instead.
    const std::vector<Caso> casos = {
        {"bytes quaisquer", [](const fs::path& p) { writeBytes(p, "isto não é uma DLL"); }, "LoadLibraryExW"},
        {"módulo sem as funções", [](const fs::path& p) { fs::copy_file(testBinDir() / "trevalo_filho.exe", p); },
         "AU3_error"},
    };
    for (const auto& c : casos) {
        // A new folder for each row: copy_file fails if its target exists, and the first row
        // already writes a file under that name.
        TempFolder pastaDoCaso;
        c.preparar(pastaDoCaso.path() / platform::win32::AUTOITX_DLL);
        auto escolhido = platform::win32::chooseDesktop(pastaDoCaso.path(), relogio);
        EXPECT_NE(dynamic_cast<NativeDesktop*>(escolhido.desktop.get()), nullptr) << c.nome;
        // The platform writes no run log: the note travels with the choice, and start-up logs it.
        EXPECT_TRUE(runLogMessages().empty()) << c.nome;
        const auto& nota = escolhido.note;
        // rfind from position 0 can match only at the start, so this checks that the note begins
        // with these words.
        EXPECT_EQ(nota.rfind("Biblioteca de automação inutilizável", 0), 0u) << nota;
        EXPECT_NE(nota.find(c.motivo), std::string::npos) << nota;
    }
}

}  // namespace
}  // namespace trevalo::test
