// The program itself, run as a technician's rehearsal would run it: the unattended operator
// makes the choices, and the exit code, the run log and the screenshot tell the outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/SimMachineTest.h"

namespace trevalo::test {

namespace fs = std::filesystem;

namespace {

struct Execucao {
    int codigo = -1;
    std::string log;
    fs::path pasta;
};

// Copies the program beside a fresh Trevalo.ini into `pasta` and runs it headless; `ambiente`
// adds variables ("NOME=valor ...").
Execucao executar(const TempDir& dir, const std::string& operador, const std::string& ambiente = {}) {
    const fs::path pasta = dir.path() / "prog";
    fs::create_directories(pasta);
    fs::copy_file(TREVALO_EXECUTABLE, pasta / "Trevalo", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(TREVALO_SOURCE_DIR) / "Trevalo.ini", pasta / "Trevalo.ini",
                  fs::copy_options::overwrite_existing);
    // The vendor hosts point at a closed loopback port: nothing leaves this machine.
    const std::string comando =
        "env QT_QPA_PLATFORM=offscreen TREVALO_DOWNLOAD_HOST=127.0.0.1:9 "
        "TREVALO_FTP_HOST=127.0.0.1:9 " +
        ambiente + " TREVALO_DRIVE_C='" + (dir.path() / "C").string() + "' TREVALO_OPERADOR='" + operador +
        "' timeout 60 '" + (pasta / "Trevalo").string() + "' >/dev/null 2>&1";
    const int estado = std::system(comando.c_str());
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, readFile(pasta / "Trevalo.LOG"), pasta};
}

}  // namespace

TEST(UnattendedOperator, RefusedChoicesExitWithTwoAfterAScreenshotOfTheIntro) {
    for (const char* escolha : {"qualquer", "servidor:   ", "servidor"}) {
        TempDir dir;
        const auto r = executar(dir, escolha);
        EXPECT_EQ(r.codigo, 2) << escolha;
        EXPECT_TRUE(fs::exists(r.pasta / "Trevalo-intro.png")) << escolha;
        EXPECT_FALSE(fs::exists(r.pasta / "Trevalo-execucao.png")) << escolha;
        EXPECT_NE(r.log.find("TEMA: "), std::string::npos) << escolha;
        EXPECT_EQ(r.log.find("INICIO_ETAPA"), std::string::npos) << escolha;
    }
}

// Nothing in the local folder, no host on the LAN, the vendor unreachable: the first step fails,
// and so does the run.
TEST(UnattendedOperator, AWorkstationRunThatFailsLeavesItsScreenshotAndRunLogAndExitsWithThree) {
    TempDir dir;
    const auto r = executar(dir, "estacao");
    EXPECT_EQ(r.codigo, 3);
    EXPECT_TRUE(fs::exists(r.pasta / "Trevalo-execucao.png"));
    EXPECT_NE(r.log.find("started as admin"), std::string::npos);
    EXPECT_NE(r.log.find("TEMA: claro"), std::string::npos);
    EXPECT_NE(r.log.find("INICIO_ETAPA: Instalar Estação"), std::string::npos);
    EXPECT_NE(r.log.find("Ocorreu um erro: O arquivo de instalação não foi encontrado localmente nem na rede."),
              std::string::npos);
    EXPECT_EQ(r.log.find("INICIO_ETAPA: Atualizar Estação"), std::string::npos);
}

// The installer and the update in the local folder: both steps succeed, and so does the run.
TEST(UnattendedOperator, AWorkstationRunThatSucceedsExitsWithZero) {
    TempDir dir;
    writeFile(dir.path() / "C" / "Reruzire" / "Atualiza" / "Instala.exe", "MZ");
    writeFile(dir.path() / "C" / "Reruzire" / "Atualiza" / "Atualizacao_8.1.02.exe", "MZ");
    const auto r = executar(dir, "estacao", "TREVALO_ACELERACAO=200");
    EXPECT_EQ(r.codigo, 0);
    EXPECT_TRUE(fs::exists(r.pasta / "Trevalo-execucao.png"));
    EXPECT_NE(r.log.find("O sistema Solvena foi instalado com sucesso!"), std::string::npos);
    EXPECT_NE(r.log.find("O sistema Solvena foi atualizado com sucesso!"), std::string::npos);
}

}  // namespace trevalo::test
