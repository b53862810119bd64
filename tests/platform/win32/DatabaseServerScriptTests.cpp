// One whole tool script on the real machine: the database server configuration drives a test
// program that models the utility's windows, from its launch to the success message.
#include <gtest/gtest.h>

#include <future>

#include "Win32TestSupport.h"
#include "automation/scripts/DatabaseServer.h"
#include "engine/Channel.h"
#include "system/Processes.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;

class DatabaseServerScriptTest : public Win32MachineTest {
protected:
    void SetUp() override {
        Win32MachineTest::SetUp();
        // The script starts the utility from its fixed place under "C:\Program Files".
        if (!underWine()) GTEST_SKIP() << "instala o programa de teste em C:\\Program Files: só no prefixo do Wine";
        pasta_ = fs::path(L"C:\\Program Files\\Solvena Sistemas\\Servidor Solvena");
        fs::create_directories(pasta_);
        fs::copy_file(testBinDir() / "trevalo_janelas.exe", pasta_ / "servidorsolvena.exe",
                      fs::copy_options::overwrite_existing);
        fs::remove(pasta_ / "registro.txt");
        configure_ui_callbacks([this](const std::string& m) { logs_.push_back(m); });
    }
    void TearDown() override {
        configure_ui_callbacks();
        endProcessesNamed(L"servidorsolvena.exe");
        Win32MachineTest::TearDown();
    }

    // Runs the step on a thread of its own, as the worker does. A script stuck in a wait (a
    // window that never shows) is freed by a window whose title satisfies every wait and that
    // holds no control, so that its next click fails the step instead of the run hanging.
    bool executar() {
        auto passo = std::async(std::launch::async, [] { return configGerServidor(); });
        if (passo.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
            TestProgram resgate("trevalo_janelas.exe", {"janela", "Aviso - Localizar arquivo"});
            if (resgate.waitForWindow("Aviso - Localizar arquivo"))
                machine().desktop().winActivate("Aviso - Localizar arquivo");
            passo.wait();
            ADD_FAILURE() << "o roteiro ficou esperando uma janela";
        }
        return passo.get();
    }
    std::vector<std::string> registro() { return readLines(pasta_ / "registro.txt"); }

    fs::path pasta_;
    std::vector<std::string> logs_;
};

TEST_F(DatabaseServerScriptTest, DrivesTheUtilityToTheSuccessMessage) {
    const double inicio = machine().clock().now();
    EXPECT_TRUE(executar());
    const double duracao = machine().clock().now() - inicio;

    EXPECT_EQ(logs_, std::vector<std::string>{"Servidor de Banco de Dados configurado com sucesso!"});
    const std::vector<std::string> esperado = {
        "clique Atenção: OK",
        "clique Servidor Solvena: Procurar...",
        "clique Localizar arquivo: Abrir",
        "arquivo C:\\Reruzire\\Dados\\contabil.db",
        "clique Servidor Solvena: Adicionar opção",
        "opção -ti0",
        "clique Servidor Solvena: Aplicar",
        "clique Servidor Solvena: Iniciar",
        "clique Aviso: OK",
        "clique Servidor Solvena: Sair",
    };
    EXPECT_EQ(registro(), esperado);
    // The pauses of the table add up to about 9 s.
    EXPECT_GE(duracao, 8.5);
    EXPECT_TRUE(eventually([] { return !is_process_running("servidorsolvena.exe"); }))
        << "o utilitário termina com o último clique";
}

TEST_F(DatabaseServerScriptTest, ARunningDatabaseServerSkipsTheStep) {
    TempFolder pasta;
    fs::copy_file(testBinDir() / "trevalo_janelas.exe", pasta.path() / "DBSRV17.EXE");
    TestProgram dbsrv(pasta.path() / "DBSRV17.EXE", {"janela", "Servidor de banco", "oculta"});
    ASSERT_NE(dbsrv.waitForWindow("Servidor de banco", false), nullptr);
    EXPECT_TRUE(executar());
    EXPECT_EQ(logs_, std::vector<std::string>{
                         "O Servidor de Banco de Dados já está em execução. Prosseguindo para a próxima etapa."});
    EXPECT_TRUE(registro().empty()) << "nada foi lançado";
}

}  // namespace
}  // namespace trevalo::test
