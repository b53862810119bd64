// A worked example of testing a script against a model of the program it drives. Copy it for
// each script: the model (a SimWindow subclass, and the program that opens it when the shell
// opens its file), the script written as its table, and a test that compares the transcript of
// the recording desktop with the table, virtual times included.
//
// Reading the times: every desktop operation costs 0.002 s of virtual time, and sees the desktop
// as it is at the end of that cost; so a read that starts at t sees a window that shows at or
// before t + 0.002. Pick the models' times off that grid (0.201 rather than 0.2) so that a pass
// never reads half an old window and half a new one.
#include <gtest/gtest.h>

#include "automation/Controls.h"
#include "automation/Idioms.h"
#include "run/Channel.h"
#include "platform/sim/SimPrograms.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using namespace platform::sim;

namespace {

// --- The model ---------------------------------------------------------------------------------
// The agent's main window: two WinForms buttons of one class, whose ClassNNs end "_ad11" and
// "_ad12"; "Salvar" saves and closes the window half a second later.
class AgenteDeTeste : public SimWindow {
public:
    AgenteDeTeste() : SimWindow("Agente de Teste") {
        add("Static", "Pasta do agente:");
        add(winformsClass("BUTTON", "141b42a", "r4"), "Cancelar");
        salvar_ = &add(winformsClass("BUTTON", "141b42a", "r4"), "Salvar");
    }
    bool salvo = false;

protected:
    void click(SimControl& c) override {
        if (&c != salvar_) return;
        salvo = true;
        after(0.5, [this] { close(); });
    }

private:
    SimControl* salvar_;
};

// The program behind "C:\Teste\Agente.exe": its main window shows 0.201 s after the launch and,
// when `erroEm` is given, an "Erro" dialog on top of it at that time.
void instalaAgenteDeTeste(SimMachine& machine, std::optional<double> erroEm) {
    addProgram(machine, fileNamed("Agente.exe"), [erroEm](SimDesktop& d, const std::string&) {
        d.after(0.201, [&d] { d.open<AgenteDeTeste>(); });
        if (erroEm)
            d.after(*erroEm, [&d] {
                auto& erro = d.open<SimWindow>("Erro");
                erro.add("Static", "O serviço não respondeu.");
                erro.add("Button", "OK").onClick = [&erro] { erro.close(); };
            });
    });
}

// --- The script --------------------------------------------------------------------------------
// A script keeps its rows one to a line, operation then pause, as its table.
// clang-format off
// | # | Operation     | Target                                   | Pause after (s) |
// | 1 | Launch        | "C:\Teste\Agente.exe"                    | none            |
// | 2 | Sweep         | limit 3 s; "Erro": pause 1 s, Click "[CLASSNN:Button1]"; failure rule end; no pass pause | none |
// | 3 | Wait          | title contains "Agente de Teste"; miss pause none | 1      |
// | 4 | WinForms click 141b42a | "BUTTON", "ad12"                | 0.1             |
// Then log "Agente de Teste configurado com sucesso!"; any failure: "Não foi possível configurar o
// Agente de Teste. {e}" and false.
bool configAgenteDeTeste() {
    try {
        launchDetached("C:\\Teste\\Agente.exe");
        varreDialogos({
            .limite = 3,
            .dialogos = {{tituloContem("Erro"), [] { pausa(1); clique("[CLASSNN:Button1]"); }}},
            .regraDeFalha = FailureRule::Termina,
        });
        esperaTitulo("Agente de Teste");           pausa(1);
        _click_141b42a_control("BUTTON", "ad12");  pausa(0.1);
        _emit_log("Agente de Teste configurado com sucesso!");
        return true;
    } catch (const std::exception& e) {
        _emit_log(std::string("Não foi possível configurar o Agente de Teste. ") + e.what());
        return false;
    }
}
// clang-format on

}  // namespace

// --- The tests ---------------------------------------------------------------------------------

class WorkedExample : public RecordedMachineTest {
protected:
    void SetUp() override {
        RecordedMachineTest::SetUp();
        writeFile(onDriveC("C:\\Teste\\Agente.exe"), "MZ");  // the shell opens only existing files
    }
};

TEST_F(WorkedExample, ErrorDialogAnsweredThenTheAgentSaved) {
    instalaAgenteDeTeste(sim(), 0.501);
    EXPECT_TRUE(configAgenteDeTeste());

    // The whole transcript, polling loops folded.
    EXPECT_EQ(Transcript::folded(transcript().lines()),
              (std::vector<std::string>{
                  // row 2: the sweep polls; the main window shows at 0.201, the dialog at 0.501
                  "0.000 winGetTitle('[active]') = '' ×50",
                  "0.002 winGetText('[active]') = '' ×50",
                  "0.200 winGetTitle('[active]') = 'Agente de Teste' ×75",
                  "0.202 winGetText('[active]') = 'Pasta do agente:\\nCancelar\\nSalvar\\n' ×75",
                  "0.500 winGetTitle('[active]') = 'Erro'",
                  "0.502 winGetText('[active]') = 'O serviço não respondeu.\\nOK\\n'",
                  "0.504 pausa(1)",
                  "1.504 controlClick('', '[CLASSNN:Button1]')",
                  // its only dialog answered, the sweep ends; row 3 sees the agent at once
                  "1.506 winGetTitle('[active]') = 'Agente de Teste'",
                  "1.508 winGetText('[active]') = 'Pasta do agente:\\nCancelar\\nSalvar\\n'",
                  "1.510 pausa(1)",
                  // row 4: tags r1 to r3 name no control, r4 does
                  "2.510 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r1_ad12]') falhou",
                  "2.512 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r2_ad12]') falhou",
                  "2.514 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r3_ad12]') falhou",
                  "2.516 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r4_ad12]')",
                  "2.518 pausa(0.1)",
                  "2.618 log 'Agente de Teste configurado com sucesso!'",
              }));
    auto* agente = dynamic_cast<AgenteDeTeste*>(sim().desktop().find("Agente de Teste"));
    ASSERT_NE(agente, nullptr);
    EXPECT_TRUE(agente->salvo);
    EXPECT_EQ(sim().shell().calls().at(0).file, "C:\\Teste\\Agente.exe");
}

TEST_F(WorkedExample, WithoutTheDialogTheSweepRunsItsThreeSecondsAndTheWaitBeginsAtOnce) {
    instalaAgenteDeTeste(sim(), std::nullopt);
    EXPECT_TRUE(configAgenteDeTeste());

    // What the script did, and when, without its reads.
    EXPECT_EQ(transcript().actions(),
              (std::vector<std::string>{
                  "3.008 pausa(1)",  // the sweep's last pass began at 3.000; the wait saw the agent at 3.004
                  "4.008 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r1_ad12]') falhou",
                  "4.010 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r2_ad12]') falhou",
                  "4.012 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r3_ad12]') falhou",
                  "4.014 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r4_ad12]')",
                  "4.016 pausa(0.1)",
                  "4.116 log 'Agente de Teste configurado com sucesso!'",
              }));
    EXPECT_EQ(transcript().only({"winGetTitle"}).at(751), "3.004 winGetTitle('[active]') = 'Agente de Teste'");
}

TEST_F(WorkedExample, AFailingReadInTheWaitFailsTheStepWithItsText) {
    instalaAgenteDeTeste(sim(), std::nullopt);
    // Armed after the sweep's last title read (3.000), so that the wait's first read (3.004) fails.
    sim().desktop().after(3.003, [this] { sim().desktop().failNext("winGetTitle", 1, "Acesso negado."); });
    EXPECT_FALSE(configAgenteDeTeste());
    EXPECT_EQ(logs(), std::vector<std::string>{"Não foi possível configurar o Agente de Teste. Acesso negado."});
    EXPECT_EQ(transcript().actions().back(),
              "3.006 log 'Não foi possível configurar o Agente de Teste. Acesso negado.'");
}

}  // namespace trevalo::test
