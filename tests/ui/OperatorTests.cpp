// The program itself, run as a technician's rehearsal would run it: the unattended operator
// makes the choices, and the exit code, the run log and the screenshot tell the outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "base/BuildInfo.h"
#include "base/Version.h"
#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"
#include "support/SimMachineTest.h"
#include "support/TestServers.h"

namespace trevalo::test {

namespace fs = std::filesystem;

namespace {

struct Execucao {
    int codigo = -1;
    std::string log;
    fs::path pasta;
    std::string saida;  // what the program wrote to its standard output and error
};

// A run ends by itself; only a hang reaches this bound, and the test then fails saying so.
constexpr int LIMITE_DE_TRAVAMENTO = 300;

// Copies the program beside a fresh Trevalo.ini into `pasta` and runs it headless; `ambiente`
// adds variables ("NOME=valor ...").
// `somenteLeitura`: the program's folder is mounted read-only for the run (a protected stick), in
// a mount namespace of the run's own.
Execucao executar(const TempDir& dir, const std::string& operador, const std::string& ambiente = {},
                  bool somenteLeitura = false) {
    const fs::path pasta = dir.path() / "prog";
    fs::create_directories(pasta);
    fs::copy_file(TREVALO_EXECUTABLE, pasta / "Trevalo", fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(TREVALO_SOURCE_DIR) / "Trevalo.ini", pasta / "Trevalo.ini",
                  fs::copy_options::overwrite_existing);
    // The vendor hosts point at a closed loopback port unless `ambiente` says otherwise (a later
    // assignment wins): nothing leaves this machine.
    std::string comando =
        "env QT_QPA_PLATFORM=offscreen TREVALO_DOWNLOAD_HOST=127.0.0.1:9 "
        "TREVALO_FTP_HOST=127.0.0.1:9 " +
        ambiente + " TREVALO_DRIVE_C='" + (dir.path() / "C").string() + "' TREVALO_OPERADOR='" + operador +
        "' timeout -k 10 " + std::to_string(LIMITE_DE_TRAVAMENTO) + " '" + (pasta / "Trevalo").string() + "'";
    if (somenteLeitura) {
        const std::string p = "'" + pasta.string() + "'";
        comando = "unshare -m sh -c \"mount --bind " + p + " " + p + " && mount -o remount,ro,bind " + p + " " + p +
                  " && exec " + comando + "\"";
    }
    // The program's own output is kept beside the run log, for a run that ends otherwise than
    // its test expects.
    const fs::path saida = dir.path() / "saida.txt";
    comando += " >'" + saida.string() + "' 2>&1";
    const int estado = std::system(comando.c_str());
    Execucao r{WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, readFile(pasta / "Trevalo.LOG"), pasta, readFile(saida)};
    // timeout's own codes: the bound came (124), or the program outlived TERM and was killed (137).
    if (r.codigo == 124 || r.codigo == 137 || r.codigo == -1)
        ADD_FAILURE() << "Trevalo (" << operador << ") não terminou sozinho em " << LIMITE_DE_TRAVAMENTO
                      << " s (código " << r.codigo << "). Sua saída:\n" << r.saida << "\nSeu log:\n" << r.log;
    return r;
}

// Checks the run's Trevalo-resultado.json against its schema, the exit code, the result and each
// step's outcome (scripts/vendor/check-result.py); 0 when all hold. `codigo`: the exit code the
// result must give; the process's own is checked by the caller (a Linux process keeps only its
// low byte: 3010 ends as 194, 1618 as 82).
int verificarResultado(const Execucao& r, const std::string& resultado, const std::string& desfechos,
                       const std::string& mais = {}, int codigo = -1) {
    if (codigo < 0) codigo = r.codigo;
    const std::string comando = "/usr/bin/python3 '" + std::string(TREVALO_SOURCE_DIR) +
                                "/scripts/vendor/check-result.py' '" + (r.pasta / "Trevalo-resultado.json").string() +
                                "' --codigo " + std::to_string(codigo) + " --resultado " + resultado +
                                " --desfechos '" + desfechos + "' " + mais;
    const int estado = std::system(comando.c_str());
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

}  // namespace

TEST(UnattendedOperator, RefusedChoicesExitWithTwoAfterAScreenshotOfTheIntro) {
    // "retomar" on a machine where no run was ever recorded: nothing to take up.
    for (const char* escolha : {"qualquer", "servidor:   ", "servidor", "retomar"}) {
        TempDir dir;
        const auto r = executar(dir, escolha);
        EXPECT_EQ(r.codigo, 2) << escolha;
        EXPECT_TRUE(fs::exists(r.pasta / "Trevalo-intro.png")) << escolha;
        EXPECT_FALSE(fs::exists(r.pasta / "Trevalo-execucao.png")) << escolha;
        EXPECT_NE(r.log.find("TEMA: "), std::string::npos) << escolha;
        EXPECT_EQ(r.log.find("INICIO_ETAPA"), std::string::npos) << escolha;
        EXPECT_EQ(verificarResultado(r, "recusada", ""), 0) << escolha;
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
    EXPECT_EQ(verificarResultado(r, "falha", "falhou,nao_executada", "--reinicio false"), 0);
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
    EXPECT_EQ(verificarResultado(r, "sucesso", "concluida,concluida"), 0);
    // A run that ended well leaves nothing to take up.
    const auto outra = executar(dir, "retomar");
    EXPECT_EQ(outra.codigo, 2);
    EXPECT_NE(outra.log.find("escolha recusada (não há execução anterior a retomar neste computador)"), std::string::npos);

    // An engine that runs over the office again: this machine is left as it is.
    const auto contar = [](const std::string& log) {
        std::size_t n = 0;
        for (auto i = log.find("INICIO_ETAPA"); i != std::string::npos; i = log.find("INICIO_ETAPA", i + 1)) ++n;
        return n;
    };
    const std::size_t etapasAntes = contar(outra.log);
    const auto denovo = executar(dir, "estacao", "TREVALO_SOMENTE_SE_NECESSARIO=1");
    EXPECT_EQ(denovo.codigo, 0);
    EXPECT_EQ(contar(denovo.log), etapasAntes);
    EXPECT_EQ(verificarResultado(denovo, "nada_a_fazer", "feita_antes,feita_antes"), 0);
    // Without it, the machine is set up again.
    const auto sempre = executar(dir, "estacao", "TREVALO_ACELERACAO=200");
    EXPECT_EQ(sempre.codigo, 0);
    EXPECT_EQ(contar(sempre.log), etapasAntes + 2);
}

// Unattended, a session that is locked or disconnected is refused before any step, with a result
// an engine reads, instead of waiting out windows that cannot come.
TEST(UnattendedOperator, ARunInALockedSessionIsRefusedBeforeAnyStep) {
    TempDir dir;
    const auto r = executar(dir, "estacao", "TREVALO_SESSAO_BLOQUEADA=1");
    EXPECT_EQ(r.codigo, 2);
    EXPECT_EQ(r.log.find("INICIO_ETAPA"), std::string::npos);
    EXPECT_NE(r.log.find("escolha recusada (a sessão do Windows deste usuário está bloqueada"), std::string::npos);
    EXPECT_EQ(verificarResultado(r, "recusada", ""), 0);
    EXPECT_NE(readFile(r.pasta / "Trevalo-resultado.json").find("\"motivo\": \"a sessão do Windows deste usuário está bloqueada"),
              std::string::npos);
}

// DISM's 3010: the run succeeded, and Windows must restart. An engine reads it from the exit code
// and from the result.
TEST(UnattendedOperator, ARunThatLeavesARestartToDoExitsWith3010) {
    TempDir dir;
    writeFile(dir.path() / "C" / "Reruzire" / "Atualiza" / "Instala.exe", "MZ");
    writeFile(dir.path() / "C" / "Reruzire" / "Atualiza" / "Atualizacao_8.1.02.exe", "MZ");
    const auto r = executar(dir, "estacao", "TREVALO_ACELERACAO=200 TREVALO_DISM_CODIGO=3010");
    EXPECT_EQ(r.codigo, 3010 & 0xFF);
    EXPECT_EQ(verificarResultado(r, "sucesso", "concluida,concluida", "--reinicio true", 3010), 0);
}

// One run per machine: a second copy while the machine is held ends at once with 1618, changes
// nothing and writes no result over the running one's; once the machine is free, a run goes on.
TEST(UnattendedOperator, ASecondCopyOnABusyMachineExitsWith1618AtOnce) {
    TempDir dir;
    platform::VirtualClock relogio;
    platform::sim::SimMachine mesmaMaquina(relogio, dir.path() / "C");
    {
        const auto trava = mesmaMaquina.shell().lockMachine();
        ASSERT_TRUE(trava);
        EXPECT_FALSE(mesmaMaquina.shell().lockMachine()) << "one holder at a time";
        const auto inicio = std::chrono::steady_clock::now();
        const auto r = executar(dir, "estacao");
        EXPECT_EQ(r.codigo, 1618 & 0xFF);
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
        EXPECT_NE(r.log.find("OCUPADA: outra execução do Trevalo está em andamento nesta máquina"), std::string::npos);
        EXPECT_EQ(r.log.find("INICIO_ETAPA"), std::string::npos);
        EXPECT_FALSE(fs::exists(r.pasta / "Trevalo-resultado.json"));
    }
    const auto r = executar(dir, "estacao");
    EXPECT_EQ(r.codigo, 3);  // it ran: nothing to install here
    EXPECT_NE(r.log.find("INICIO_ETAPA: Instalar Estação"), std::string::npos);
}

namespace {
// The run log's entries without their timestamps, continuation lines joined back.
std::vector<std::string> entradas(const std::string& log) {
    std::vector<std::string> e;
    std::istringstream in(log);
    const std::regex inicio(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})? )");
    for (std::string linha; std::getline(in, linha);) {
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        std::smatch m;
        if (std::regex_search(linha, m, inicio))
            e.push_back(linha.substr(m.length()));
        else if (!e.empty())
            e.back() += "\n" + linha;
    }
    return e;
}

// Qt's PDF draws "fi" and "fl" as the font's ligature glyphs, which pdftotext reads back as U+FB01
// and U+FB02; the text is the same.
std::string semLigaduras(std::string texto) {
    for (const auto& [lig, letras] : {std::pair<std::string, std::string>{"\uFB00", "ff"}, {"\uFB01", "fi"},
                                      {"\uFB02", "fl"}, {"\uFB03", "ffi"}, {"\uFB04", "ffl"}})
        for (std::size_t p; (p = texto.find(lig)) != std::string::npos;) texto.replace(p, lig.size(), letras);
    return texto;
}

std::string semEspacos(std::string t) {
    std::erase_if(t, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; });
    return t;
}

std::vector<fs::path> relatorios(const fs::path& pasta, const std::string& extensao) {
    std::vector<fs::path> r;
    for (const auto& f : fs::directory_iterator(pasta))
        if (f.path().filename().string().rfind("Trevalo-relatorio-", 0) == 0 && f.path().extension() == extensao)
            r.push_back(f.path());
    return r;
}
}  // namespace

// A server run whose second step fails because the download server is down: the log begins with
// the run's header (version, client code) and ends with the failed step; an HTML and a PDF report
// beside it name every step with its outcome and the failed step's own text.
TEST(UnattendedOperator, AServerRunWithTheDownloadServerDownLeavesItsLogAndReports) {
    TempDir dir;
    const fs::path ftpRaiz = dir.path() / "ftp", fonte = dir.path() / "fonte";
    writeFile(fonte / "SOLVENA.FDB", std::string(20'000, 'd'));
    fs::create_directories(ftpRaiz / "clientes/temporario/12345");
    ASSERT_EQ(std::system(("cd '" + fonte.string() + "' && zip -q '" +
                           (ftpRaiz / "clientes/temporario/12345/backup.zip").string() + "' SOLVENA.FDB")
                              .c_str()),
              0);
    FtpServer ftp(ftpRaiz, "conta", "Pa55-ftp-secreta", dir.path() / "ftp.json");
    const auto r = executar(dir, "servidor:12345",
                            "TREVALO_FTP_HOST=" + ftp.host() +
                                " TREVALO_FTP_USER=conta TREVALO_FTP_PASS=Pa55-ftp-secreta TREVALO_ACELERACAO=200");
    EXPECT_EQ(r.codigo, 3);
    const auto e = entradas(r.log);
    ASSERT_GE(e.size(), 4u) << r.log;

    // First entries: the run's header names the version and the client code.
    const auto cabecalho = std::find_if(e.begin(), e.end(), [](const std::string& x) {
        return x.rfind("INICIO_EXECUCAO: ", 0) == 0;
    });
    ASSERT_NE(cabecalho, e.end()) << r.log;
    // After start-up's, the theme's and the checks' entries only.
    EXPECT_LT(std::count_if(e.begin(), cabecalho,
                            [](const std::string& x) { return x.rfind("VERIFICACAO: ", 0) != 0; }),
              4)
        << r.log;
    EXPECT_EQ(cabecalho->rfind(std::string("INICIO_EXECUCAO: Trevalo v") + VERSAO_TREVALO + " | commit: " + commitDaCompilacao() + " | ", 0), 0u);
    EXPECT_NE(cabecalho->find(" | código do cliente: 12345 | "), std::string::npos) << *cabecalho;
    // The settings this rehearsal gives by TREVALO_* variables are named right after it (their
    // names, never a password), then the first step.
    ASSERT_LT(cabecalho + 2, e.end()) << r.log;
    EXPECT_EQ((cabecalho + 1)->rfind("AMBIENTE: AVISO | ", 0), 0u) << *(cabecalho + 1);
    EXPECT_NE((cabecalho + 1)->find("TREVALO_OPERADOR"), std::string::npos) << *(cabecalho + 1);
    EXPECT_EQ((cabecalho + 2)->rfind("INICIO_ETAPA: Baixar arquivo de Banco de Dados"), 0u);

    // Last entries: the failed step's end, the summary naming it, the report's place, and the
    // result an engine reads.
    const std::string falha = "FIM_ETAPA: 2/10 Baixar arquivos de Instalação e Atualização | falhou: Erro ao baixar os "
                              "arquivos de instalação e atualização: ";
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[e.size() - 4].rfind(falha, 0), 0u) << e[e.size() - 4];
    EXPECT_EQ(e[e.size() - 3].rfind("RESUMO_EXECUCAO: Execução finalizada com falha: Falha durante: Baixar arquivos "
                                    "de Instalação e Atualização",
                                    0),
              0u)
        << e[e.size() - 3];
    EXPECT_NE(e[e.size() - 3].find("\n  1. Baixar arquivo de Banco de Dados — concluída ("), std::string::npos);
    EXPECT_NE(e[e.size() - 3].find("\n  10. Configurar Agente de Execução do Assistente Virtual — não executada"),
              std::string::npos);
    EXPECT_EQ(e[e.size() - 2].rfind("RELATORIO: ", 0), 0u) << e[e.size() - 2];
    EXPECT_EQ(e.back().rfind("RESULTADO: falha | código de saída 3 | ", 0), 0u) << e.back();
    EXPECT_EQ(verificarResultado(r, "falha",
                                 "concluida,falhou,nao_executada,nao_executada,nao_executada,nao_executada,"
                                 "nao_executada,nao_executada,nao_executada,nao_executada"),
              0);
    EXPECT_NE(readFile(r.pasta / "Trevalo-resultado.json").find("\"codigo_cliente\": \"12345\""), std::string::npos);
    EXPECT_EQ(r.log.find("Pa55-"), std::string::npos);

    const auto html = relatorios(r.pasta, ".html"), pdf = relatorios(r.pasta, ".pdf");
    ASSERT_EQ(html.size(), 1u);
    ASSERT_EQ(pdf.size(), 1u);
    EXPECT_EQ(html[0].stem(), pdf[0].stem());
    EXPECT_TRUE(std::regex_match(html[0].filename().string(),
                                 std::regex(R"(Trevalo-relatorio-\d{4}-\d{2}-\d{2}-\d{6}-12345\.html)")));
    std::string textoPdf;
    {
        const std::string comando = "pdftotext -layout '" + pdf[0].string() + "' '" + (dir.path() / "r.txt").string() + "'";
        ASSERT_EQ(std::system(comando.c_str()), 0) << "pdftotext: poppler-utils, installed by scripts/setup";
        // The PDF's lines wrap where the page ends them: its text is compared without white space.
        textoPdf = semEspacos(semLigaduras(readFile(dir.path() / "r.txt")));
    }
    const std::string textoHtml = readFile(html[0]);
    for (const std::string* texto : {&textoHtml, static_cast<const std::string*>(&textoPdf)}) {
        for (const char* etapa : {"Baixar arquivo de Banco de Dados", "Baixar arquivos de Instalação e Atualização",
                                  "Instalar Servidor", "Atualizar Servidor", "Configurar Servidor de Banco de Dados",
                                  "Configurar Atualização Solvena", "Configurar Gerenciador de Atualizações",
                                  "Configurar Agendador de Backup", "Configurar Agente de Comunicação",
                                  "Configurar Agente de Execução do Assistente Virtual", "concluída", "falhou",
                                  "não executada", "Erro ao baixar os arquivos de instalação e atualização: ",
                                  "Descompactado em C:\\Reruzire\\Dados."})
            EXPECT_NE(texto->find(texto == &textoPdf ? semEspacos(etapa) : std::string(etapa)), std::string::npos)
                << etapa << (texto == &textoPdf ? " (PDF)" : " (HTML)");
        EXPECT_EQ(texto->find("Pa55-"), std::string::npos);
    }
}

// From a read-only folder the log and the report land in the user's local application data
// folder on drive C, and the log's first entry says so.
TEST(UnattendedOperator, ARunFromAReadOnlyFolderLeavesItsLogInTheFallbackFolder) {
    TempDir dir;
    const auto r = executar(dir, "estacao", {}, true);
    EXPECT_EQ(r.codigo, 3);
    EXPECT_FALSE(fs::exists(r.pasta / "Trevalo.LOG"));
    const fs::path alternativa = dir.path() / "C" / "Users" / "tecnico" / "AppData" / "Local" / "Trevalo";
    const std::string log = readFile(alternativa / "Trevalo.LOG");
    const auto e = entradas(log);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0], std::string("TREVALO: Trevalo v") + VERSAO_TREVALO + " | commit: " + commitDaCompilacao() + " | pasta do programa: " + r.pasta.string() +
                        " (não permite gravação) | log: " + (alternativa / "Trevalo.LOG").string());
    EXPECT_NE(log.find("INICIO_ETAPA: Instalar Estação"), std::string::npos);
    EXPECT_NE(log.find("RESUMO_EXECUCAO: Execução finalizada com falha: Falha durante: Instalar Estação"),
              std::string::npos);
    EXPECT_EQ(relatorios(alternativa, ".html").size(), 1u);
    EXPECT_EQ(relatorios(alternativa, ".pdf").size(), 1u);
    EXPECT_TRUE(fs::exists(alternativa / "Trevalo-execucao.png"));
}

namespace {

// The client 12345's database on a test FTP server, zipped as the vendor keeps it, under the name
// the database server's configuration looks for.
void bancoNoFtp(const TempDir& dir) {
    const fs::path ftpRaiz = dir.path() / "ftp", fonte = dir.path() / "fonte";
    writeFile(fonte / "contabil.db", std::string(20'000, 'd'));
    fs::create_directories(ftpRaiz / "clientes/temporario/12345");
    ASSERT_EQ(std::system(("cd '" + fonte.string() + "' && zip -q '" +
                           (ftpRaiz / "clientes/temporario/12345/backup.zip").string() + "' contabil.db")
                              .c_str()),
              0);
}

std::size_t indice(const std::vector<std::string>& e, const std::string& inicio) {
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i].rfind(inicio, 0) == 0) return i;
    return e.size();
}

}  // namespace

// Before the first step: a wrong FTP password and a download server that cannot be reached are
// each named by a check that fails, with the reason, and the password shows nowhere.
TEST(UnattendedOperator, ThePreflightNamesAWrongFtpPasswordAndAnUnreachableDownloadServerBeforeTheFirstStep) {
    TempDir dir;
    bancoNoFtp(dir);
    FtpServer ftp(dir.path() / "ftp", "conta", "senha-certa", dir.path() / "ftp.json");
    const auto r = executar(dir, "servidor:12345",
                            "TREVALO_FTP_HOST=" + ftp.host() + " TREVALO_FTP_USER=conta TREVALO_FTP_PASS=Errada-Xy9q");
    EXPECT_EQ(r.codigo, 3);
    const auto e = entradas(r.log);
    const std::size_t primeiraEtapa = indice(e, "INICIO_ETAPA: ");
    ASSERT_LT(primeiraEtapa, e.size()) << r.log;
    const std::size_t contaFtp =
        indice(e, "VERIFICACAO: FALHA | etapa 1 – Baixar arquivo de Banco de Dados | Servidor FTP: o servidor FTP "
                  "recusou o usuário ou a senha (530). Verifique FTP_DEFAULT_USER e FTP_DEFAULT_PASS no Trevalo.ini.");
    const std::size_t downloads =
        indice(e, "VERIFICACAO: FALHA | etapa 2 – Baixar arquivos de Instalação e Atualização | Servidor de downloads: "
                  "não foi possível ler as listagens de 127.0.0.1:9: ");
    EXPECT_LT(contaFtp, primeiraEtapa) << r.log;
    EXPECT_LT(downloads, primeiraEtapa) << r.log;
    // Every check is one entry with its outcome; the machine's come first.
    const std::regex verificacao(R"(^VERIFICACAO: (OK|AVISO|FALHA) \| (máquina|etapa \d+ – [^|]+) \| [^:]+: .+)");
    std::size_t verificacoes = 0;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (e[i].rfind("VERIFICACAO: ", 0) == 0) {
            ++verificacoes;
            EXPECT_TRUE(std::regex_match(e[i], verificacao)) << e[i];
            EXPECT_LT(i, primeiraEtapa) << e[i];
        }
    EXPECT_GE(verificacoes, 6u);
    EXPECT_EQ(r.log.find("Errada-Xy9q"), std::string::npos);
    EXPECT_TRUE(fs::exists(r.pasta / "Trevalo-confirmacao.png"));
}

// A server run stops at its second step (the download server is down); once the server is back,
// "retomar" takes it up: the database is not fetched again, and the run finishes.
TEST(UnattendedOperator, AServerRunResumedWithRetomarOnceTheDownloadServerIsBackFinishes) {
    TempDir dir;
    bancoNoFtp(dir);
    FtpServer ftp(dir.path() / "ftp", "conta", "Pa55-ftp-secreta", dir.path() / "ftp.json");
    const std::string contaFtp =
        "TREVALO_FTP_HOST=" + ftp.host() + " TREVALO_FTP_USER=conta TREVALO_FTP_PASS=Pa55-ftp-secreta";
    const auto primeira = executar(dir, "servidor:12345", contaFtp + " TREVALO_ACELERACAO=200");
    ASSERT_EQ(primeira.codigo, 3) << primeira.saida << primeira.log;

    const fs::path www = dir.path() / "www";
    const auto pagina = [&](const std::string& caminho, const std::string& conteudo) { writeFile(www / caminho, conteudo); };
    const auto listagem = [](const std::vector<std::string>& alvos) {
        std::string html = "<html><body><pre>\n";
        for (const auto& a : alvos) html += "<a href=\"" + a + "\">" + a + "</a>\n";
        return html + "</pre></body></html>\n";
    };
    pagina("instalacao/contabil/index.html", listagem({"../", "8.1/"}));
    pagina("instalacao/contabil/8.1/Instala.exe", "MZ");
    pagina("atualizacao/contabil/8.1/atualizacoes/index.html", listagem({"Atualiza_02.exe"}));
    pagina("atualizacao/contabil/8.1/atualizacoes/Atualiza_02.exe", "MZ");
    const TestCa ca = gerarCaDeTeste(dir.path());
    HttpsServer https(www, ca);

    const auto segunda = executar(dir, "retomar",
                                  contaFtp + " TREVALO_ACELERACAO=200 TREVALO_DOWNLOAD_HOST=" + https.host() + " TREVALO_CA_FILE=" + ca.ca.string());
    EXPECT_EQ(segunda.codigo, 0) << segunda.saida << segunda.log;
    const auto e = entradas(segunda.log);
    const std::size_t retomada = indice(e, "RETOMADA: execução anterior retomada a partir da etapa 2");
    ASSERT_LT(retomada, e.size()) << segunda.log;
    const std::vector<std::string> depois(e.begin() + static_cast<std::ptrdiff_t>(retomada), e.end());
    EXPECT_EQ(indice(depois, "INICIO_ETAPA: Baixar arquivo de Banco de Dados"), depois.size());
    EXPECT_LT(indice(depois, "ETAPA_RETOMADA: Etapa 1/10 já concluída na execução anterior"), depois.size());
    EXPECT_LT(indice(depois, "INICIO_ETAPA: Configurar Agente de Execução do Assistente Virtual"), depois.size());
    std::size_t retr = 0;
    for (const auto& c : ftp.comandos()) retr += c.rfind("RETR ", 0) == 0;
    EXPECT_EQ(retr, 1u);
    // Nothing is left to take up.
    const auto terceira = executar(dir, "retomar", contaFtp);
    EXPECT_EQ(terceira.codigo, 2) << terceira.saida << terceira.log;
}

}  // namespace trevalo::test
