// The client database step against a real FTP server (pyftpdlib) on loopback. Every test also
// checks that the account's password reached neither the run log nor the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "acquire/ClientDatabase.h"
#include "acquire/FtpSession.h"
#include "acquire/VendorDownload.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "run/CurrentClient.h"
#include "run/Settings.h"
#include "platform/Utf8Path.h"
#include "support/SimMachineTest.h"
#include "support/TestServers.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Characters that would move the parts of the URL if they were not escaped.
const std::string USUARIO = "xmlvyst.zusry";
const std::string SENHA = "qh4:1@nr/73#?%";
const char* const GENERICA = "Não foi possível baixar/descompactar o arquivo do banco de dados.";

// Bytes that do not compress, so that an archive of them is as large as they are.
std::string bytes(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

class ClientDatabaseTest : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        ftpRaiz_ = root_.path() / "ftp";
        fs::create_directories(ftpRaiz_);
        config_ = root_.path() / "ftp.json";
        servidor_ = std::make_unique<FtpServer>(ftpRaiz_, USUARIO, SENHA, config_);
        Settings s;
        s.FTP_HOST = servidor_->host();
        s.FTP_DEFAULT_USER = USUARIO;
        s.FTP_DEFAULT_PASS = SENHA;
        definirSettings(s);
        definir_codigo_cliente("");
    }
    void TearDown() override {
        const std::string log = runLogBytes();
        EXPECT_THAT(log, Not(HasSubstr(SENHA)));
        for (const auto& e : events) EXPECT_THAT(e, Not(HasSubstr(SENHA)));
        servidor_.reset();
        definirSettings(Settings{});
        definirLimiteTransferenciaParada(5 * 60);
        SimMachineTest::TearDown();
    }

    // Names in UTF-8 on every platform (a narrow path on Windows would be the ANSI code page).
    void noFtp(const std::string& caminho, const std::string& conteudo) {
        writeFile(ftpRaiz_ / platform::caminhoUtf8(caminho), conteudo);
    }
    void configurar(const std::string& json) { writeFile(config_, json); }
    fs::path dados(const std::string& nome = {}) {
        return nome.empty() ? onDriveC("C:\\Reruzire\\Dados") : onDriveC("C:\\Reruzire\\Dados") / platform::caminhoUtf8(nome);
    }
    // A zip made by the system's zip tool from the given files.
    std::string zipCom(const std::vector<std::pair<std::string, std::string>>& arquivos) {
        const fs::path pasta = root_.path() / "zipar";
        fs::remove_all(pasta);
        std::vector<std::string> argv = {"/usr/bin/env", "-C", pasta.string(), "/usr/bin/zip", "-q", "-r",
                                         (root_.path() / "feito.zip").string()};
        for (const auto& [nome, conteudo] : arquivos) {
            writeFile(pasta / nome, conteudo);
            argv.push_back(nome);
        }
        fs::remove(root_.path() / "feito.zip");
        EXPECT_EQ(executar(argv), 0);
        return readFile(root_.path() / "feito.zip");
    }
    std::vector<std::string> comandos() const { return servidor_->comandos(); }
    std::vector<std::string> progressos() const {
        std::vector<std::string> r;
        for (const auto& e : events)
            if (e.rfind("progress: ", 0) == 0) r.push_back(e.substr(10));
        return r;
    }

    fs::path ftpRaiz_, config_;
    std::unique_ptr<FtpServer> servidor_;
};

TEST_F(ClientDatabaseTest, DownloadsAndExtractsTheClientsDatabase) {
    const std::string banco = bytes(30000);
    noFtp("clientes/temporario/4321/base.zip", zipCom({{"BANCO.FDB", banco}, {"sub/leia.txt", "oi"}}));

    EXPECT_TRUE(baixaBanco("4321"));

    EXPECT_EQ(readFile(dados("BANCO.FDB")), banco);
    EXPECT_EQ(readFile(dados("sub/leia.txt")), "oi");
    EXPECT_TRUE(fs::exists(dados("base.zip")));
    EXPECT_THAT(logs(), ElementsAre("Arquivo base.zip baixado com sucesso para C:\\Reruzire\\Dados\\base.zip",
                                    "Arquivo C:\\Reruzire\\Dados\\base.zip descompactado com sucesso."));
    // The database arrives in blocks of 8192 bytes, each with its progress.
    const auto tamanho = fs::file_size(dados("base.zip"));
    const auto p = progressos();
    ASSERT_EQ(p.size(), (tamanho + 8191) / 8192 + 2);
    EXPECT_EQ(p[p.size() - 3], "100/100");
    EXPECT_EQ(p[p.size() - 2], "95/100");
    EXPECT_EQ(p.back(), "100/100");
    const auto s = statuses();
    EXPECT_EQ(s[0], "Download banco de dados: " + std::to_string(8192 * 100 / tamanho) + "%");
    EXPECT_THAT(std::vector<std::string>(s.end() - 3, s.end()),
                ElementsAre("Descompactando base.zip...", "Descompactando banco de dados", "Banco de dados descompactado"));

    const auto c = comandos();
    EXPECT_THAT(c, IsSupersetOf({"USER xmlvyst.zusry", "PASS ***", "CWD clientes/temporario/4321", "SIZE base.zip",
                                 "RETR base.zip"}));
    EXPECT_THAT(c, Not(Contains("EPSV")));
    EXPECT_EQ(c.back(), "QUIT");
    const auto tipoI = std::find(c.begin(), c.end(), "TYPE I");
    ASSERT_NE(tipoI, c.end());
    EXPECT_EQ(*(tipoI + 1), "SIZE base.zip");
    EXPECT_EQ(std::count(c.begin(), c.end(), "QUIT"), 1);
}

TEST_F(ClientDatabaseTest, RefusesANonEmptyDataFolderBeforeAnythingElse) {
    writeFile(dados("antigo.fdb"), "dados do cliente");

    EXPECT_FALSE(baixaBanco(""));

    EXPECT_EQ(events, (std::vector<std::string>{
                          "log: Não foi possível baixar/descompactar o arquivo do Banco de Dados. O diretório "
                          "C:\\Reruzire\\Dados já existe e não está vazio. Por favor, avalie seu conteúdo.",
                          std::string("status: ") + GENERICA}));
    EXPECT_TRUE(comandos().empty());
    EXPECT_EQ(readFile(dados("antigo.fdb")), "dados do cliente");
}

TEST_F(ClientDatabaseTest, MissingCodeCreatesTheFolderAndStopsWithoutConnecting) {
    EXPECT_FALSE(baixaBanco("   "));
    EXPECT_TRUE(fs::is_directory(dados()));
    EXPECT_EQ(events, (std::vector<std::string>{"status: Falha: código do cliente não informado."}));
    EXPECT_TRUE(comandos().empty());
}

TEST_F(ClientDatabaseTest, CodeIsTrimmedAndFallsBackOnTheCurrentClient) {
    noFtp("clientes/temporario/77/b.zip", zipCom({{"x.fdb", "x"}}));
    EXPECT_TRUE(baixaBanco("  77 "));

    fs::remove_all(dados());
    servidor_->limparComandos();
    definir_codigo_cliente("77");
    EXPECT_TRUE(baixaBanco());
    EXPECT_THAT(comandos(), Contains("CWD clientes/temporario/77"));
}

TEST_F(ClientDatabaseTest, AbsoluteFolderWhenTheServerRefusesTheRelativeOne) {
    noFtp("clientes/temporario/9/b.zip", zipCom({{"x.fdb", "x"}}));
    configurar(R"({"cwd_relativo_recusado": true})");

    EXPECT_TRUE(baixaBanco("9"));

    const auto c = comandos();
    const auto i = std::find(c.begin(), c.end(), "CWD clientes/temporario/9");
    ASSERT_NE(i, c.end());
    EXPECT_EQ(*(i + 1), "CWD /");  // back to the remembered folder
    EXPECT_EQ(*(i + 2), "CWD /clientes/temporario/9");
}

TEST_F(ClientDatabaseTest, FoldersOfAnotherLetterCaseAreFoundSegmentBySegment) {
    noFtp("Clientes/Temporario/abc/b.zip", zipCom({{"x.fdb", "x"}}));
    noFtp("Clientes/Outro/abc/errado.zip", "nada");

    EXPECT_TRUE(baixaBanco("ABC"));

    EXPECT_EQ(readFile(dados("x.fdb")), "x");
    EXPECT_THAT(comandos(), IsSupersetOf({"CWD /", "CWD clientes", "CWD Clientes", "CWD temporario", "CWD Temporario",
                                          "CWD ABC", "CWD abc"}));
}

TEST_F(ClientDatabaseTest, NoFolderForTheCodeIsANotFoundFailure) {
    fs::create_directories(ftpRaiz_ / "clientes/temporario/outro");
    EXPECT_FALSE(baixaBanco("555"));
    const std::string texto =
        "Falha no download do banco via FTP: Diretório '555' não encontrado ao acessar 'clientes/temporario/555'";
    EXPECT_EQ(events, (std::vector<std::string>{"status: " + texto, "log: " + texto}));
    EXPECT_EQ(comandos().back(), "QUIT");
}

// A code names the folder it spells and no other: the characters that would end the URL's path
// or climb out of "clientes/temporario" find no folder, though client 12345's database is there.
TEST_F(ClientDatabaseTest, CodeNamesOnlyTheFolderItSpells) {
    noFtp("clientes/temporario/12345/base.zip", zipCom({{"x.fdb", "x"}}));
    noFtp("clientes/outro/b.zip", zipCom({{"y.fdb", "y"}}));
    for (const std::string codigo : {"12345#x", "12345?x", "12345/..", "../outro", "..", "12345\\.."}) {
        fs::remove_all(dados());
        events.clear();
        EXPECT_FALSE(baixaBanco(codigo)) << codigo;
        const std::string texto = "Falha no download do banco via FTP: Diretório '" + codigo +
                                  "' não encontrado ao acessar 'clientes/temporario/" + codigo + "'";
        EXPECT_EQ(events, (std::vector<std::string>{"status: " + texto, "log: " + texto})) << codigo;
        EXPECT_FALSE(fs::exists(dados("x.fdb"))) << codigo;
        EXPECT_FALSE(fs::exists(dados("y.fdb"))) << codigo;
    }
}

struct CasoDeSelecao {
    const char* nome;
    std::vector<std::string> arquivos;  // in the order the server lists them (alphabetical)
    std::string escolhido;              // "" when none serves
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeSelecao& c, std::ostream* os) { *os << c.nome; }

class SelecaoTest : public ClientDatabaseTest, public ::testing::WithParamInterface<CasoDeSelecao> {};

TEST_P(SelecaoTest, PicksTheDatabaseFile) {
    for (const auto& a : GetParam().arquivos) noFtp("clientes/temporario/1/" + a, "conteudo de " + a);

    const bool ok = baixaBanco("1");

    if (GetParam().escolhido.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_THAT(logs(), ElementsAre("Falha no download do banco via FTP: Nenhum arquivo de banco (.zip, .rar, .7z, "
                                        ".vrb) encontrado na pasta do FTP."));
        return;
    }
    // None of these is a real archive: the download succeeds and the extraction's failure is only logged.
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFile(dados(GetParam().escolhido)), "conteudo de " + GetParam().escolhido);
    ASSERT_EQ(logs().size(), 2u);
    EXPECT_THAT(logs()[1], HasSubstr("Erro ao descompactar o arquivo C:\\Reruzire\\Dados\\" + GetParam().escolhido + ": "));
}

INSTANTIATE_TEST_SUITE_P(
    Listagens, SelecaoTest,
    ::testing::Values(CasoDeSelecao{"zipFirstWhereverItIs", {"base.rar", "base.zip"}, "base.zip"},
                      CasoDeSelecao{"zipInAnyLetterCase", {"a.rar", "b.ZIP"}, "b.ZIP"},
                      CasoDeSelecao{"otherwiseFirstInListingOrder", {"copia.vrb", "dados.rar"}, "copia.vrb"},
                      CasoDeSelecao{"sevenZip", {"leia.txt", "z.7z"}, "z.7z"},
                      CasoDeSelecao{"noDatabaseFile", {"leia.txt"}, ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ClientDatabaseTest, NamesComeFromListWhenNlstIsRefused) {
    for (const char* recusa : {"550 NLST not allowed.", "450 Try later."}) {
        fs::remove_all(dados());
        fs::remove_all(ftpRaiz_);
        events.clear();
        // Folder and file names with blanks in them, of another letter case.
        noFtp("Clientes/temporario/7/base  de dados.zip", zipCom({{"x.fdb", "x"}}));
        configurar(std::string(R"({"respostas": {"NLST": ")") + recusa + "\"}}");

        EXPECT_TRUE(baixaBanco("7")) << recusa;
        EXPECT_EQ(readFile(dados("x.fdb")), "x");
        EXPECT_TRUE(fs::exists(dados("base  de dados.zip")));
    }
}

TEST_F(ClientDatabaseTest, RefusedSizeGivesByteCountsInsteadOfProgress) {
    const std::string zip = zipCom({{"x.fdb", bytes(20000)}});
    noFtp("clientes/temporario/1/b.zip", zip);
    configurar(R"({"respostas": {"SIZE": "500 SIZE not understood."}})");

    EXPECT_TRUE(baixaBanco("1"));

    EXPECT_THAT(progressos(), ElementsAre("95/100", "100/100"));
    const auto s = statuses();
    EXPECT_EQ(s[0], "Baixando banco de dados... 8192 bytes");
    EXPECT_THAT(s, Contains("Baixando banco de dados... " + std::to_string(zip.size()) + " bytes"));
}

TEST_F(ClientDatabaseTest, WrongPasswordIsAnAuthenticationFailureAndQuitIsStillSent) {
    noFtp("clientes/temporario/1/b.zip", "x");
    Settings s = settings();
    s.FTP_DEFAULT_PASS = SENHA + "errada";
    definirSettings(s);

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_EQ(events, (std::vector<std::string>{"status: Falha de autenticação FTP."}));
    EXPECT_EQ(comandos().back(), "QUIT");
}

struct CasoDeResposta {
    const char* nome;
    std::string resposta;                // the server's reply to RETR
    std::vector<std::string> esperado;   // the step's events
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeResposta& c, std::ostream* os) { *os << c.nome; }

class RespostaDeErroTest : public ClientDatabaseTest, public ::testing::WithParamInterface<CasoDeResposta> {};

TEST_P(RespostaDeErroTest, IsSortedByItsCode) {
    noFtp("clientes/temporario/1/b.zip", "x");
    configurar(R"({"respostas": {"RETR": ")" + GetParam().resposta + "\"}}");

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_EQ(events, GetParam().esperado);
    EXPECT_EQ(comandos().back(), "QUIT");
}

INSTANTIATE_TEST_SUITE_P(
    Codigos, RespostaDeErroTest,
    ::testing::Values(
        CasoDeResposta{"notFound550", "550 Arquivo indisponivel.",
                       {"status: Falha no FTP (550): 550 Arquivo indisponivel.",
                        "log: Falha no FTP (550): 550 Arquivo indisponivel."}},
        CasoDeResposta{"busy450", "450 Arquivo ocupado.",
                       {"status: Falha no FTP (450): 450 Arquivo ocupado.", "log: Falha no FTP (450): 450 Arquivo ocupado."}},
        CasoDeResposta{"otherTemporary", "425 Sem conexao de dados.", {"status: Erro no FTP: 425 Sem conexao de dados.."}},
        CasoDeResposta{"otherPermanent", "553 Nome recusado.", {"status: Erro no FTP: 553 Nome recusado.."}},
        // Found by fuzz/fuzz_ftp_reply: a line without a three-digit code is no error reply.
        CasoDeResposta{"noThreeDigitCode", "40  Ocupado",
                       {"log: Não foi possível baixar/descompactar o arquivo do Banco de Dados. "
                        "Resposta inesperada do servidor FTP: 40  Ocupado",
                        std::string("status: ") + GENERICA}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(ClientDatabaseTest, FileNameWithAColonIsRefusedBeforeAnythingIsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "the FTP server's file 'a:b.zip' cannot be made through Windows; proven on Linux";
#endif
    // On Windows "a:b.zip" would write to a stream of the file "a", or to another drive.
    noFtp("clientes/temporario/1/a:b.zip", zipCom({{"x.fdb", "x"}}));

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_EQ(events,
              (std::vector<std::string>{"log: Não foi possível baixar/descompactar o arquivo do Banco de Dados. "
                                        "O nome do arquivo no FTP não serve como nome de arquivo local: 'a:b.zip'",
                                        std::string("status: ") + GENERICA}));
    EXPECT_THAT(comandos(), Not(Contains("RETR a:b.zip")));
    EXPECT_TRUE(fs::is_empty(dados()));
}

TEST_F(ClientDatabaseTest, DataConnectionGoesToTheServerWhateverAddressThePasvReplyNames) {
    // 127.0.0.2 is loopback too, but nothing listens there.
    noFtp("clientes/temporario/1/b.zip", zipCom({{"x.fdb", "x"}}));
    configurar(R"({"pasv_endereco": "127.0.0.2"})");

    EXPECT_TRUE(baixaBanco("1"));

    EXPECT_EQ(readFile(dados("x.fdb")), "x");
}

TEST_F(ClientDatabaseTest, TemporaryRefusalOfSizeFailsTheStepByItsCode) {
    struct Caso {
        std::string resposta;
        std::vector<std::string> esperado;
    };
    for (const auto& c : std::vector<Caso>{
             {"425 Tente mais tarde.", {"status: Erro no FTP: 425 Tente mais tarde.."}},
             {"450 Arquivo ocupado.",
              {"status: Falha no FTP (450): 450 Arquivo ocupado.", "log: Falha no FTP (450): 450 Arquivo ocupado."}}}) {
        fs::remove_all(dados());
        events.clear();
        servidor_->limparComandos();
        noFtp("clientes/temporario/1/b.zip", "x");
        configurar(R"({"respostas": {"SIZE": ")" + c.resposta + "\"}}");

        EXPECT_FALSE(baixaBanco("1")) << c.resposta;

        EXPECT_EQ(events, c.esperado);
        EXPECT_THAT(comandos(), Not(Contains("RETR b.zip")));
        EXPECT_EQ(comandos().back(), "QUIT");
    }
}

TEST_F(ClientDatabaseTest, ReplyLongerThanAnyServersIsRefusedNotHeld) {
    noFtp("clientes/temporario/1/b.zip", zipCom({{"x.fdb", "x"}}));
    configurar(R"({"resposta_longa": {"PWD": 200000}})");

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_EQ(events,
              (std::vector<std::string>{"log: Não foi possível baixar/descompactar o arquivo do Banco de Dados. "
                                        "Resposta longa demais do servidor FTP.",
                                        std::string("status: ") + GENERICA}));
}

// Each bound on what an FTP server sends, at its edge: the last size read and the first refused.
// A reply is counted as the session holds it (its lines joined by "\n"); a listing line with the CR
// of its CR LF.
TEST_F(ClientDatabaseTest, FtpBoundsAtTheirEdge) {
    struct Caso {
        const char* nome;
        std::string config;
        const char* recusa;  // nullptr: read, and the database downloaded
    };
    noFtp("clientes/temporario/1/b.zip", zipCom({{"x.fdb", "x"}}));
    for (const auto& c : std::vector<Caso>{
             {"reply of 64 KiB", R"({"resposta_de_tamanho": {"PWD": 65536}})", nullptr},
             {"reply of 64 KiB + 1", R"({"resposta_de_tamanho": {"PWD": 65537}})", "Resposta longa demais do servidor FTP."},
             {"listing of 16 MiB", R"({"listagem_de_tamanho": 16777216})", nullptr},
             {"listing of 16 MiB + 1", R"({"listagem_de_tamanho": 16777217})", "A listagem do servidor FTP é grande demais."},
             {"listing line of 8191 + CR", R"({"linha_de_tamanho": 8191})", nullptr},
             {"listing line of 8192 + CR", R"({"linha_de_tamanho": 8192})", "Linha longa demais na listagem do servidor FTP."},
         }) {
        fs::remove_all(dados());
        events.clear();
        configurar(c.config);

        const bool baixou = baixaBanco("1");

        if (!c.recusa) {
            EXPECT_TRUE(baixou) << c.nome;
            EXPECT_EQ(readFile(dados("x.fdb")), "x") << c.nome;
        } else {
            EXPECT_FALSE(baixou) << c.nome;
            EXPECT_THAT(events, Contains(HasSubstr(c.recusa))) << c.nome;
            EXPECT_FALSE(fs::exists(dados("x.fdb"))) << c.nome;
        }
    }
}

TEST_F(ClientDatabaseTest, QuitRefusedTemporarilyFailsTheStepOtherwiseIgnored) {
    noFtp("clientes/temporario/1/b.zip", zipCom({{"x.fdb", "x"}}));
    configurar(R"({"respostas": {"QUIT": "500 QUIT refused."}})");
    EXPECT_TRUE(baixaBanco("1"));

    fs::remove_all(dados());
    configurar(R"({"respostas": {"QUIT": "421 Service closing."}})");
    try {
        baixaBanco("1");
        ADD_FAILURE() << "a 4xx reply to QUIT must fail the step";
    } catch (const FtpReplyError& e) {
        EXPECT_EQ(e.code(), 421);
    }
    // The download itself had finished.
    EXPECT_EQ(readFile(dados("x.fdb")), "x");
}

TEST_F(ClientDatabaseTest, ServerDroppingTheTransferLeavesThePartialFile) {
    noFtp("clientes/temporario/1/b.zip", bytes(100000));
    configurar(R"({"retr_fechar_apos": 40000})");

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_EQ(fs::file_size(dados("b.zip")), 40000u);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2],
              "log: Não foi possível baixar/descompactar o arquivo do Banco de Dados. O servidor FTP encerrou a conexão.");
    EXPECT_EQ(events.back(), std::string("status: ") + GENERICA);
    // A later run finds the folder not empty and refuses.
    events.clear();
    EXPECT_FALSE(baixaBanco("1"));
    EXPECT_THAT(logs()[0], HasSubstr("já existe e não está vazio"));
}

// A data connection that closes early followed by a completion reply is no download: the file on
// the disk must have the size the server gave, or the step fails, keeps what came for a resume,
// and never unpacks a cut archive.
TEST_F(ClientDatabaseTest, ATransferEndedEarlyWithItsCompletionReplyFailsTheStep) {
    noFtp("clientes/temporario/1/b.zip", bytes(100000));
    configurar(R"({"retr_terminar_apos": 40000})");

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_EQ(fs::file_size(dados("b.zip")), 40000u);
    EXPECT_THAT(logs(), Not(Contains(HasSubstr("baixado com sucesso"))));
    EXPECT_THAT(logs(), Not(Contains(HasSubstr("Erro ao descompactar"))));
    EXPECT_EQ(logs().back(),
              "Não foi possível baixar/descompactar o arquivo do Banco de Dados. O download de b.zip terminou com "
              "40000 de 100000 bytes: o servidor FTP encerrou a transferência antes do fim. O que foi recebido ficou "
              "guardado; escolha \"Retomar\" para continuar o download.");
    EXPECT_EQ(events.back(), std::string("status: ") + GENERICA);
    EXPECT_THAT(comandos(), Contains("QUIT"));
}

// A disk that fills up while the database is written fails the step with the file and the cause.
TEST_F(ClientDatabaseTest, AWriteThatFailsPartWayFailsTheStepNamingTheFileAndTheCause) {
    noFtp("clientes/temporario/1/b.zip", bytes(200000));
    sim().files().failWrites("C:\\Reruzire\\Dados\\b.zip", 50000, ENOSPC);

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_EQ(logs().back(),
              "Não foi possível baixar/descompactar o arquivo do Banco de Dados. Não foi possível gravar o arquivo "
              "'C:\\Reruzire\\Dados\\b.zip': não há espaço suficiente no disco (libere espaço e execute de novo).");
    EXPECT_THAT(logs(), Not(Contains(HasSubstr("baixado com sucesso"))));
    // The transfer's own end was read before QUIT: the session stayed in step.
    EXPECT_THAT(comandos(), Contains("QUIT"));
}

// The server goes silent for ten times the bound, then ends the transfer as if the file were whole:
// a session that did not wait with the bound would get there and report a short file instead.
TEST_F(ClientDatabaseTest, StalledTransferEndsAsANetworkFailure) {
    noFtp("clientes/temporario/1/b.zip", bytes(100000));
    configurar(R"({"retr_parar_apos": 16384, "parar_segundos": 10})");
    definirLimiteTransferenciaParada(1);

    EXPECT_FALSE(baixaBanco("1"));

    EXPECT_THAT(logs().back(), HasSubstr("A conexão FTP ficou 1 s sem transferir nenhum byte."));
    EXPECT_THAT(logs(), Not(Contains(HasSubstr("terminou com"))));
    EXPECT_EQ(fs::file_size(dados("b.zip")), 16384u);
}

// The checks before a run ask the client's folder with a bound of their own and a stop: a server
// that leaves a command unanswered ends the query at that bound, told in its own seconds, or as
// soon as the stop says so (never taken for a folder that is not there), and then the server sees
// the session end.
TEST_F(ClientDatabaseTest, AnUnansweredQueryEndsAtItsOwnBoundOrWhenToldToStop) {
    const auto recebido = [this](const std::string& comando) {
        const auto c = comandos();
        return std::any_of(c.begin(), c.end(), [&](const std::string& l) { return l.rfind(comando, 0) == 0; });
    };
    noFtp("clientes/temporario/1/b.zip", "PK");
    configurar(R"({"sem_resposta": ["SIZE"]})");
    try {
        _consultar_banco_no_ftp("1", 1);
        ADD_FAILURE() << "an unanswered SIZE did not end the query";
    } catch (const NetworkError& e) {
        EXPECT_THAT(e.what(), HasSubstr("ficou 1 s sem transferir nenhum byte"));
    }

    struct Caso {
        const char* semResposta;
        const char* pasta;  // on the server; a name in other letters is found by listing its parent
    };
    for (const Caso& c : {Caso{"CWD", "clientes"}, Caso{"NLST", "Clientes"}}) {
        SCOPED_TRACE(c.semResposta);
        fs::remove_all(ftpRaiz_);
        noFtp(std::string(c.pasta) + "/temporario/1/b.zip", "PK");
        configurar(std::string(R"({"marcar_fim_de_sessao": true, "sem_resposta": [")") + c.semResposta + "\"]}");
        servidor_->limparComandos();
        EXPECT_THROW(_consultar_banco_no_ftp("1", 300, [&] { return recebido(c.semResposta); }), InterruptedError);
        // Each reply to a session of its own comes after the server has handled what came before.
        auto sessao = FtpSession::conectar("127.0.0.1", static_cast<std::uint16_t>(servidor_->porta()), 30);
        sessao->lerBoasVindas();
        sessao->login(USUARIO, SENHA);
        bool fim = false;
        for (int i = 0; i < 50 && !fim; ++i) {
            sessao->enviar("NOOP");
            fim = recebido("-- fim da sessao");
        }
        EXPECT_TRUE(fim) << "the stopped query left its session open";
    }
}

TEST_F(ClientDatabaseTest, UnknownHostOrRefusedConnectionIsGeneric) {
    for (const std::string host : {"ftp-inexistente.invalid", "127.0.0.1:9"}) {
        fs::remove_all(dados());
        events.clear();
        Settings s = settings();
        s.FTP_HOST = host;
        definirSettings(s);
        EXPECT_FALSE(baixaBanco("1")) << host;
        ASSERT_EQ(events.size(), 2u) << host;
        EXPECT_THAT(events[0], HasSubstr("log: Não foi possível baixar/descompactar o arquivo do Banco de Dados. "));
        EXPECT_EQ(events[1], std::string("status: ") + GENERICA);
    }
}

TEST_F(ClientDatabaseTest, HostileArchiveIsAnExtractionFailureAndWritesNothingOutside) {
    const fs::path zip = root_.path() / "hostil.zip";
    ASSERT_EQ(executar({"/usr/bin/python3", "-c",
                        "import zipfile,sys\n"
                        "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                        "z.writestr('ok.txt','ok')\n"
                        "z.writestr('../fora.txt','fora')\n",
                        zip.string()}),
              0);
    noFtp("clientes/temporario/1/b.zip", readFile(zip));

    EXPECT_TRUE(baixaBanco("1"));

    EXPECT_THAT(logs().back(), HasSubstr("Erro ao descompactar o arquivo C:\\Reruzire\\Dados\\b.zip: "));
    EXPECT_FALSE(fs::exists(onDriveC("C:\\Reruzire") / "fora.txt"));
}

TEST_F(ClientDatabaseTest, ArchiveThatWouldFillTheDriveIsAFailedExtractionThatLeavesOnlyTheDownload) {
    const fs::path zip = root_.path() / "bomba.zip";
    ASSERT_EQ(executar({"/usr/bin/python3", "-c",
                        "import zipfile,sys\n"
                        "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                        "z.writestr('banco.fdb',bytes(24<<20))\n",
                        zip.string()}),
              0);
    noFtp("clientes/temporario/1/b.zip", readFile(zip));
    // 110 MB free on a drive of 1000 MB: 100 MB stay free, 10 MB may be used.
    sim().files().simulateDriveC(1000u << 20, 110u << 20);

    EXPECT_TRUE(baixaBanco("1"));

    ASSERT_EQ(logs().size(), 2u);
    EXPECT_THAT(logs()[1], HasSubstr("Erro ao descompactar o arquivo C:\\Reruzire\\Dados\\b.zip: Espaço insuficiente "
                                     "no disco de C:\\Reruzire\\Dados para descompactar C:\\Reruzire\\Dados\\b.zip: "
                                     "são necessários pelo menos 24 MB"));
    std::vector<std::string> restou;
    for (const auto& e : fs::directory_iterator(dados())) restou.push_back(e.path().filename().string());
    EXPECT_EQ(restou, std::vector<std::string>{"b.zip"});
}

TEST_F(ClientDatabaseTest, FolderWithLettersBeyondAsciiIsFoundWithoutRegardToCase) {
    noFtp("clientes/temporario/São/b.zip", zipCom({{"x.fdb", "x"}}));
    EXPECT_TRUE(baixaBanco("SÃO"));
    EXPECT_EQ(readFile(dados("x.fdb")), "x");
}

}  // namespace
}  // namespace trevalo::test
