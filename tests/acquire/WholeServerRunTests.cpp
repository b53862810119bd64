// All ten steps of the server flow through the worker, on the simulated machine in virtual time,
// against local FTP and HTTPS servers and the models of the product's programs: what the run
// reports, and what it leaves configured on the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "acquire/AcquireFixtures.h"
#include "engine/ExecucaoWorker.h"
#include "engine/RunSummary.h"
#include "run/RunRecord.h"
#include "office/ProductModels.h"
#include "system/Processes.h"

namespace trevalo::test {
namespace {

const std::string SENHA_DO_PRODUTO = "s3nh@+^{x}!#";

// A value as the server's request log writes it inside a JSON string.
std::string escaparJson(const std::string& v) {
    std::string r;
    for (char c : v) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r;
}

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
    std::string rodar(bool retomar = false) {
        ExecucaoWorker w("servidor", " 4321 ", fluxoPadrao, retomar);
        std::string fim;
        QObject::connect(&w, &ExecucaoWorker::finalizado, [&](bool ok, const QString& r) {
            fim = std::string(ok ? "true " : "false ") + r.toStdString();
        });
        QObject::connect(&w, &ExecucaoWorker::execucaoResumida, [&](const ResumoDaExecucao& r) { relato_ = r; });
        w.run();
        return fim;
    }
    ResumoDaExecucao relato_;

    std::vector<std::string> etapasIniciadas() const {
        std::vector<std::string> r;
        for (const auto& m : runLogMessages())
            if (m.rfind("INICIO_ETAPA: ", 0) == 0) r.push_back(m.substr(14));
        return r;
    }

    // The download server back after a stop, on another port.
    void religarServidorDeDownloads() {
        servidor_ = std::make_unique<HttpsServer>(raiz_, ca_);
        Settings s = settings();
        s.DOWNLOAD_HOST = servidor_->host();
        definirSettings(s);
    }

    // The FTP server's odd replies from now on (ftp_server.py reads them at every command).
    void ftpConfig(const std::string& json) { writeFile(root_.path() / "ftp.json", json); }
    std::size_t comandosFtp(const std::string& inicio) const {
        std::size_t n = 0;
        for (const auto& c : ftp_->comandos()) n += c.rfind(inicio, 0) == 0;
        return n;
    }
    fs::path zipNoFtp() const { return root_.path() / "ftp/clientes/temporario/4321/4321.zip"; }

    std::unique_ptr<FtpServer> ftp_;
};

// Whole runs that fail, then are taken up again from the record they left on the machine.
class ResumedServerRun : public WholeServerRun {
protected:
    // The run log's messages from the `desde`-th on.
    std::vector<std::string> mensagensDesde(std::size_t desde) const {
        const auto m = runLogMessages();
        return {m.begin() + static_cast<std::ptrdiff_t>(std::min(desde, m.size())), m.end()};
    }
    static std::vector<std::string> iniciadas(const std::vector<std::string>& mensagens) {
        std::vector<std::string> r;
        for (const auto& m : mensagens)
            if (m.rfind("INICIO_ETAPA: ", 0) == 0) r.push_back(m.substr(14));
        return r;
    }
};

TEST_F(ResumedServerRun, FailingAtTheSecondStepThenResumedSkipsTheDatabaseFetchedOnceAndFinishes) {
    servidor_->parar();  // the download server is down
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    const auto registro = lerRegistro();
    ASSERT_TRUE(registro);
    EXPECT_EQ(registro->etapaARetomar(), 1u);
    EXPECT_EQ(registro->codigo, "4321");
    ASSERT_EQ(registro->etapas.size(), 10u);
    EXPECT_EQ(registro->etapas[0].desfecho, "concluida");
    EXPECT_EQ(registro->etapas[1].desfecho, "falhou");
    EXPECT_EQ(registro->etapas[2].desfecho, "pendente");
    // The database step left the archive and what it unpacked, with their sizes.
    ASSERT_EQ(registro->etapas[0].deixou.size(), 2u);
    EXPECT_EQ(registro->etapas[0].deixou[0].caminho, "C:\\Reruzire\\Dados\\4321.zip");
    EXPECT_EQ(registro->etapas[0].deixou[0].tipo, TipoDeixado::Baixado);
    EXPECT_EQ(registro->etapas[0].deixou[0].tamanho, static_cast<long long>(fs::file_size(zipNoFtp())));
    EXPECT_EQ(registro->etapas[0].deixou[0].sha256.size(), 64u);
    EXPECT_EQ(registro->etapas[0].deixou[1].caminho, "C:\\Reruzire\\Dados\\contabil.db");
    EXPECT_EQ(registro->etapas[0].deixou[1].tipo, TipoDeixado::Presente);
    const auto primeira = relato_;
    const auto fimDaPrimeira = clock().wallNow();

    // The server is back (on another port).
    religarServidorDeDownloads();
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");

    const auto segunda = mensagensDesde(antes);
    const auto etapas = iniciadas(segunda);
    ASSERT_EQ(etapas.size(), 9u);
    EXPECT_EQ(etapas.front(), "Baixar arquivos de Instalação e Atualização");
    // The run says that the step was done before, when, and what it left, as that run said it.
    const ResultadoDaEtapa& banco = relato_.etapas.at(0);
    EXPECT_EQ(banco.desfecho, Desfecho::FeitaAntes);
    EXPECT_GE(banco.feitaEm, primeira.inicio);
    EXPECT_LE(banco.feitaEm, fimDaPrimeira);
    ASSERT_EQ(banco.fatos.size(), primeira.etapas.at(0).fatos.size());
    ASSERT_FALSE(banco.fatos.empty());
    EXPECT_EQ(banco.fatos[0].texto, primeira.etapas.at(0).fatos[0].texto);
    EXPECT_EQ(banco.fatos[0].arquivo, "C:\\Reruzire\\Dados\\4321.zip");
    const std::string quando = dataLegivel(banco.feitaEm);
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "ETAPA_RETOMADA: Etapa 1/10 já concluída na execução anterior (" + quando +
                            "): Baixar arquivo de Banco de Dados. O que ela deixou continua no lugar; ela não será "
                            "executada de novo."),
              segunda.end());
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "FIM_ETAPA: 1/10 Baixar arquivo de Banco de Dados | concluída na execução anterior, em " + quando +
                            " | duração: 0,0 s"),
              segunda.end());
    EXPECT_EQ(linhaDaEtapa(banco, 1),
              "1. Baixar arquivo de Banco de Dados — concluída na execução anterior, em " + quando);
    EXPECT_EQ(comandosFtp("RETR "), 1u);  // the database, fetched once in all
    EXPECT_TRUE(is_process_running("Agente_comunicacao.exe"));
    ASSERT_TRUE(lerRegistro());
    EXPECT_TRUE(lerRegistro()->concluida);
    EXPECT_FALSE(lerRegistro()->etapaARetomar());
}

TEST_F(ResumedServerRun, AStepWhoseFilesAreGoneRunsAgainAndTheDataFolderIsStillRefused) {
    servidor_->parar();
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    fs::remove(onDriveC("C:\\Reruzire\\Dados\\contabil.db"));
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "false Falha durante: Baixar arquivo de Banco de Dados");
    const auto segunda = mensagensDesde(antes);
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "ETAPA_RETOMADA: Etapa 1/10 (Baixar arquivo de Banco de Dados) concluída na execução anterior, mas "
                        "C:\\Reruzire\\Dados\\contabil.db não existe mais: ela será executada de novo."),
              segunda.end());
    // The archive is still there, and a data folder that holds anything but Trevalo's own partial
    // download is refused as in any run.
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "Não foi possível baixar/descompactar o arquivo do Banco de Dados. O diretório "
                        "C:\\Reruzire\\Dados já existe e não está vazio. Por favor, avalie seu conteúdo."),
              segunda.end());
    EXPECT_EQ(comandosFtp("RETR "), 1u);
}

TEST_F(ResumedServerRun, ABrokenOffDatabaseDownloadIsContinuedNotRestarted) {
    const std::string zip = readFile(zipNoFtp());
    const std::size_t corte = zip.size() / 2;
    ftpConfig("{\"retr_fechar_apos\": " + std::to_string(corte) + "}");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivo de Banco de Dados");
    ASSERT_EQ(fs::file_size(onDriveC("C:\\Reruzire\\Dados\\4321.zip")), corte);
    ASSERT_TRUE(lerRegistro());
    ASSERT_EQ(lerRegistro()->parciais.size(), 1u);
    EXPECT_EQ(lerRegistro()->parciais[0].total, static_cast<long long>(zip.size()));

    ftpConfig("{}");
    ftp_->limparComandos();
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    EXPECT_EQ(comandosFtp("REST " + std::to_string(corte)), 1u);
    EXPECT_EQ(comandosFtp("RETR "), 1u);
    // REST goes right before the transfer it is for, after PASV.
    const auto cmds = ftp_->comandos();
    const auto rest = std::find(cmds.begin(), cmds.end(), "REST " + std::to_string(corte));
    ASSERT_NE(rest, cmds.end());
    ASSERT_TRUE(rest != cmds.begin() && rest + 1 != cmds.end());
    EXPECT_EQ(*(rest - 1), "PASV");
    EXPECT_EQ((rest + 1)->rfind("RETR ", 0), 0u);
    const auto segunda = mensagensDesde(antes);
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "Continuando o download interrompido de 4321.zip a partir de " + std::to_string(corte) + " de " +
                            std::to_string(zip.size()) + " bytes."),
              segunda.end());
    EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Dados\\4321.zip")), zip);
    EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Dados\\contabil.db")), bytes(40'000, 'd'));
    ASSERT_TRUE(lerRegistro());
    EXPECT_TRUE(lerRegistro()->parciais.empty());
}

TEST_F(ResumedServerRun, AServerThatCannotContinueGivesTheWholeFileAfresh) {
    const std::string zip = readFile(zipNoFtp());
    ftpConfig("{\"retr_fechar_apos\": " + std::to_string(zip.size() / 3) + "}");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivo de Banco de Dados");
    ftpConfig(R"({"respostas": {"REST": "502 REST not implemented."}})");
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    const auto segunda = mensagensDesde(antes);
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "O servidor FTP não permite continuar o download interrompido de 4321.zip; ele será baixado "
                        "desde o início."),
              segunda.end());
    EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Dados\\4321.zip")), zip);
}

TEST_F(ResumedServerRun, ANewRunAfterABrokenOffDownloadStillRefusesTheDataFolder) {
    const std::string zip = readFile(zipNoFtp());
    ftpConfig("{\"retr_fechar_apos\": " + std::to_string(zip.size() / 2) + "}");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivo de Banco de Dados");
    ftpConfig("{}");
    ftp_->limparComandos();
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivo de Banco de Dados");
    EXPECT_EQ(comandosFtp("RETR "), 0u);
    EXPECT_EQ(fs::file_size(onDriveC("C:\\Reruzire\\Dados\\4321.zip")), zip.size() / 2);
}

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

TEST_F(ResumedServerRun, ABrokenOffInstallerDownloadIsContinuedWithARangeRequest) {
    const std::string instalador = bytes(300'000, 'i');
    publicarVersao(instalador, bytes(30'000, 'u'));
    regras(R"({"/instalacao/contabil/8.1/Instala.exe": {"close_after": 200000, "intervalos": true}})");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    const fs::path parcial = onDriveC("C:\\Reruzire\\Atualiza\\parcial.instalador");
    ASSERT_TRUE(fs::exists(parcial));
    // Every byte the server sent before it broke off, not only the whole pieces among them.
    const auto recebido = fs::file_size(parcial);
    ASSERT_EQ(recebido, 200'000u);

    regras(R"({"/instalacao/contabil/8.1/Instala.exe": {"intervalos": true}})");
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    EXPECT_EQ(readFile(atualiza("Instala.exe")), instalador);
    EXPECT_FALSE(fs::exists(parcial));
    std::size_t continuacoes = 0;
    for (const auto& p : servidor_->pedidos())
        continuacoes += p.find("\"intervalo\": \"bytes=" + std::to_string(recebido) + "-\"") != std::string::npos;
    EXPECT_EQ(continuacoes, 1u);
}

TEST_F(ResumedServerRun, ADownloadServerWithoutRangesGivesTheInstallerAfresh) {
    const std::string instalador = bytes(300'000, 'i');
    publicarVersao(instalador, bytes(30'000, 'u'));
    regras(R"({"/instalacao/contabil/8.1/Instala.exe": {"close_after": 200000}})");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    regras("{}");
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    const auto segunda = mensagensDesde(antes);
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "O servidor de downloads enviou Instala.exe inteiro em vez do restante (o arquivo mudou desde "
                        "o download interrompido, ou o servidor não permite continuar downloads): ele será baixado desde "
                        "o início."),
              segunda.end());
    EXPECT_EQ(readFile(atualiza("Instala.exe")), instalador);
}

// A technician who starts a new run instead of resuming (or mistypes the code) is refused at the
// first step without anything changed: the run that can be resumed is still there.
TEST_F(ResumedServerRun, ANewRunRefusedBeforeChangingAnythingKeepsTheRunThatCanBeResumed) {
    servidor_->parar();
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    religarServidorDeDownloads();

    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivo de Banco de Dados");  // the data folder is not empty
    ASSERT_TRUE(lerRegistro());
    EXPECT_EQ(lerRegistro()->etapaARetomar(), 1u);

    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    EXPECT_EQ(comandosFtp("RETR "), 1u);
}

// The product's database server changes the unpacked files once it opens them: that is no
// reason to fetch the database again. A download whose bytes changed is.
TEST_F(ResumedServerRun, TheUnpackedDatabaseNeedsOnlyToBeThereButADownloadMustBeTheSameBytes) {
    servidor_->parar();
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    religarServidorDeDownloads();
    writeFile(onDriveC("C:\\Reruzire\\Dados\\contabil.db"), bytes(55'000, 'x'));

    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    EXPECT_EQ(comandosFtp("RETR "), 1u);
    EXPECT_EQ(relato_.etapas.at(0).desfecho, Desfecho::FeitaAntes);

    // The same again, with the downloaded archive changed in place, its size kept.
    fs::remove_all(onDriveC("C:\\Reruzire"));
    servidor_->parar();
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    std::string zip = readFile(onDriveC("C:\\Reruzire\\Dados\\4321.zip"));
    zip[zip.size() / 2] = static_cast<char>(zip[zip.size() / 2] ^ 0x55);
    writeFile(onDriveC("C:\\Reruzire\\Dados\\4321.zip"), zip);
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "false Falha durante: Baixar arquivo de Banco de Dados");
    const auto segunda = mensagensDesde(antes);
    EXPECT_NE(std::find(segunda.begin(), segunda.end(),
                        "ETAPA_RETOMADA: Etapa 1/10 (Baixar arquivo de Banco de Dados) concluída na execução anterior, mas "
                        "C:\\Reruzire\\Dados\\4321.zip mudou de conteúdo (o SHA-256 não é mais o do download): ela será "
                        "executada de novo."),
              segunda.end());
}

// The database replaced on the server between the runs, same size, later date: what the first run
// received belongs to the old file and is never joined to the new one.
TEST_F(ResumedServerRun, ADatabaseReplacedOnTheServerIsFetchedWholeNotJoinedToTheOldOne) {
    const auto armazenar = [&](char semente) {
        const fs::path fonte = root_.path() / "fonte";
        writeFile(fonte / "contabil.db", bytes(40'000, semente));
        fs::remove(zipNoFtp());
        // Stored, without extra fields: the same size whatever the content.
        EXPECT_EQ(executar({"/usr/bin/env", "-C", fonte.string(), "/usr/bin/zip", "-q", "-0", "-X",
                            zipNoFtp().string(), "contabil.db"}),
                  0);
        return readFile(zipNoFtp());
    };
    const std::string velho = armazenar('d');
    ftpConfig("{\"retr_fechar_apos\": " + std::to_string(velho.size() / 2) + "}");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivo de Banco de Dados");

    const std::string novo = armazenar('n');
    ASSERT_EQ(novo.size(), velho.size());
    fs::last_write_time(zipNoFtp(), fs::last_write_time(zipNoFtp()) + std::chrono::hours(1));
    ftpConfig("{}");
    ftp_->limparComandos();
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");

    EXPECT_EQ(comandosFtp("REST "), 0u);
    EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Dados\\4321.zip")), novo);
    EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Dados\\contabil.db")), bytes(40'000, 'n'));
    const auto segunda = mensagensDesde(antes);
    EXPECT_TRUE(std::any_of(segunda.begin(), segunda.end(), [](const std::string& m) {
        return m.rfind("O arquivo 4321.zip mudou no servidor FTP desde o download interrompido (", 0) == 0 &&
               m.find("o que foi baixado foi descartado e ele será baixado desde o início.") != std::string::npos;
    })) << ::testing::PrintToString(segunda);
}

// A server that answers REST with 350 and then sends the whole file: the transfer fails, nothing
// of it is kept, and the next resume fetches the file whole.
TEST_F(ResumedServerRun, AServerThatSendsTheWholeFileAfterRestFailsAndKeepsNothingOfIt) {
    const std::string zip = readFile(zipNoFtp());
    ftpConfig("{\"retr_fechar_apos\": " + std::to_string(zip.size() / 2) + "}");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivo de Banco de Dados");
    ftpConfig(R"({"rest_ignorado": true})");
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "false Falha durante: Baixar arquivo de Banco de Dados");
    const auto segunda = mensagensDesde(antes);
    EXPECT_TRUE(std::any_of(segunda.begin(), segunda.end(), [](const std::string& m) {
        return m.find("O servidor FTP enviou mais bytes de 4321.zip do que os") != std::string::npos;
    })) << ::testing::PrintToString(segunda);
    EXPECT_FALSE(fs::exists(onDriveC("C:\\Reruzire\\Dados\\4321.zip")));
    ASSERT_TRUE(lerRegistro());
    EXPECT_TRUE(lerRegistro()->parciais.empty());

    ftpConfig("{}");
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Dados\\4321.zip")), zip);
}

// The installer and the update each keep their own partial file: the update's survives the
// installer's download in the resumed run, and is continued.
TEST_F(ResumedServerRun, TheUpdatesPartialIsContinuedAfterTheInstallersDownload) {
    const std::string atualizacao = bytes(200'000, 'u');
    publicarVersao(bytes(70'000, 'i'), atualizacao);
    const std::string caminho = "/atualizacao/contabil/8.1/atualizacoes/Atualiza_02.exe";
    regras(R"({")" + caminho + R"(": {"close_after": 120000, "intervalos": true}})");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    ASSERT_EQ(fs::file_size(atualiza("parcial.atualizacao")), 120'000u);

    regras(R"({")" + caminho + R"(": {"intervalos": true}})");
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");
    EXPECT_EQ(readFile(atualiza("Atualiza_02.exe")), atualizacao);
    std::size_t continuacoes = 0;
    for (const auto& p : servidor_->pedidos())
        continuacoes += p.find("\"intervalo\": \"bytes=120000-\"") != std::string::npos;
    EXPECT_EQ(continuacoes, 1u);
}

// A continued installer download when the server's file is no longer the one the partial came
// from, or when the server will not continue: never joined, always the server's whole file.
struct CasoDeContinuacao {
    const char* nome;
    const char* regra;       // the installer's rule for the resumed run
    bool novaVersao;         // another build published at the same URL between the runs
    const char* mensagem;    // the start of what the resumed run logs about it
};
void PrintTo(const CasoDeContinuacao& c, std::ostream* os) { *os << c.nome; }

class HttpsContinuation : public ResumedServerRun, public ::testing::WithParamInterface<CasoDeContinuacao> {};

TEST_P(HttpsContinuation, TheInstallerIsTheServersWholeFile) {
    const auto& caso = GetParam();
    publicarVersao(bytes(300'000, 'i'), bytes(30'000, 'u'));
    regras(R"({"/instalacao/contabil/8.1/Instala.exe": {"close_after": 200000, "intervalos": true}})");
    EXPECT_EQ(rodar(), "false Falha durante: Baixar arquivos de Instalação e Atualização");
    ASSERT_TRUE(lerRegistro());
    ASSERT_EQ(lerRegistro()->parciais.size(), 1u);
    const DownloadParcial parcial = lerRegistro()->parciais[0];
    EXPECT_FALSE(parcial.etag.empty());
    EXPECT_FALSE(parcial.ultimaModificacao.empty());
    EXPECT_EQ(parcial.total, 300'000);

    const std::string instalador = caso.novaVersao ? bytes(250'000, 'n') : bytes(300'000, 'i');
    if (caso.novaVersao) pagina("instalacao/contabil/8.1/Instala.exe", instalador);
    regras(std::string(R"({"/instalacao/contabil/8.1/Instala.exe": )") + caso.regra + "}");
    const std::size_t antes = runLogMessages().size();
    EXPECT_EQ(rodar(true), "true Processo concluído com sucesso.");

    EXPECT_EQ(readFile(atualiza("Instala.exe")), instalador);
    EXPECT_FALSE(fs::exists(atualiza("parcial.instalador")));
    const auto segunda = mensagensDesde(antes);
    EXPECT_TRUE(std::any_of(segunda.begin(), segunda.end(), [&](const std::string& m) {
        return m.rfind(caso.mensagem, 0) == 0;
    })) << ::testing::PrintToString(segunda);
    // The continuation asked for the rest only if it was still the same file.
    std::size_t comValidador = 0;
    for (const auto& p : servidor_->pedidos())
        comValidador += p.find("\"se_ainda\": \"" + escaparJson(parcial.etag) + "\"") != std::string::npos;
    EXPECT_EQ(comValidador, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, HttpsContinuation,
    ::testing::Values(
        CasoDeContinuacao{"newBuildAtTheSameUrl", R"({"intervalos": true})", true,
                          "O servidor de downloads enviou Instala.exe inteiro em vez do restante"},
        CasoDeContinuacao{"serverIgnoringIfRange", R"({"intervalos": true, "ignorar_if_range": true})", true,
                          "O arquivo Instala.exe mudou no servidor de downloads desde o download interrompido (300000 "
                          "bytes antes, bytes 200000-249999/250000 agora)"},
        CasoDeContinuacao{"rangeRefused", R"({"intervalos": true, "recusar_intervalo": true})", false,
                          "O servidor de downloads recusou continuar o download interrompido de Instala.exe (resposta "
                          "416)"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace trevalo::test
