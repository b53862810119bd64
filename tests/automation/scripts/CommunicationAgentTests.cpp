// configAgComunica against the model of the communication agent: its transcript against its
// table with both dialogs and without them, the folder that replaces the old one, the poll of the
// button "ad16", the skip test, and the bounded waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "automation/scripts/Agents.h"
#include "base/TimeLimits.h"
#include "office/CommunicationAgentModel.h"
#include "support/CaseNames.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using namespace platform::sim;
using namespace office;
using Linhas = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const std::string PROGRAMA = "C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento\\Agente_comunicacao.exe";
const std::string PASTA = "C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento";
const std::string SUCESSO = "Agente de comunicação configurado com sucesso!";
const std::string CONFIGURADO =
    "Modo=Automático\n"
    "IniciarComWindows=1\n"
    "Pasta=" +
    PASTA +
    "\n"
    "ComoServico=1\n";

template <class Base>
class AgenteTest : public Base {
protected:
    void instala(CommunicationAgentOptions opcoes) {
        writeFile(this->onDriveC(PROGRAMA), "MZ");
        registrarAgenteDeComunicacao(this->sim(), std::move(opcoes));
    }
    bool agenteRodando() {
        const auto nomes = this->sim().processes().runningNames();
        return std::find(nomes.begin(), nomes.end(), "Agente_comunicacao.exe") != nomes.end();
    }
    std::string configuracaoSalva() {
        const auto arquivo = this->onDriveC(CONFIGURACAO_AGENTE_COMUNICACAO);
        return fs::exists(arquivo) ? readFile(arquivo) : "(nenhuma)";
    }
};

using CommunicationAgent = AgenteTest<RecordedMachineTest>;
using CommunicationAgentUnrecorded = AgenteTest<SimMachineTest>;

std::string clique(const std::string& tipo, const std::string& sufixo) {
    return "controlClick('', '[CLASSNN:WindowsForms10." + tipo + ".app.0.141b42a_r1_" + sufixo + "]')";
}

}  // namespace

TEST_F(CommunicationAgent, AnswersBothDialogsOnceAndPlaysItsTableRowByRow) {
    instala({.tag = "r1", .erroAoIniciar = true, .atencaoAoSalvar = true});
    EXPECT_TRUE(configAgComunica());

    // The "Erro" dialog shows at 1.201 over the window (1.001), the "Atenção" dialog 0.301 s
    // after the first "Salvar".
    EXPECT_EQ(Transcript::folded(transcript().only({"winGetTitle"})),
              (Linhas{
                  "0.000 winGetTitle('[active]') = '' ×250",  // sweep 1
                  "1.000 winGetTitle('[active]') = 'Agente de Comunicação - Solvena Atendimento' ×50",
                  "1.200 winGetTitle('[active]') = 'Erro'",
                  "2.206 winGetTitle('[active]') = 'Agente de Comunicação - Solvena Atendimento' ×51",  // 2; 14
                  "4.532 winGetTitle('[active]') = 'Atenção'",
              }));
    EXPECT_EQ(
        transcript().only({"controlCommand"}),
        (Linhas{
            "14.542 controlCommand('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r1_ad16]', 'IsEnabled') = '0'",
            "15.544 controlCommand('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r1_ad16]', 'IsEnabled') = '0'",
            "16.546 controlCommand('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r1_ad16]', 'IsEnabled') = '1'",
        }));
    EXPECT_EQ(transcript().actions(),
              (Linhas{
                  "1.204 pausa(1)",  // 1: the "Erro" dialog, seen at 1.200
                  "2.204 controlClick('', '[CLASSNN:Button1]')",
                  "2.210 pausa(1)",           // 2: the sweep ends with its dialog answered; the wait sees the window
                  "3.210 sendKeys('{TAB}')",  // 3
                  "3.212 pausa(0.1)",
                  "3.312 sendKeys('{DOWN}')",  // 4
                  "3.314 pausa(0.1)",
                  "3.414 " + clique("BUTTON", "ad15"),  // 5
                  "3.416 pausa(0.1)",
                  "3.516 " + clique("EDIT", "ad11"),  // 6
                  "3.518 pausa(0.1)",
                  "3.618 sendKeys('{HOME}')",  // 7
                  "3.620 pausa(0.1)",
                  "3.720 sendKeys('+{END}')",  // 8
                  "3.722 pausa(0.1)",
                  "3.822 sendKeys('" + PASTA + "')",  // 9
                  "3.824 pausa(0.1)",
                  "3.924 " + clique("SysTabControl32", "ad11"),  // 10
                  "3.926 pausa(0.1)",
                  "4.026 sendKeys('{RIGHT}')",  // 11
                  "4.028 pausa(0.1)",
                  "4.128 " + clique("BUTTON", "ad19"),  // 12
                  "4.130 pausa(0.1)",
                  "4.230 " + clique("BUTTON", "ad13"),  // 13
                  "4.232 pausa(0.1)",
                  "4.536 pausa(1)",  // 14: the "Atenção" dialog, seen at 4.532
                  "5.536 controlClick('', '[CLASSNN:Button1]')",
                  "5.538 pausa(3)",
                  "8.538 " + clique("BUTTON", "ad13"),  // 15
                  "8.540 pausa(3)",
                  "11.540 " + clique("BUTTON", "ad17"),  // 16
                  "11.542 pausa(3)",
                  "14.544 pausa(1)",  // 17: "0" twice, one second apart
                  "15.546 pausa(1)",
                  "16.548 " + clique("BUTTON", "ad12"),  // 18: at once after the "1"
                  "16.550 pausa(0.1)",
                  "16.650 log '" + SUCESSO + "'",
              }));
    EXPECT_EQ(sim().shell().calls().at(0).file, PROGRAMA);
    // The old folder was selected and replaced, not added to.
    EXPECT_EQ(configuracaoSalva(), CONFIGURADO);
    EXPECT_TRUE(agenteRodando());
    EXPECT_EQ(sim().desktop().find("Agente de Comunicação"), nullptr);
}

TEST_F(CommunicationAgent, WithoutDialogsNothingIsClickedAndEachSweepRunsItsThreeSeconds) {
    instala({.tag = "r1", .erroAoIniciar = false, .atencaoAoSalvar = false});
    EXPECT_TRUE(configAgComunica());

    const auto acoes = transcript().actions();
    EXPECT_EQ(std::count_if(acoes.begin(), acoes.end(), [](const auto& l) { return l.find("Button1") != l.npos; }), 0);
    // Sweep 1's last pass starts at 3.000; the wait starts at 3.004 and sees the window at once.
    EXPECT_EQ(acoes.at(0), "3.008 pausa(1)");
    // Row 13, then sweep 14 from 5.130 to its last pass at 8.130, then its pause, then row 15.
    const auto linha13 = std::find(acoes.begin(), acoes.end(), "5.028 " + clique("BUTTON", "ad13"));
    ASSERT_NE(linha13, acoes.end());
    EXPECT_EQ(Linhas(linha13 + 1, linha13 + 4),
              (Linhas{"5.030 pausa(0.1)", "8.134 pausa(3)", "11.134 " + clique("BUTTON", "ad13")}));
    EXPECT_EQ(configuracaoSalva(), CONFIGURADO);
    EXPECT_EQ(logs(), Linhas{SUCESSO});
}

TEST_F(CommunicationAgent, AFailingReadEndsTheFirstSweepAtOnceWithoutFailingTheStep) {
    instala({.tag = "r1", .erroAoIniciar = false});
    sim().desktop().failNext("winGetTitle");
    EXPECT_TRUE(configAgComunica());
    const auto linhas = transcript().lines();
    EXPECT_EQ(linhas.at(0), "0.000 winGetTitle('[active]') falhou");
    // The wait follows at once and sees the window at 1.002.
    EXPECT_EQ(transcript().actions().at(0), "1.006 pausa(1)");
    EXPECT_EQ(logs(), Linhas{SUCESSO});
}

class CommunicationAgentSkip : public CommunicationAgent, public ::testing::WithParamInterface<std::string> {};

TEST_P(CommunicationAgentSkip, SkipsWhenTheAgentRunsWhateverTheLetterCase) {
    instala({});
    sim().processes().start(GetParam());
    EXPECT_TRUE(configAgComunica());
    EXPECT_EQ(transcript().lines(), Linhas{"0.000 log 'O Agente de comunicação já está em execução. "
                                           "Prosseguindo para a próxima etapa.'"});
    EXPECT_TRUE(sim().shell().calls().empty());
}
INSTANTIATE_TEST_SUITE_P(Names, CommunicationAgentSkip,
                         ::testing::Values("Agente_comunicacao.exe", "AGENTE_COMUNICACAO.EXE",
                                           "agente_comunicacao.exe"),
                         NomeDoCaso());

// The ten-minute bounds, run without recording. A tag the scripts do not know leaves every
// control unclicked: the service is never started, "ad16" answers nothing, and the poll runs out.
struct CasoDeLimite {
    std::string nome;
    std::optional<CommunicationAgentOptions> agente;  // none: the program shows no window
    std::string mensagem;
    double duracaoMinima;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeLimite& c, std::ostream* os) { *os << c.nome; }
class CommunicationAgentBounds : public CommunicationAgentUnrecorded,
                                 public ::testing::WithParamInterface<CasoDeLimite> {};

TEST_P(CommunicationAgentBounds, EndsByTheStepsFailureWithItsText) {
    if (GetParam().agente)
        instala(*GetParam().agente);
    else
        writeFile(onDriveC(PROGRAMA), "MZ");
    const double inicio = clock().now();
    EXPECT_FALSE(configAgComunica());
    EXPECT_EQ(logs(), Linhas{"Não foi possível configurar o Agente de comunicação. " + GetParam().mensagem});
    EXPECT_GT(clock().now() - inicio, GetParam().duracaoMinima);
    EXPECT_LT(clock().now() - inicio, GetParam().duracaoMinima + 30);
    EXPECT_FALSE(agenteRodando());
}
INSTANTIATE_TEST_SUITE_P(
    Limits, CommunicationAgentBounds,
    ::testing::Values(CasoDeLimite{"NoWindow", std::nullopt,
                                   "Janela 'Agente de Comunicação' não apareceu dentro do tempo limite.",
                                   3 + limites::JANELA_APARECER},
                      CasoDeLimite{"UnknownTag", CommunicationAgentOptions{.tag = "r21"},
                                   "Botão 'ad16' não foi habilitado dentro do tempo limite.", limites::BOTAO_HABILITAR},
                      CasoDeLimite{"NeverConnects", CommunicationAgentOptions{.tag = "r38", .conectaEm = 1e9},
                                   "Botão 'ad16' não foi habilitado dentro do tempo limite.",
                                   limites::BOTAO_HABILITAR}),
    [](const auto& info) { return info.param.nome; });

TEST_F(CommunicationAgentUnrecorded, FindsItsControlsUnderTheLastTag) {
    instala({.tag = "r38"});
    EXPECT_TRUE(configAgComunica());
    EXPECT_EQ(configuracaoSalva(), CONFIGURADO);
    EXPECT_TRUE(agenteRodando());
}

}  // namespace trevalo::test
