// configAgBackup against the model of the backup scheduler: its transcript against its table,
// the two entries the model saved, the folders it creates first, the skip test, and the failures
// that stop it.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "automation/scripts/UpdateManagerAndBackup.h"
#include "base/TimeLimits.h"
#include "office/BackupSchedulerModel.h"
#include "support/CaseNames.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using namespace platform::sim;
using namespace office;
using Linhas = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

const std::string PROGRAMA = "C:\\Reruzire\\Utilitários\\agendador.exe";
const std::string SUCESSO = "Agendador de Backup configurado com sucesso!";

// The whole text is compared, so order and the final line break count. Typed values can be
// followed from the transcript: row 11 gives the first PastaDeTrabalho, row 15 its PastaDeDestino,
// both with the forward slashes as typed, and row 24 gives Horario=1200 in the second entry.
const std::string CONFIGURADO =
    "Banco=Solvena\n"
    "AgendamentosAtivos=1\n"
    "[Completo]\n"
    "Ativo=1\n"
    "Tipo=Completo\n"
    "Horario=\n"
    "Destino=Pasta local\n"
    "PastaDeTrabalho=C:/Reruzire/Backup\n"
    "Compactacao=Máxima\n"
    "PastaDeDestino=C:/Reruzire/Backup/Completo\n"
    "Retencao=7 dias\n"
    "[Modificações]\n"
    "Ativo=1\n"
    "Tipo=Diferencial\n"
    "Horario=1200\n"
    "Destino=Nenhum\n"
    "PastaDeTrabalho=\n"
    "Compactacao=Nenhuma\n"
    "PastaDeDestino=\n"
    "Retencao=1 dia\n";

// Base is a parameter so that the same helpers serve the recorded and the unrecorded fixture. Its
// members are reached through this->, because names in a dependent base are not found by plain
// lookup.
template <class Base>
class AgendadorTest : public Base {
protected:
    // Call it before the step runs. The default of 49 is just enough for the highest button the
    // script clicks, Button49; a smaller number makes a window that lacks the last ones.
    void instala(int botoes = 49) {
        writeFile(this->onDriveC(PROGRAMA), "MZ");
        registrarAgendadorDeBackup(this->sim(), botoes);
    }
    // This comparison is exact in letter case, unlike the script's own check, which the skip test
    // below exercises with three spellings.
    bool servicoRodando() {
        const auto nomes = this->sim().processes().runningNames();
        return std::find(nomes.begin(), nomes.end(), "ServicoAgendador.exe") != nomes.end();
    }
    // The marker "(nenhuma)" keeps a file that was never written apart from one that is empty.
    std::string configuracaoSalva() {
        const auto arquivo = this->onDriveC(CONFIGURACAO_AGENDADOR);
        return fs::exists(arquivo) ? readFile(arquivo) : "(nenhuma)";
    }
    // False both when nothing has that name and when a plain file has it.
    bool pasta(const std::string& caminho) { return fs::is_directory(this->onDriveC(caminho)); }
};

using BackupScheduler = AgendadorTest<RecordedMachineTest>;
using BackupSchedulerUnrecorded = AgendadorTest<SimMachineTest>;

}  // namespace

// A pass of row 1 is a title read and a text read, 0.004 s together, so 500 empty passes fill
// 2.000 s. The title read that starts at 2.000 sees the desktop of 2.002, and so the window of
// 2.001.
TEST_F(BackupScheduler, PlaysItsTableRowByRowAndSavesBothEntries) {
    instala();
    EXPECT_TRUE(configAgBackup());

    // 1: title and text on every pass, no pause between passes, until the window shows at 2.001.
    EXPECT_EQ(Transcript::folded(transcript().only({"winGetTitle"})),
              (Linhas{"0.000 winGetTitle('[active]') = '' ×500",
                      "2.000 winGetTitle('[active]') = 'Agendador de Backup - Solvena'"}));
    // The 500 empty passes plus the one that sees the window. That last text read starts at 2.002
    // and ends at 2.004, where the first pause begins.
    EXPECT_EQ(transcript().only({"winGetText"}).size(), 501u);
    // Each time follows from the one before: an operation costs 0.002 s, then its pause runs. Row
    // 2 starts at 3.004, its pause at 3.006, and row 3 at 3.106; row 16 at 4.432 with a pause of 3
    // s puts row 17 at 7.434. A changed pause or an added row therefore shifts every later line.
    EXPECT_EQ(transcript().actions(),
              (Linhas{
                  "2.004 pausa(1)",            // 1
                  "3.004 sendKeys('{DOWN}')",  // 2
                  "3.006 pausa(0.1)",
                  "3.106 controlClick('', '[CLASSNN:Button6]')",  // 3
                  "3.108 pausa(0.1)",
                  "3.208 sendKeys('Completo')",  // 4
                  "3.210 pausa(0.1)",
                  "3.310 controlClick('', '[CLASSNN:Button2]')",  // 5
                  "3.312 pausa(0.1)",
                  "3.412 sendKeys('+{TAB}+{TAB}+{TAB}')",  // 6
                  "3.414 pausa(0.1)",
                  "3.514 sendKeys('{RIGHT}')",  // 7
                  "3.516 pausa(0.1)",
                  "3.616 sendKeys('{TAB}{TAB}{TAB}{TAB}')",  // 8
                  "3.618 pausa(0.1)",
                  "3.718 sendKeys('{DOWN}{DOWN}')",  // 9
                  "3.720 pausa(0.1)",
                  "3.820 sendKeys('{TAB}')",  // 10
                  "3.822 pausa(0.1)",
                  "3.922 sendKeys('C:/Reruzire/Backup')",  // 11
                  "3.924 pausa(0.1)",
                  "4.024 sendKeys('{TAB}{TAB}')",  // 12
                  "4.026 pausa(0.1)",
                  "4.126 sendKeys('{DOWN}{DOWN}')",  // 13
                  "4.128 pausa(0.1)",
                  "4.228 sendKeys('{TAB}')",  // 14
                  "4.230 pausa(0.1)",
                  "4.330 sendKeys('C:/Reruzire/Backup/Completo')",  // 15
                  "4.332 pausa(0.1)",
                  "4.432 controlClick('', '[CLASSNN:Button49]')",  // 16
                  "4.434 pausa(3)",
                  "7.434 sendKeys('{LEFT}')",  // 17
                  "7.436 pausa(0.1)",
                  "7.536 controlClick('', '[CLASSNN:Button6]')",  // 18
                  "7.538 pausa(0.1)",
                  "7.638 sendKeys('Modificações')",  // 19
                  "7.640 pausa(0.1)",
                  "7.740 controlClick('', '[CLASSNN:Button2]')",  // 20
                  "7.742 pausa(0.1)",
                  "7.842 sendKeys('{TAB}{TAB}')",  // 21
                  "7.844 pausa(0.1)",
                  "7.944 sendKeys('{DOWN}')",  // 22
                  "7.946 pausa(0.1)",
                  "8.046 sendKeys('{TAB}')",  // 23
                  "8.048 pausa(0.1)",
                  "8.148 sendKeys('1200')",  // 24
                  "8.150 pausa(0.1)",
                  "8.250 sendKeys('+{TAB}+{TAB}+{TAB}+{TAB}+{TAB}+{TAB}')",  // 25
                  "8.252 pausa(0.1)",
                  "8.352 sendKeys('{RIGHT}{RIGHT}{RIGHT}')",  // 26
                  "8.354 pausa(0.1)",
                  "8.454 sendKeys('{TAB}')",  // 27
                  "8.456 pausa(0.1)",
                  "8.556 sendKeys('{UP}')",  // 28
                  "8.558 pausa(0.1)",
                  "8.658 controlClick('', '[CLASSNN:Button49]')",  // 29
                  "8.660 pausa(3)",
                  "11.660 controlClick('', '[CLASSNN:Button43]')",  // 30
                  "11.662 pausa(3)",
                  "14.662 controlClick('', '[CLASSNN:Button48]')",  // 31: no pause
                  "14.664 log '" + SUCESSO + "'",
              }));
    EXPECT_EQ(sim().shell().calls().at(0).file, PROGRAMA);
    // The success log only tells that no operation failed. Whether the keys reached the right
    // fields shows in the saved file, and the effect of the last clicks in the running service and
    // the closed window.
    EXPECT_EQ(configuracaoSalva(), CONFIGURADO);
    EXPECT_TRUE(servicoRodando());
    EXPECT_EQ(sim().desktop().find("Agendador de Backup"), nullptr);
    EXPECT_TRUE(pasta("C:\\Reruzire\\Backup\\Completo"));
}

TEST_F(BackupScheduler, KeepsWhatTheExistingFoldersHold) {
    instala();
    // Written before the step, so both folders already exist when it runs. A step that deleted and
    // recreated them would lose this file.
    writeFile(onDriveC("C:\\Reruzire\\Backup\\Completo\\copia.zip"), "PK");
    EXPECT_TRUE(configAgBackup());
    EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Backup\\Completo\\copia.zip")), "PK");
}

class BackupSchedulerSkip : public BackupScheduler, public ::testing::WithParamInterface<std::string> {};

TEST_P(BackupSchedulerSkip, SkipsWhenItsServiceRunsWhateverTheLetterCaseAndCreatesNoFolder) {
    // The program is installed, so the absence of a launch below can only come from the skip.
    instala();
    sim().processes().start(GetParam());
    EXPECT_TRUE(configAgBackup());
    // lines() holds reads as well as actions, so this equality also shows that the desktop was
    // never polled. Launches and folders leave no line in the transcript and are checked
    // separately.
    EXPECT_EQ(transcript().lines(), Linhas{"0.000 log 'O Agendador de Backup já está em execução. "
                                           "Prosseguindo para a próxima etapa.'"});
    EXPECT_TRUE(sim().shell().calls().empty());
    EXPECT_FALSE(pasta("C:\\Reruzire\\Backup"));
}
INSTANTIATE_TEST_SUITE_P(Names, BackupSchedulerSkip,
                         ::testing::Values("ServicoAgendador.exe", "SERVICOAGENDADOR.EXE", "servicoagendador.exe"),
                         NomeDoCaso());

TEST_F(BackupScheduler, AFolderThatCannotBeCreatedFailsTheStepBeforeTheLaunch) {
    instala();
    // A plain file takes the folder's name. Code 183 means only that the name exists, so the step
    // has to tell this case from an existing folder, which the test above expects it to accept.
    writeFile(onDriveC("C:\\Reruzire\\Backup"), "um arquivo no caminho");
    EXPECT_FALSE(configAgBackup());
    EXPECT_EQ(logs(), Linhas{"Não foi possível configurar o Agendador de Backup. CreateDirectoryW falhou com o "
                             "código 183: Não é possível criar um arquivo já existente: 'C:/Reruzire/Backup'"});
    EXPECT_TRUE(sim().shell().calls().empty());
}

// An older scheduler whose window has 45 Buttons: the first click on Button49 (row 16) fails the
// step, and nothing after it runs.
TEST_F(BackupScheduler, AClickOnAButtonTheWindowLacksFailsTheStep) {
    // Buttons 2 and 6 still exist, so rows 1 to 15 play as in the full run and row 16 still starts
    // at 4.432.
    instala(45);
    EXPECT_FALSE(configAgBackup());
    const auto acoes = transcript().actions();
    // The click looks for the button from 4.432 on, every 0.1 s for 10 s; the last look fails the step.
    EXPECT_NE(std::find(acoes.begin(), acoes.end(), "4.432 controlClick('', '[CLASSNN:Button49]') falhou"), acoes.end());
    // A failed look and its pause take 0.102 s, so the hundredth look starts at 4.432 + 99 × 0.102
    // = 14.530. The look before it ended at 14.430, still inside the 10 s, which is why one more
    // follows.
    EXPECT_EQ(Linhas(acoes.end() - 3, acoes.end()),
              (Linhas{"14.430 pausa(0.1)", "14.530 controlClick('', '[CLASSNN:Button49]') falhou",
                      "14.532 log 'Não foi possível configurar o Agendador de Backup. Controle '[CLASSNN:Button49]' "
                      "não encontrado na janela 'Agendador de Backup - Solvena'.'"}));
    // The first entry was already typed in by then, yet nothing of it reached the disk.
    EXPECT_EQ(configuracaoSalva(), "(nenhuma)");
    EXPECT_TRUE(pasta("C:\\Reruzire\\Backup\\Completo"));  // created folders stay
}

TEST_F(BackupScheduler, AFailingKeystrokeFailsTheStep) {
    instala();
    // 3.9 falls in the pause after row 10, from 3.822 to 3.922, so the single armed failure meets
    // row 11. It must be scheduled before the step starts, as the step runs to its end within one
    // call.
    sim().desktop().after(3.9, [this] { sim().desktop().failNext("sendKeys", 1, "Entrada bloqueada."); });
    EXPECT_FALSE(configAgBackup());
    const auto acoes = transcript().actions();
    // Keystrokes are not retried as clicks are: a second try would have found the one failure used
    // up and gone on.
    EXPECT_EQ(Linhas(acoes.end() - 2, acoes.end()),
              (Linhas{"3.922 sendKeys('C:/Reruzire/Backup') falhou",  // row 11
                      "3.924 log 'Não foi possível configurar o Agendador de Backup. Entrada bloqueada.'"}));
}

// Without "C:\Reruzire" the step creates all three levels before the launch; with no program
// there, Windows refuses the start and the step fails at once, naming the program, the folders
// left behind.
TEST_F(BackupSchedulerUnrecorded, CreatesEveryMissingLevelThenAProgramThatIsNotThereFailsTheStepAtOnce) {
    // instala() is left out because it would put the program under this folder. If the folder
    // existed already, the checks at the end would not show that the step made every level.
    ASSERT_FALSE(pasta("C:\\Reruzire"));
    const double inicio = clock().now();
    EXPECT_FALSE(configAgBackup());
    EXPECT_EQ(logs(), Linhas{"Não foi possível configurar o Agendador de Backup. Não foi possível iniciar "
                             "'C:\\Reruzire\\Utilitários\\agendador.exe' (código 2): o arquivo não foi encontrado. "
                             "Confira se o programa está nesse caminho (ele pode ter sido removido pelo antivírus: "
                             "verifique a quarentena)."});
    // A bound this short shows that the refused start itself ends the step, with no wait for a
    // window that cannot come.
    EXPECT_LT(clock().now() - inicio, 1.0);
    EXPECT_TRUE(pasta("C:\\Reruzire\\Backup"));
    EXPECT_TRUE(pasta("C:\\Reruzire\\Backup\\Completo"));
}

}  // namespace trevalo::test
