// All ten steps of the server flow through the worker, on the simulated machine in virtual time,
// against local FTP and HTTPS servers and the models of the product's programs: what the run
// reports, and what it leaves configured on the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "acquire/AcquireFixtures.h"
#include "engine/ExecucaoWorker.h"
#include "office/ProductModels.h"
#include "system/Processes.h"

namespace trevalo::test {
namespace {

const std::string SENHA_DO_PRODUTO = "s3nh@+^{x}!#";

class WholeServerRun : public HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        fs::remove_all(onDriveC("C:\\Reruzire"));
        const fs::path ftpRaiz = root_.path() / "ftp";
        const fs::path fonte = root_.path() / "fonte";
        writeFile(fonte / "contabil.db", bytes(40'000, 'd'));
        fs::create_directories(ftpRaiz / "clientes/temporario/4321");
        ASSERT_EQ(executar({"/usr/bin/env", "-C", fonte.string(), "/usr/bin/zip", "-q",
                            (ftpRaiz / "clientes/temporario/4321/4321.zip").string(), "contabil.db"}),
                  0);
        ftp_ = std::make_unique<FtpServer>(ftpRaiz, "conta", "senha-ftp", root_.path() / "ftp.json");
        Settings s = settings();
        s.FTP_HOST = ftp_->host();
        s.FTP_DEFAULT_USER = "conta";
        s.FTP_DEFAULT_PASS = "senha-ftp";
        // An account of the office's own, with characters that would act as keys if typed as such.
        s.PRODUCT_LOGIN_USER = "Administrador";
        s.PRODUCT_LOGIN_PASS = SENHA_DO_PRODUTO;
        definirSettings(s);
        publicarVersao(bytes(70'000, 'i'), bytes(30'000, 'u'));
        office::registrarProdutoSimulado(sim(), {.usuario = "administrador", .senha = SENHA_DO_PRODUTO});
    }
    void TearDown() override {
        ftp_.reset();
        HttpsTest::TearDown();
    }

    // Runs the worker on this thread; returns its `finalizado`.
    std::string rodar() {
        ExecucaoWorker w("servidor", " 4321 ");
        std::string fim;
        QObject::connect(&w, &ExecucaoWorker::finalizado, [&](bool ok, const QString& r) {
            fim = std::string(ok ? "true " : "false ") + r.toStdString();
        });
        w.run();
        return fim;
    }

    std::vector<std::string> etapasIniciadas() const {
        std::vector<std::string> r;
        for (const auto& m : runLogMessages())
            if (m.rfind("INICIO_ETAPA: ", 0) == 0) r.push_back(m.substr(14));
        return r;
    }

    std::unique_ptr<FtpServer> ftp_;
};

TEST_F(WholeServerRun, TenStepsSucceedAndLeaveTheProductConfigured) {
    EXPECT_EQ(rodar(), "true Processo concluído com sucesso.");
    // The programs' scripted pauses, in virtual time, and no wait that ran out.
    EXPECT_NEAR(clock().now(), 163.638, 1e-6);
    EXPECT_EQ(etapasIniciadas().size(), 10u);

    // Every step's success message, in the flow's order.
    const std::vector<std::string> sucessos = {
        "Arquivo C:\\Reruzire\\Dados\\4321.zip descompactado com sucesso.",
        "O arquivo de atualização foi baixado com sucesso!",
        "O sistema Solvena foi instalado com sucesso!",
        "O sistema Solvena foi atualizado com sucesso!",
        "Servidor de Banco de Dados configurado com sucesso!",
        "Utilitário Configurar Atualização no Solvena configurado com sucesso!",
        "Gerenciador de Atualizações configurado com sucesso!",
        "Agendador de Backup configurado com sucesso!",
        "Agente de comunicação configurado com sucesso!",
        "Agente de Execução do Assistente Virtual configurado com sucesso!",
    };
    const auto mensagens = runLogMessages();  // the worker holds the channel during the run
    auto pos = mensagens.begin();
    for (const auto& s : sucessos) {
        pos = std::find(pos, mensagens.end(), s);
        ASSERT_NE(pos, mensagens.end()) << "missing or out of order: " << s;
    }

    // What the run left on the machine.
    auto& registro = sim().registry();
    EXPECT_EQ(registro.readLocalMachine("SOFTWARE\\Solvena Sistemas\\Servidor Solvena", "BancoDeDados").text,
              "C:\\Reruzire\\Dados\\contabil.db");
    EXPECT_EQ(registro.readLocalMachine("SOFTWARE\\Solvena Sistemas\\Servidor Solvena", "Parametros").text, "-ti0");
    EXPECT_EQ(registro.readLocalMachine("SOFTWARE\\Solvena Sistemas\\Solvena Folha", "LocalDaAtualizacao").text,
              "\\\\SERVIDOR\\Atualiza");
    EXPECT_EQ(registro.readLocalMachine("SOFTWARE\\Solvena Sistemas\\Solvena Folha", "AtualizacaoPelaRede").dword, 1u);
    const std::string gerenciador = readFile(onDriveC("C:\\Reruzire\\Utilitários\\mantupd.ini"));
    EXPECT_NE(gerenciador.find("08"), std::string::npos) << gerenciador;
    EXPECT_NE(gerenciador.find("18"), std::string::npos) << gerenciador;
    EXPECT_NE(gerenciador.find("C:\\Reruzire\\Atualiza"), std::string::npos) << gerenciador;
    const std::string agendador = readFile(onDriveC("C:\\Reruzire\\Utilitários\\agendador.ini"));
    EXPECT_NE(agendador.find("Modificações"), std::string::npos) << agendador;
    EXPECT_NE(agendador.find("C:/Reruzire/Backup/Completo"), std::string::npos) << agendador;
    for (const char* processo : {"dbsrv", "ServicoGerenciadorAtualizacao.exe", "ServicoAgendador.exe",
                                 "Agente_comunicacao.exe", "AgenteExecucaoAssistenteVirtual.exe"})
        EXPECT_TRUE(is_process_running(processo)) << processo;
    // Neither account's password reached the run log.
    EXPECT_EQ(runLogBytes().find("senha-ftp"), std::string::npos);
    EXPECT_EQ(runLogBytes().find(SENHA_DO_PRODUTO), std::string::npos);
}

TEST_F(WholeServerRun, AFailingToolStepStopsTheRunWithItsMessage) {
    // A file where the backup folder should be: the scheduler's step cannot create it.
    writeFile(driveC_ / "Reruzire" / "Backup", "não é uma pasta");
    EXPECT_EQ(rodar(), "false Falha durante: Configurar Agendador de Backup");
    const auto iniciadas = etapasIniciadas();
    ASSERT_EQ(iniciadas.size(), 8u);
    EXPECT_EQ(iniciadas.back(), "Configurar Agendador de Backup");
    auto mensagens = runLogMessages();  // the worker holds the channel during the run
    // The step's end and the run's summary are logged after the step's own failure.
    while (!mensagens.empty() && (mensagens.back().rfind("FIM_ETAPA: ", 0) == 0 ||
                                  mensagens.back().rfind("RESUMO_EXECUCAO: ", 0) == 0 ||
                                  mensagens.back().rfind("RELATORIO: ", 0) == 0))
        mensagens.pop_back();
    ASSERT_FALSE(mensagens.empty());
    EXPECT_EQ(mensagens.back().rfind("Não foi possível configurar o Agendador de Backup. ", 0), 0u) << mensagens.back();
    EXPECT_FALSE(is_process_running("Agente_comunicacao.exe"));
}

}  // namespace
}  // namespace trevalo::test
