// configGerAtu against the model of the update manager: its transcript against its table, the
// settings the model saved, the controls under any instance tag or none, the skip test, and the
// failures that stop it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "automation/scripts/UpdateManagerAndBackup.h"
#include "base/TimeLimits.h"
#include "office/UpdateManagerModel.h"
#include "support/CaseNames.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using namespace platform::sim;
using namespace office;
using Linhas = std::vector<std::string>;

namespace {

const std::string PROGRAMA = "C:\\Reruzire\\Utilitários\\mantupd.exe";
const std::string SERVICO = "ServicoGerenciadorAtualizacao.exe";
const std::string SUCESSO = "Gerenciador de Atualizações configurado com sucesso!";

const std::string CONFIGURADO =
    "[Atualizacao]\n"
    "Automatica=1\n"
    "Frequencia=Diariamente\n"
    "SomenteEntreHorarios=1\n"
    "HoraInicial=08\n"
    "HoraFinal=18\n"
    "AvisarEstacoes=0\n"
    "Pasta=C:\\Reruzire\\Atualiza\n";

// The installed update manager, its controls under `tag`.
template <class Base>
class GerenciadorTest : public Base {
protected:
    void instala(const std::string& tag) {
        writeFile(this->onDriveC(PROGRAMA), "MZ");
        registrarGerenciadorDeAtualizacoes(this->sim(), tag);
    }
    bool servicoRodando() {
        for (const auto& n : this->sim().processes().runningNames())
            if (n == SERVICO) return true;
        return false;
    }
    std::string configuracaoSalva() {
        const auto arquivo = this->onDriveC(CONFIGURACAO_GERENCIADOR);
        return std::filesystem::exists(arquivo) ? readFile(arquivo) : "(nenhuma)";
    }
};

using UpdateManager = GerenciadorTest<RecordedMachineTest>;
// For the waits that run out: ten minutes of reads cost too much real time to record.
using UpdateManagerUnrecorded = GerenciadorTest<SimMachineTest>;

}  // namespace

TEST_F(UpdateManager, PlaysItsTableRowByRowWithItsPausesAndSavesTheSchedule) {
    instala("r1");
    EXPECT_TRUE(configGerAtu());

    const std::string c = "controlClick('', '[CLASSNN:WindowsForms10.";
    EXPECT_EQ(Transcript::folded(transcript().lines()),
              (Linhas{
                  // 1: the title alone, read until the window shows at 1.501
                  "0.000 winGetTitle('[active]') = '' ×750",
                  "1.500 winGetTitle('[active]') = 'Gerenciador de Atualizações - Solvena'",
                  "1.502 pausa(1)",
                  "2.502 " + c + "BUTTON.app.0.34f5582_r1_ad17]')",  // 2
                  "2.504 pausa(0.1)",
                  "2.604 " + c + "SysTabControl32.app.0.34f5582_r1_ad11]')",  // 3
                  "2.606 pausa(0.1)",
                  "2.706 sendKeys('{RIGHT}')",  // 4
                  "2.708 pausa(1)",
                  "3.708 " + c + "BUTTON.app.0.34f5582_r1_ad114]')",  // 5
                  "3.710 pausa(0.1)",
                  "3.810 " + c + "BUTTON.app.0.34f5582_r1_ad111]')",  // 6
                  "3.812 pausa(0.1)",
                  "3.912 " + c + "BUTTON.app.0.34f5582_r1_ad110]')",  // 7
                  "3.914 pausa(0.1)",
                  "4.014 sendKeys('{TAB}')",  // 8
                  "4.016 pausa(0.1)",
                  "4.116 sendKeys('08')",  // 9
                  "4.118 pausa(0.1)",
                  "4.218 sendKeys('{TAB}')",  // 10
                  "4.220 pausa(0.1)",
                  "4.320 sendKeys('18')",  // 11
                  "4.322 pausa(0.1)",
                  "4.422 sendKeys('{TAB}{TAB}')",  // 12
                  "4.424 pausa(0.1)",
                  "4.524 sendKeys('C:\\Reruzire\\Atualiza')",  // 13
                  "4.526 pausa(0.1)",
                  "4.626 " + c + "BUTTON.app.0.34f5582_r1_ad18]')",  // 14
                  "4.628 pausa(0.1)",
                  "4.728 " + c + "SysTabControl32.app.0.34f5582_r1_ad11]')",  // 15
                  "4.730 pausa(0.1)",
                  "4.830 sendKeys('{LEFT}')",  // 16
                  "4.832 pausa(1)",
                  "5.832 " + c + "BUTTON.app.0.34f5582_r1_ad12]')",  // 17
                  "5.834 pausa(3)",
                  "8.834 " + c + "BUTTON.app.0.34f5582_r1_ad15]')",  // 18
                  "8.836 pausa(3)",
                  "11.836 " + c + "BUTTON.app.0.34f5582_r1_ad11]')",  // 19
                  "11.838 pausa(0.1)",
                  "11.938 log '" + SUCESSO + "'",
              }));
    EXPECT_EQ(sim().shell().calls().at(0).file, PROGRAMA);
    EXPECT_EQ(sim().shell().calls().at(0).parameters, "");
    // The leading zero kept, the folder with its backslashes.
    EXPECT_EQ(configuracaoSalva(), CONFIGURADO);
    EXPECT_TRUE(servicoRodando());
    EXPECT_EQ(sim().desktop().find("Gerenciador de Atualizações"), nullptr);  // closed by "Fechar"
}

// Each of the ten clicks tries the tags in order up to the one the program uses; under a tag
// that is not among them, every click fails quietly, and the step fails for having configured
// nothing.
struct CasoDeTag {
    std::string tag;
    std::size_t tentativasPorClique;
    bool configurado;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeTag& c, std::ostream* os) { *os << c.tag; }
class UpdateManagerTags : public UpdateManager, public ::testing::WithParamInterface<CasoDeTag> {};

TEST_P(UpdateManagerTags, FindsItsControlsUnderWhicheverTagTheProgramUses) {
    instala(GetParam().tag);
    EXPECT_EQ(configGerAtu(), GetParam().configurado);
    const auto cliques = transcript().only({"controlClick"});
    EXPECT_EQ(cliques.size(), 10 * GetParam().tentativasPorClique);
    const auto certos =
        std::count_if(cliques.begin(), cliques.end(), [](const std::string& l) { return !l.ends_with(" falhou"); });
    EXPECT_EQ(certos, GetParam().configurado ? 10 : 0);
    EXPECT_EQ(logs(), Linhas{GetParam().configurado
                                 ? SUCESSO
                                 : "Não foi possível configurar o Gerenciador de Atualizações. Nenhum controle do "
                                   "Gerenciador de Atualizações foi encontrado (o programa pode ter mudado de versão); "
                                   "nada foi configurado."});
    EXPECT_EQ(configuracaoSalva(), GetParam().configurado ? CONFIGURADO : "(nenhuma)");
    EXPECT_EQ(servicoRodando(), GetParam().configurado);
}
INSTANTIATE_TEST_SUITE_P(Tags, UpdateManagerTags,
                         ::testing::Values(CasoDeTag{"r2", 2, true}, CasoDeTag{"r20", 20, true},
                                           CasoDeTag{"r27", 21, true}, CasoDeTag{"r38", 22, true},
                                           CasoDeTag{"r21", 22, false}, CasoDeTag{"r37", 22, false}),
                         [](const auto& info) { return info.param.tag; });

class UpdateManagerSkip : public UpdateManager, public ::testing::WithParamInterface<std::string> {};

TEST_P(UpdateManagerSkip, SkipsWhenItsServiceRunsWhateverTheLetterCase) {
    instala("r1");
    sim().processes().start(GetParam());
    EXPECT_TRUE(configGerAtu());
    EXPECT_EQ(transcript().lines(), Linhas{"0.000 log 'O Gerenciador de Atualizações já está em execução. "
                                           "Prosseguindo para a próxima etapa.'"});
    EXPECT_TRUE(sim().shell().calls().empty());
}
INSTANTIATE_TEST_SUITE_P(Names, UpdateManagerSkip,
                         ::testing::Values("ServicoGerenciadorAtualizacao.exe", "SERVICOGERENCIADORATUALIZACAO.EXE",
                                           "servicogerenciadoratualizacao.exe.old"),
                         NomeDoCaso());

// Only the reads of the wait and the keystrokes can fail the step; it stops at the failure.
struct CasoDeFalha {
    std::string operacao;
    double quando;  // armed at this virtual time
    std::string linhaQueFalhou;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeFalha& c, std::ostream* os) { *os << c.operacao; }
class UpdateManagerFailures : public UpdateManager, public ::testing::WithParamInterface<CasoDeFalha> {};

TEST_P(UpdateManagerFailures, AFailingKeystrokeOrTitleReadStopsTheStepWithItsText) {
    instala("r1");
    sim().desktop().after(GetParam().quando,
                          [this, op = GetParam().operacao] { sim().desktop().failNext(op, 1, "Acesso negado."); });
    EXPECT_FALSE(configGerAtu());
    const auto linhas = transcript().lines();
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[linhas.size() - 2], GetParam().linhaQueFalhou);
    EXPECT_EQ(logs(), Linhas{"Não foi possível configurar o Gerenciador de Atualizações. Acesso negado."});
    EXPECT_EQ(configuracaoSalva(), "(nenhuma)");
}
INSTANTIATE_TEST_SUITE_P(Operations, UpdateManagerFailures,
                         ::testing::Values(CasoDeFalha{"sendKeys", 4.2, "4.218 sendKeys('{TAB}') falhou"},  // row 10
                                           CasoDeFalha{"winGetTitle", 1.001, "1.000 winGetTitle('[active]') falhou"}),
                         [](const auto& info) { return info.param.operacao; });

TEST_F(UpdateManagerUnrecorded, AWindowThatNeverShowsFailsTheStepAfterTenMinutes) {
    // Installed but the window never comes: a program that starts and shows nothing.
    writeFile(onDriveC(PROGRAMA), "MZ");
    const double inicio = clock().now();
    EXPECT_FALSE(configGerAtu());
    EXPECT_EQ(logs(), Linhas{"Não foi possível configurar o Gerenciador de Atualizações. Janela 'Gerenciador de "
                             "Atualizações' não apareceu dentro do tempo limite."});
    EXPECT_NEAR(clock().now() - inicio, limites::JANELA_APARECER, 0.01);
}

}  // namespace trevalo::test
