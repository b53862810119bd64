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

// Copies the program beside a fresh Trevalo.ini into `pasta` and runs it headless.
Execucao executar(const TempDir& dir, const std::string& operador) {
    const fs::path pasta = dir.path() / "prog";
    fs::create_directories(pasta);
    fs::copy_file(TREVALO_EXECUTABLE, pasta / "Trevalo", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(TREVALO_SOURCE_DIR) / "Trevalo.ini", pasta / "Trevalo.ini",
                  fs::copy_options::overwrite_existing);
    // The vendor hosts point at a closed loopback port: nothing leaves this machine.
    const std::string comando = "env QT_QPA_PLATFORM=offscreen TREVALO_DOWNLOAD_HOST=127.0.0.1:9 "
                                "TREVALO_FTP_HOST=127.0.0.1:9 TREVALO_DRIVE_C='" + (dir.path() / "C").string() +
                                "' TREVALO_OPERADOR='" + operador + "' timeout 60 '" + (pasta / "Trevalo").string() +
                                "' >/dev/null 2>&1";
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

TEST(UnattendedOperator, AWorkstationRunLeavesItsScreenshotAndRunLog) {
    TempDir dir;
    const auto r = executar(dir, "estacao");
    EXPECT_TRUE(r.codigo == 0 || r.codigo == 3) << r.codigo;
    EXPECT_TRUE(fs::exists(r.pasta / "Trevalo-execucao.png"));
    EXPECT_NE(r.log.find("started as admin"), std::string::npos);
    EXPECT_NE(r.log.find("TEMA: claro"), std::string::npos);
    EXPECT_NE(r.log.find("INICIO_ETAPA: Instalar Estação"), std::string::npos);
}

}  // namespace trevalo::test
