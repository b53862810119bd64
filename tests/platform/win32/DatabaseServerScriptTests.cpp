// One whole tool script on the real machine: the database server configuration drives the
// utility's model shown as real windows (trevalo_produto.exe named servidorsolvena.exe), from its
// launch to the success message and the database server process left running.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "Win32TestSupport.h"
#include "automation/scripts/DatabaseServer.h"
#include "run/Channel.h"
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
        // What this test makes in the prefix goes with it: a later run there (scripts/windows-run
        // --manter) must not find a database or a product that no run put there.
        HKEY chave = nullptr;
        produtoExistia_ = fs::exists(PRODUTO);
        dadosExistiam_ = fs::exists(RERUZIRE);
        registroExistia_ = RegOpenKeyExW(HKEY_LOCAL_MACHINE, CHAVE_DO_PRODUTO, 0, KEY_READ, &chave) == ERROR_SUCCESS;
        if (chave) RegCloseKey(chave);
        anotado_ = true;
        fs::create_directories(pasta_);
        // Removed first: MinGW's copy_file refuses to overwrite any existing file.
        fs::remove(pasta_ / "servidorsolvena.exe");
        fs::copy_file(testBinDir() / "trevalo_produto.exe", pasta_ / "servidorsolvena.exe");
        // The database that the step points the utility at, as the database step leaves it.
        fs::create_directories(L"C:\\Reruzire\\Dados");
        std::ofstream(fs::path(L"C:\\Reruzire\\Dados\\contabil.db")) << "banco";
        fs::remove(registro_.path() / "produto.txt");
        SetEnvironmentVariableW(L"TREVALO_PRODUTO_REGISTRO", (registro_.path() / "produto.txt").c_str());
        configure_ui_callbacks([this](const std::string& m) { logs_.push_back(m); });
    }
    void TearDown() override {
        configure_ui_callbacks();
        SetEnvironmentVariableW(L"TREVALO_PRODUTO_REGISTRO", nullptr);
        endProcessesNamed(L"servidorsolvena.exe");
        endProcessesNamed(L"dbsrv17.exe");
        if (anotado_) {
            std::error_code ec;
            if (!produtoExistia_) fs::remove_all(PRODUTO, ec);
            if (!dadosExistiam_) fs::remove_all(RERUZIRE, ec);
            if (!registroExistia_) {
                RegDeleteTreeW(HKEY_LOCAL_MACHINE, CHAVE_DO_PRODUTO);
                RegDeleteKeyW(HKEY_LOCAL_MACHINE, CHAVE_DO_PRODUTO);
            }
        }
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
    // What the utility saw: windows, clicks, keystrokes and the processes it started.
    std::vector<std::string> registro() { return readLines(registro_.path() / "produto.txt"); }

    static inline const fs::path PRODUTO{L"C:\\Program Files\\Solvena Sistemas"};
    static inline const fs::path RERUZIRE{L"C:\\Reruzire"};
    static constexpr const wchar_t* CHAVE_DO_PRODUTO = L"SOFTWARE\\Solvena Sistemas";

    bool anotado_ = false, produtoExistia_ = false, dadosExistiam_ = false, registroExistia_ = false;
    fs::path pasta_;
    TempFolder registro_;
    std::vector<std::string> logs_;
};

TEST_F(DatabaseServerScriptTest, DrivesTheUtilityToTheSuccessMessage) {
    const double inicio = machine().clock().now();
    EXPECT_TRUE(executar());
    const double duracao = machine().clock().now() - inicio;

    EXPECT_EQ(logs_, std::vector<std::string>{"Servidor de Banco de Dados configurado com sucesso!"});
    const std::string principal = "Servidor Solvena - Configuração";
    const auto linhas = registro();
    EXPECT_TRUE(emOrdem(linhas, {"aberta " + principal, "clique " + principal + ": Button12 Localizar...",
                                 "aberta Localizar arquivo", "clique Localizar arquivo: Button2 Abrir",
                                 "clique " + principal + ": Button14 Aplicar parâmetros",
                                 "clique " + principal + ": Button7 Instalar serviço",
                                 "clique " + principal + ": Button9 Iniciar servidor", "aberta Aviso", "clique Aviso: Button1 OK", "clique " + principal + ": Button8 Fechar",
                                 "fechada " + principal}));
    EXPECT_THAT(linhas, ::testing::Contains("processo dbsrv17.exe iniciado"));
    // The keys typed into "Localizar arquivo", one keystroke each, make the database's path.
    std::string digitado;
    bool noDialogo = false;
    for (const auto& l : linhas) {
        if (l == "aberta Localizar arquivo") noDialogo = true;
        if (l.rfind("clique Localizar arquivo: ", 0) == 0) noDialogo = false;
        if (noDialogo && l.rfind("tecla ", 0) == 0) digitado += l.substr(6);
    }
    EXPECT_EQ(digitado, "C:\\Reruzire\\Dados\\contabil.db");
    // The pauses of the table and the utility's own delays add up to more than 9 s.
    EXPECT_GE(duracao, 9.0);
    EXPECT_TRUE(eventually([] { return !is_process_running("servidorsolvena.exe"); }))
        << "o utilitário termina com o último clique";
    EXPECT_TRUE(is_process_running("dbsrv17.exe")) << "o servidor de banco de dados fica em execução";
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
