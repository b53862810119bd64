// configAgVirtual against the model of the virtual-assistant agent: its transcript against its
// table, its controls under either application hash and any tag or none, the skip test, and the
// failures that stop it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "automation/scripts/Agents.h"
#include "base/TimeLimits.h"
#include "office/VirtualAssistantAgentModel.h"
#include "support/CaseNames.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using namespace platform::sim;
using namespace office;
using Linhas = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const std::string PROGRAMA =
    "C:\\Reruzire\\Agente de Execução do Assistente Virtual\\AgenteExecucaoAssistenteVirtual.exe";
const std::string SUCESSO = "Agente de Execução do Assistente Virtual configurado com sucesso!";
// Compared as the whole file, so an extra, missing or reordered key fails. The window opens with
// Homologação in its text, so Produção depends on the keystrokes as well as the clicks.
const std::string CONFIGURADO =
    "Ambiente=Produção\n"
    "Servico=Iniciado\n"
    "ConexaoTestada=1\n";

// The base decides whether the calls are recorded: the transcript checks need RecordedMachineTest,
// while the ten-minute wait runs on SimMachineTest. Base is a template parameter, so its members
// are reached through this->.
template <class Base>
class AssistenteTest : public Base {
protected:
    // Both halves are needed for a window to show: the file alone gives a program that starts and
    // displays nothing, which the last test relies on.
    void instala(VirtualAssistantAgentOptions opcoes) {
        writeFile(this->onDriveC(PROGRAMA), "MZ");
        registrarAgenteAssistenteVirtual(this->sim(), std::move(opcoes));
    }
    bool agenteRodando() {
        const auto nomes = this->sim().processes().runningNames();
        return std::find(nomes.begin(), nomes.end(), "AgenteExecucaoAssistenteVirtual.exe") != nomes.end();
    }
    // A missing file comes back as a marker text, so a test can expect "nothing saved" with the
    // same comparison it uses for the contents.
    std::string configuracaoSalva() {
        const auto arquivo = this->onDriveC(CONFIGURACAO_ASSISTENTE_VIRTUAL);
        return fs::exists(arquivo) ? readFile(arquivo) : "(nenhuma)";
    }
};

using VirtualAssistantAgent = AssistenteTest<RecordedMachineTest>;
using VirtualAssistantAgentUnrecorded = AssistenteTest<SimMachineTest>;

}  // namespace

TEST_F(VirtualAssistantAgent, PlaysItsTableRowByRowAndLeavesTheAgentRunning) {
    instala({.hash = "30495d1", .tag = "r1"});
    EXPECT_TRUE(configAgVirtual());

    const std::string c = "controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.30495d1_r1_";
    // Each recorded call takes 0.002 s, so a pass of title and text takes 0.004 s and 500 empty
    // passes end at 2.000. The window shows at 2.001, during the title read begun at 2.000, which
    // therefore already returns its title. Folding merges the repeated reads into one line with
    // their count.
    EXPECT_EQ(Transcript::folded(transcript().lines()),
              (Linhas{
                  // 1: title and text, no pause between passes, until the window shows at 2.001
                  "0.000 winGetTitle('[active]') = '' ×500",
                  "0.002 winGetText('[active]') = '' ×500",
                  "2.000 winGetTitle('[active]') = 'Agente de Execução do Assistente Virtual - Solvena'",
                  "2.002 winGetText('[active]') = 'Execução do Assistente Virtual Solvena\\nGeral\\nCancelar\\n"
                  "Concluir\\nHomologação\\n'",
                  "2.004 pausa(1)",
                  "3.004 sendKeys('{TAB}')",  // 2
                  "3.006 pausa(0.1)",
                  "3.106 sendKeys('{DOWN}')",  // 3
                  "3.108 pausa(0.1)",
                  "3.208 sendKeys('+{TAB}{RIGHT}')",  // 4
                  "3.210 pausa(1)",
                  "4.210 " + c + "ad15]')",  // 5
                  "4.212 pausa(0.1)",
                  "4.312 " + c + "ad12]')",  // 6
                  "4.314 pausa(3)",
                  "7.314 " + c + "ad17]')",  // 7
                  "7.316 pausa(3)",
                  "10.316 " + c + "ad13]')",  // 8
                  "10.318 pausa(0.1)",
                  "10.418 log '" + SUCESSO + "'",
              }));
    EXPECT_EQ(sim().shell().calls().at(0).file, PROGRAMA);
    EXPECT_EQ(configuracaoSalva(), CONFIGURADO);
    EXPECT_TRUE(agenteRodando());
    // The agent's process outlives its window: the last click must leave the desktop without it
    // while the check above still finds the process.
    EXPECT_EQ(sim().desktop().find("Assistente Virtual"), nullptr);
}

// "30495d1" is tried with every tag before "13965fa"; a control that neither names is not
// clicked, and when none is, the step fails for having configured nothing.
struct CasoDeEndereco {
    std::string hash, tag;
    // Addresses tried for one click, counting the one that works; when none works, all of them.
    std::size_t tentativasPorClique;
    bool configurado;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeEndereco& c, std::ostream* os) { *os << "h" << c.hash << "_" << c.tag; }
class VirtualAssistantAgentAddresses : public VirtualAssistantAgent,
                                       public ::testing::WithParamInterface<CasoDeEndereco> {};

TEST_P(VirtualAssistantAgentAddresses, FindsItsControlsUnderEitherHash) {
    instala({.hash = GetParam().hash, .tag = GetParam().tag});
    EXPECT_EQ(configAgVirtual(), GetParam().configurado);
    const auto cliques = transcript().only({"controlClick"});
    // Rows 5 to 8 are the four clicks, and each starts its search from the first address again,
    // with nothing remembered from the click before. For "13965fa" with r5 that makes 4 × 27 = 108
    // attempts.
    EXPECT_EQ(cliques.size(), 4 * GetParam().tentativasPorClique);
    const auto certos =
        std::count_if(cliques.begin(), cliques.end(), [](const std::string& l) { return !l.ends_with(" falhou"); });
    EXPECT_EQ(certos, GetParam().configurado ? 4 : 0);
    // Attempts are counted from one and the list from zero: with 27 per click, the first success
    // is at index 26. That click is row 5, hence ad15.
    if (GetParam().configurado) {
        // The first click lands on the program's own hash and tag.
        EXPECT_TRUE(cliques.at(GetParam().tentativasPorClique - 1)
                        .ends_with(GetParam().hash + "_" + GetParam().tag + "_ad15]')"));
    }
    // One line in either case: the failed attempts log nothing themselves, and the failure is
    // reported once, after all four clicks have been tried.
    EXPECT_EQ(logs(), Linhas{GetParam().configurado
                                 ? SUCESSO
                                 : "Não foi possível configurar o Agente de Execução do Assistente Virtual. Nenhum "
                                   "controle do Agente de Execução do Assistente Virtual foi encontrado (o programa "
                                   "pode ter mudado de versão); nada foi configurado."});
    EXPECT_EQ(configuracaoSalva(), GetParam().configurado ? CONFIGURADO : "(nenhuma)");
    EXPECT_EQ(agenteRodando(), GetParam().configurado);
}
// Each hash is tried with 22 addresses, r38 being the last. Under the second hash the count starts
// after those 22: r1 gives 22 + 1 = 23, r5 gives 27 and r38 gives 44. An unlisted tag or hash also
// costs 44, but without a hit.
INSTANTIATE_TEST_SUITE_P(
    Addresses, VirtualAssistantAgentAddresses,
    ::testing::Values(CasoDeEndereco{"30495d1", "r38", 22, true}, CasoDeEndereco{"13965fa", "r1", 23, true},
                      CasoDeEndereco{"13965fa", "r5", 27, true}, CasoDeEndereco{"13965fa", "r38", 44, true},
                      CasoDeEndereco{"13965fa", "r21", 44, false}, CasoDeEndereco{"141b42a", "r1", 44, false}),
    [](const auto& info) { return "h" + info.param.hash + "_" + info.param.tag; });

class VirtualAssistantAgentSkip : public VirtualAssistantAgent, public ::testing::WithParamInterface<std::string> {};

TEST_P(VirtualAssistantAgentSkip, SkipsWhenTheAgentRunsWhateverTheLetterCase) {
    // Installed all the same, so the absence of launches below comes from the skip and not from a
    // missing program.
    instala({});
    sim().processes().start(GetParam());
    EXPECT_TRUE(configAgVirtual());
    // The whole transcript is this one line at 0.000, so the process check comes before any window
    // read, keystroke or pause.
    EXPECT_EQ(transcript().lines(), Linhas{"0.000 log 'O Agente de Execução do Assistente Virtual já está em "
                                           "execução. Prosseguindo para a próxima etapa.'"});
    EXPECT_TRUE(sim().shell().calls().empty());
}
INSTANTIATE_TEST_SUITE_P(Names, VirtualAssistantAgentSkip,
                         ::testing::Values("AgenteExecucaoAssistenteVirtual.exe", "AGENTEEXECUCAOASSISTENTEVIRTUAL.EXE",
                                           "agenteexecucaoassistentevirtual.exe"),
                         NomeDoCaso());

TEST_F(VirtualAssistantAgent, AFailingKeystrokeStopsTheStepWithItsText) {
    instala({});
    // Armed between row 3, sent at 3.106, and row 4, sent at 3.208, so the single failure falls on
    // row 4. Arming it before the step would make the first keystroke fail instead.
    sim().desktop().after(3.2, [this] { sim().desktop().failNext("sendKeys", 1, "Entrada bloqueada."); });
    EXPECT_FALSE(configAgVirtual());
    const auto acoes = transcript().actions();
    // The log line directly follows the failed keystroke, so there is no retry and no later row is
    // played.
    EXPECT_EQ(Linhas(acoes.end() - 2, acoes.end()),
              (Linhas{"3.208 sendKeys('+{TAB}{RIGHT}') falhou",  // row 4
                      "3.210 log 'Não foi possível configurar o Agente de Execução do Assistente Virtual. "
                      "Entrada bloqueada.'"}));
    // The failure comes before the first click, so the rows already played must leave no file
    // behind.
    EXPECT_EQ(configuracaoSalva(), "(nenhuma)");
}

TEST_F(VirtualAssistantAgentUnrecorded, AWindowThatNeverShowsFailsTheStepAfterTenMinutes) {
    writeFile(onDriveC(PROGRAMA), "MZ");  // a program that shows nothing
    const double inicio = clock().now();
    EXPECT_FALSE(configAgVirtual());
    EXPECT_EQ(logs(), Linhas{"Não foi possível configurar o Agente de Execução do Assistente Virtual. Janela "
                             "'Agente de Execução do Assistente Virtual' não apareceu dentro do tempo limite."});
    // Measured on the simulated clock. The margin leaves room for the last reads to end slightly
    // past the limit.
    EXPECT_NEAR(clock().now() - inicio, limites::JANELA_APARECER, 0.01);
}

}  // namespace trevalo::test
