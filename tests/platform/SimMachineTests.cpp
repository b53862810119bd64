/*
 * Asks the simulated machine about Windows paths while the files behind them are real ones in
 * folders of the test: driveC_ holds drive C, and a folder under root_ plays another computer's
 * share. Each test first lays out files or folders, then adds the share or host it needs, and only
 * then uses the UNC path. Calls that the system would refuse must throw WindowsCallError, while a
 * path that leads nowhere merely does not exist.
 */
#include <gtest/gtest.h>

#include "base/Errors.h"
#include "platform/Utf8Path.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

using SimFiles = SimMachineTest;

TEST_F(SimFiles, DriveCIsCaseInsensitiveAndListsInIndexOrder) {
    // The folder's name in UTF-8 on every platform (a narrow path on Windows is the ANSI code page).
    const auto utilitarios = driveC_ / "Reruzire" / platform::caminhoUtf8("Utilitários");
    writeFile(utilitarios / "agendador.exe", "x");
    writeFile(utilitarios / "Mantupd.exe", "x");
    auto& fs = sim().files();
    EXPECT_TRUE(fs.exists("C:\\RERUZIRE\\UTILITÁRIOS\\AGENDADOR.EXE"));
    EXPECT_TRUE(fs.isDirectory("c:/reruzire/utilitários"));
    // By byte value `M` would come before `a`; the index order ignores case and puts agendador.exe
    // first.
    EXPECT_EQ(fs.list("C:\\Reruzire\\Utilitários"), (std::vector<std::string>{"agendador.exe", "Mantupd.exe"}));
    EXPECT_FALSE(fs.exists("D:\\x"));
    EXPECT_THROW(fs.list("C:\\Reruzire\\agendador.exe"), WindowsCallError);
}

TEST_F(SimFiles, CreateDirectoriesFailsWhenAFileIsInTheWay) {
    writeFile(driveC_ / "Reruzire" / "Atualiza", "not a folder");
    EXPECT_THROW(sim().files().createDirectories("C:/Reruzire/Atualiza"), WindowsCallError);
    sim().files().createDirectories("C:/Reruzire/Dados/sub");
    EXPECT_TRUE(std::filesystem::is_directory(driveC_ / "Reruzire" / "Dados" / "sub"));
}

TEST_F(SimFiles, UncPathsReachLocalSharesAndLanHosts) {
    sim().files().createDirectories("C:/Reruzire/Atualiza");
    writeFile(driveC_ / "Reruzire" / "Atualiza" / "Instala.exe", "x");
    sim().shares().netShareAdd({.netname = "Atualiza", .path = "C:/Reruzire/Atualiza"});
    EXPECT_TRUE(sim().files().exists("\\\\" + sim().network().localHostName() + "\\Atualiza\\Instala.exe"));

    writeFile(root_.path() / "pc2" / "Atualiza" / "Atualizacao_01.exe", "x");
    // The host is registered as PC2 with the share `atualiza` and asked for as `\\pc2\Atualiza`,
    // so neither name may depend on case.
    sim().network().addHost("192.168.10.2", {.nome = "PC2", .compartilhamentos = {{"atualiza", root_.path() / "pc2" / "Atualiza"}}});
    EXPECT_EQ(sim().files().list("\\\\pc2\\Atualiza"), std::vector<std::string>{"Atualizacao_01.exe"});
    EXPECT_FALSE(sim().files().exists("\\\\PC3\\Atualiza"));
    // The denial is set under one spelling and must hold for another.
    sim().files().denyListing("\\\\PC2\\Atualiza");
    EXPECT_THROW(sim().files().list("\\\\pc2\\atualiza"), WindowsCallError);
}

TEST_F(SimFiles, SecondShareOfTheSameNameIsRefusedWithTheSystemsMessage) {
    sim().files().createDirectories("C:/Reruzire/Atualiza");
    sim().shares().netShareAdd({.netname = "Atualiza", .path = "C:/Reruzire/Atualiza"});
    try {
        sim().shares().netShareAdd({.netname = "Atualiza", .path = "C:/Reruzire/Atualiza"});
        FAIL() << "second add accepted";
    } catch (const WindowsCallError& e) {
        // 2118 is the system's NERR_DuplicateShare. The message has to carry both the system's
        // text and the name of the call that failed.
        EXPECT_EQ(e.code(), 2118u);
        EXPECT_NE(std::string(e.what()).find("O nome já foi compartilhado."), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("NetShareAdd"), std::string::npos);
    }
}

}  // namespace trevalo::test
