// The vendor download against a real HTTPS server on loopback with a CA made for the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include <filesystem>
#include <map>

#include "acquire/AcquireFixtures.h"
#include "acquire/HttpsClient.h"
#include "acquire/VendorDownload.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "base/TimeLimits.h"
#include "run/RunLog.h"
#include "run/Settings.h"
#include "support/VariavelDeAmbiente.h"

// Every parse of a listing passes through here (the link option --wrap of this test executable),
// so that a test sees whether a page reached gumbo's parser at all.
namespace {
std::atomic<int> analisesDoGumbo{0};
}  // namespace
extern "C" {
void* __real_gumbo_parse_with_options(const void* opcoes, const char* html, std::size_t tamanho);
void* __wrap_gumbo_parse_with_options(const void* opcoes, const char* html, std::size_t tamanho) {
    ++analisesDoGumbo;
    return __real_gumbo_parse_with_options(opcoes, html, tamanho);
}
}

namespace trevalo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class VendorDownloadTest : public HttpsTest {
protected:
    // A refusal that outlasts the bound: the download fails after it (60 s of virtual time),
    // leaves no installer, and one log entry holds every piece of `trechos`.
    void falhaDepoisDoLimite(const std::vector<std::string>& trechos) {
        const double inicio = clock().now();
        EXPECT_FALSE(baixaArquivos());
        EXPECT_GE(clock().now() - inicio, 60.0);
        EXPECT_LE(clock().now() - inicio, 62.5);
        EXPECT_FALSE(fs::exists(atualiza("Instala.exe")));
        const auto l = logs();
        EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const std::string& m) {
            return std::all_of(trechos.begin(), trechos.end(),
                               [&](const std::string& t) { return m.find(t) != std::string::npos; });
        })) << ::testing::PrintToString(l);
    }
};

const char* const FALHA = "Erro ao baixar os arquivos de instalação e atualização: ";

TEST_F(VendorDownloadTest, DownloadsNewestInstallerAndUpdateOfTheSameRelease) {
    const std::string instalador = bytes(200'000, 'i');
    const std::string atualizacao = bytes(70'000, 'a');
    publicarVersao(instalador, atualizacao);
    // A cookie set by the first listing must come back on the later requests.
    regras(R"({"/instalacao/contabil/": {"set_cookie": "sessao=abc123; Path=/"}})");

    EXPECT_TRUE(baixaArquivos());

    EXPECT_EQ(readFile(atualiza("Instala.exe")), instalador);
    EXPECT_EQ(readFile(atualiza("Atualiza_02.exe")), atualizacao);
    EXPECT_FALSE(fs::exists(atualiza("Atualiza_03.EXE")));
    EXPECT_THAT(logs(), ElementsAre("Baixando o arquivo de instalação.",
                                    "O arquivo de instalação foi baixado com sucesso!",
                                    "Baixando o arquivo de atualização.",
                                    "O arquivo de atualização foi baixado com sucesso!"));
    EXPECT_EQ(statuses().front(), "Executando: Baixar arquivos de instalação e atualização");
    // 200 000 bytes in 65 536-byte chunks: 32%, 65%, 98%, 100%; then 70 000 bytes: 93%, 100%.
    EXPECT_THAT(progressos(), ElementsAre("19/100", "34/100", "49/100", "50/100", "91/100", "95/100"));
    EXPECT_THAT(statuses(), Contains("Download Instala.exe: 98%"));
    EXPECT_THAT(statuses(), Contains("Download atualização: 100%"));

    EXPECT_THAT(caminhosPedidos(),
                ElementsAre("/instalacao/contabil/", "/instalacao/contabil/8.1/Instala.exe",
                            "/atualizacao/contabil/8.1/atualizacoes/", "/atualizacao/contabil/8.1/atualizacoes/Atualiza_02.exe"));
    const auto pedidos = servidor_->pedidos();
    for (std::size_t i = 1; i < pedidos.size(); ++i) EXPECT_THAT(pedidos[i], HasSubstr("sessao=abc123"));
    // One connection for the whole operation.
    const auto porta = [](const std::string& p) { return p.substr(p.find("porta_cliente")); };
    for (const auto& p : pedidos) EXPECT_EQ(porta(p), porta(pedidos[0]));
}

struct CasoDeEscolha {
    const char* nome;
    std::vector<std::string> versoes;      // targets of the installer listing
    std::vector<std::string> atualizacoes; // targets of the update listing of the chosen release
    std::string versaoEsperada;            // "" when no release folder may be taken
    std::string atualizacaoEsperada;       // "" when no update may be taken
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeEscolha& c, std::ostream* os) { *os << c.nome; }

class EscolhaTest : public VendorDownloadTest, public ::testing::WithParamInterface<CasoDeEscolha> {};

TEST_P(EscolhaTest, TakesTheGreatestPlainNameByCodePoints) {
    const auto& caso = GetParam();
#ifdef _WIN32
    if (caso.versaoEsperada.find('?') != std::string::npos)
        GTEST_SKIP() << "the server's folder '" << caso.versaoEsperada << "' cannot be made through Windows; proven on Linux";
#endif
    pagina("instalacao/contabil/index.html", listagem(caso.versoes));
    if (!caso.versaoEsperada.empty()) {
        pagina("instalacao/contabil/" + caso.versaoEsperada + "Instala.exe", "instalador");
        pagina("atualizacao/contabil/" + caso.versaoEsperada + "atualizacoes/index.html", listagem(caso.atualizacoes));
        if (!caso.atualizacaoEsperada.empty())
            pagina("atualizacao/contabil/" + caso.versaoEsperada + "atualizacoes/" + caso.atualizacaoEsperada, "upd");
    }

    const bool ok = baixaArquivos();

    if (caso.versaoEsperada.empty()) {
        EXPECT_FALSE(ok);
        ASSERT_EQ(logs().size(), 1u);
        EXPECT_EQ(logs()[0], std::string(FALHA) + "Nenhuma pasta de versão foi encontrada na listagem de instalação.");
        EXPECT_THAT(caminhosPedidos(), ElementsAre("/instalacao/contabil/"));
        return;
    }
    EXPECT_TRUE(ok);
    const auto pedidos = caminhosPedidos();
    ASSERT_GE(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[1], "/instalacao/contabil/" + caso.versaoEsperada + "Instala.exe");
    EXPECT_EQ(pedidos[2], "/atualizacao/contabil/" + caso.versaoEsperada + "atualizacoes/");
    if (caso.atualizacaoEsperada.empty()) {
        EXPECT_EQ(pedidos.size(), 3u);
        EXPECT_EQ(logs().back(), "Não foi encontrado nenhum arquivo de atualização para essa versão.");
    } else {
        ASSERT_EQ(pedidos.size(), 4u);
        EXPECT_EQ(pedidos[3], "/atualizacao/contabil/" + caso.versaoEsperada + "atualizacoes/" + caso.atualizacaoEsperada);
        EXPECT_EQ(readFile(atualiza(caso.atualizacaoEsperada)), "upd");
    }
    // Nothing is written outside the folder, whatever the listing said.
    std::vector<std::string> noDrive;
    for (const auto& e : fs::recursive_directory_iterator(driveC_)) noDrive.push_back(e.path().filename().string());
    for (const auto& n : noDrive) EXPECT_THAT(n, Not(HasSubstr("evil")));
}

INSTANTIATE_TEST_SUITE_P(
    Listagens, EscolhaTest,
    ::testing::Values(
        CasoDeEscolha{"plainTextOrderNotVersionOrder", {"9.0/", "10.0/"}, {"a.exe"}, "9.0/", "a.exe"},
        CasoDeEscolha{"upperCaseExeDoesNotCount",
                      {"../", "8.1/"},
                      {"Atualiza_01.exe", "Atualiza_02.exe", "Atualiza_03.EXE"},
                      "8.1/",
                      "Atualiza_02.exe"},
        CasoDeEscolha{"characterReferencesDecoded", {"8.1/"}, {"Atualiza&#95;09.exe", "Atualiza_08.exe"}, "8.1/",
                      "Atualiza_09.exe"},
        CasoDeEscolha{"codePointOrderBeyondAscii", {"8.1/"}, {"Atualizaç.exe", "Atualizaz.exe"}, "8.1/",
                      "Atualizaç.exe"},
        CasoDeEscolha{"onlyParentFolder", {"../", "Leiame.txt"}, {}, "", ""},
        CasoDeEscolha{"releaseFoldersThatAreNotOnePlainSegment",
                      {"../", "./", "9.9/../", "https://evil.example/", "C:/", "..\\9.9/", "8.1/"},
                      {"x.exe"},
                      "8.1/",
                      "x.exe"},
        CasoDeEscolha{"updateTargetsThatAreNotPlainNames",
                      {"8.1/"},
                      {"../evil.exe", "sub/zz_evil.exe", "C:zz_evil.exe", "..\\zz_evil.exe", "/zz_evil.exe",
                       "Atualiza_02.exe"},
                      "8.1/",
                      "Atualiza_02.exe"},
        CasoDeEscolha{"noUpdateInTheListing", {"8.1/"}, {"Leiame.txt", "../"}, "8.1/", ""},
        // Names with characters that a URL's path cannot hold as they are: escaped in the request,
        // kept as the local name.
        CasoDeEscolha{"namesWithBlanks",
                      {"8.1/", "9.1 beta/"},
                      {"Atualizacao 04.exe", "Atualizacao 05.exe"},
                      "9.1 beta/",
                      "Atualizacao 05.exe"},
        CasoDeEscolha{"namesWithUrlDelimiters",
                      {"9.2#rc?1/"},
                      {"Atualizacao #6.exe"},
                      "9.2#rc?1/",
                      "Atualizacao #6.exe"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(VendorDownloadTest, ListingLargerThanEightMegabytesIsRefusedNotHeld) {
    pagina("instalacao/contabil/index.html", listagem({"8.1/"}) + std::string((8u << 20) + 1, ' '));
    pagina("instalacao/contabil/8.1/Instala.exe", "instalador");

    EXPECT_FALSE(baixaArquivos());

    EXPECT_THAT(logs(), ElementsAre(std::string(FALHA) + "A listagem do servidor passa de 8 MiB."));
    EXPECT_THAT(caminhosPedidos(), ElementsAre("/instalacao/contabil/"));
}

// The listing's bound at its edge: a page of exactly 8 MiB is read, one byte more is refused.
TEST_F(VendorDownloadTest, ListingBoundAtItsEdge) {
    for (const bool recusada : {false, true}) {
        std::string conteudo = listagem({"8.1/"});
        conteudo += std::string((8u << 20) - conteudo.size() + (recusada ? 1 : 0), ' ');
        ASSERT_EQ(conteudo.size(), (8u << 20) + (recusada ? 1 : 0));
        pagina("instalacao/contabil/index.html", conteudo);
        pagina("instalacao/contabil/8.1/Instala.exe", "instalador");
        fs::remove(atualiza("Instala.exe"));
        events.clear();
        const auto antes = caminhosPedidos().size();

        EXPECT_EQ(baixaArquivos(), !recusada) << conteudo.size();

        const auto todos = caminhosPedidos();
        const std::vector<std::string> pedidos(todos.begin() + static_cast<std::ptrdiff_t>(antes), todos.end());
        if (recusada) {
            EXPECT_THAT(logs(), ElementsAre(std::string(FALHA) + "A listagem do servidor passa de 8 MiB."));
            EXPECT_THAT(pedidos, ElementsAre("/instalacao/contabil/"));
        } else {
            EXPECT_THAT(pedidos, Contains("/instalacao/contabil/8.1/Instala.exe"));
            EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador");
        }
    }
}

TEST_F(VendorDownloadTest, InstallerRefusedStillLooksForTheUpdate) {
    publicarVersao("x", "upd");
    fs::remove(raiz_ / "instalacao/contabil/8.1/Instala.exe");

    EXPECT_TRUE(baixaArquivos());

    EXPECT_FALSE(fs::exists(atualiza("Instala.exe")));
    EXPECT_THAT(logs(), ElementsAre("Não foi possível baixar o arquivo de instalação.",
                                    "Baixando o arquivo de atualização.",
                                    "O arquivo de atualização foi baixado com sucesso!"));
}

TEST_F(VendorDownloadTest, UpdateRefusedOrMissingReleaseFolderStillSucceeds) {
    publicarVersao("inst", "upd");
    regras(R"({"/atualizacao/contabil/8.1/atualizacoes/Atualiza_02.exe": {"status": 500}})");
    EXPECT_TRUE(baixaArquivos());
    EXPECT_EQ(logs().back(), "Não foi possível baixar o arquivo de atualização.");
    EXPECT_FALSE(fs::exists(atualiza("Atualiza_02.exe")));

    // A release without "atualizacoes/": the error page has no update in it.
    events.clear();
    fs::remove_all(raiz_ / "atualizacao");
    EXPECT_TRUE(baixaArquivos());
    EXPECT_EQ(logs().back(), "Não foi encontrado nenhum arquivo de atualização para essa versão.");
}

TEST_F(VendorDownloadTest, AnchorWithoutHrefFailsTheOperation) {
    pagina("instalacao/contabil/index.html", "<html><body><a href=\"8.1/\">8.1</a><a name=\"x\">x</a></body></html>");
    EXPECT_FALSE(baixaArquivos());
    EXPECT_THAT(logs(), ElementsAre(std::string(FALHA) + "Um link da listagem não tem o atributo 'href'."));
}

TEST_F(VendorDownloadTest, NoContentLengthWritesTheWholeFileWithoutProgress) {
#ifdef _WIN32
    // Seen under Wine 8: the server's close_notify never reaches curl through Wine's Schannel, so
    // the transfer only ends when the server drops the connection, which curl rightly takes for a
    // cut body. Windows' own Schannel reports it (SEC_I_CONTEXT_EXPIRED).
    if (underWine()) GTEST_SKIP() << "Wine's Schannel does not report the server's close_notify: proven on Linux and a real Windows only";
#endif
    const std::string instalador = bytes(150'000, 'z');
    publicarVersao(instalador, "upd");
    regras(R"({"/instalacao/contabil/8.1/Instala.exe": {"omit_length": true}})");

    EXPECT_TRUE(baixaArquivos()) << ::testing::PrintToString(logs());

    EXPECT_TRUE(readFile(atualiza("Instala.exe")) == instalador);
    EXPECT_THAT(progressos(), ElementsAre("95/100"));  // the update's only chunk
}

TEST_F(VendorDownloadTest, ContentLengthThatIsNoNumberFailsBeforeTheFileIsCreated) {
    publicarVersao("instalador", "upd");
    regras(R"({"/instalacao/contabil/8.1/Instala.exe": {"content_length": "abc"}})");

    EXPECT_FALSE(baixaArquivos());

    EXPECT_FALSE(fs::exists(atualiza("Instala.exe")));
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_THAT(logs()[0], HasSubstr(FALHA));
}

struct CasoDeFalha {
    const char* nome;
    std::string regras;       // _regras.json
    std::string esperado;     // a part of the logged failure text
    std::string frase;        // the Portuguese sentence before curl's own text
    double parada = 5 * 60;   // the stalled-transfer bound (limiteTransferenciaParada), seconds
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeFalha& c, std::ostream* os) { *os << c.nome; }

class FalhaDeRedeTest : public VendorDownloadTest, public ::testing::WithParamInterface<CasoDeFalha> {};

TEST_P(FalhaDeRedeTest, EndsTheOperationWithTheGenericMessage) {
    publicarVersao(bytes(300'000, 'p'), "upd");
    regras(GetParam().regras);
    definirLimiteTransferenciaParada(GetParam().parada);

    EXPECT_FALSE(baixaArquivos());

    ASSERT_FALSE(logs().empty());
    EXPECT_THAT(logs().back(), HasSubstr(FALHA));
    // What failed is said in Portuguese; curl's English text follows it unchanged.
    EXPECT_THAT(logs().back(), HasSubstr(std::string(FALHA) + GetParam().frase + ": "));
#ifdef _WIN32
    // curl with Schannel words a connection closed early in its own way.
    if (GetParam().esperado == "bytes remaining") {
        EXPECT_THAT(logs().back(), HasSubstr("Failure when receiving data from the peer"));
        return;
    }
#endif
    EXPECT_THAT(logs().back(), HasSubstr(GetParam().esperado));
}

INSTANTIATE_TEST_SUITE_P(
    Transferencias, FalhaDeRedeTest,
    ::testing::Values(
        CasoDeFalha{"serverClosesMidTransfer", R"({"/instalacao/contabil/8.1/Instala.exe": {"close_after": 100000}})",
                    "bytes remaining", "A conexão com o servidor caiu durante a transferência"},
        // curl names the bound it was given: the transfer's, not one of its own. The server stays
        // silent far longer, then hangs up, which a client without the bound would report instead.
        CasoDeFalha{"stalledTransfer",
                    R"({"/instalacao/contabil/8.1/Instala.exe": {"stall_after": 100000, "stall_seconds": 60}})",
                    "Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds",
                    "O servidor não respondeu dentro do tempo limite", 1},
        CasoDeFalha{"redirectToPlainHttp",
                    R"({"/instalacao/contabil/": {"redirect": "http://127.0.0.1:9/instalacao/contabil/"}})",
                    "Protocol \"http\"", "Falha na comunicação HTTPS"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(VendorDownloadTest, AnInterruptedDownloadNeverTakesTheProgramsName) {
    // A complete installer from an earlier run stays as it was; what the interrupted transfer
    // received stays under the partial name, which no installer or update search can take.
    writeFile(atualiza("Instala.exe"), "instalador anterior");
    publicarVersao(bytes(300'000, 'p'), "upd");
    regras(R"({"/instalacao/contabil/8.1/Instala.exe": {"close_after": 100000}})");
    EXPECT_FALSE(baixaArquivos());
    EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador anterior");
    EXPECT_EQ(fs::file_size(atualiza("parcial.instalador")), 100000u);  // every byte received before the failure

    // The next complete download takes the name, and leaves nothing partial behind.
    regras("{}");
    EXPECT_TRUE(baixaArquivos());
    EXPECT_EQ(readFile(atualiza("Instala.exe")), bytes(300'000, 'p'));
    EXPECT_FALSE(fs::exists(atualiza("parcial.instalador")));
}

// A disk that fills up, or an antivirus that takes the file away, while the installer is written:
// the step fails naming the file and the cause, and no half-written installer takes the name.
TEST_F(VendorDownloadTest, AWriteThatFailsPartWayFailsTheStepNamingTheFileAndTheCause) {
    publicarVersao(bytes(300'000, 'p'), "upd");
    const std::pair<int, const char*> casos[] = {
        {ENOSPC, "não há espaço suficiente no disco"},
        {ENOENT, "o arquivo deixou de existir enquanto era gravado (um antivírus pode tê-lo removido"},
    };
    for (const auto& [erro, causa] : casos) {
        events.clear();
        sim().files().failWrites("C:\\Reruzire\\Atualiza\\parcial.instalador", 100'000, erro);
        EXPECT_FALSE(baixaArquivos()) << causa;
        EXPECT_FALSE(fs::exists(atualiza("Instala.exe"))) << causa;
        EXPECT_THAT(logs(), Contains(HasSubstr("Erro ao baixar os arquivos de instalação e atualização: Não foi possível "
                                               "gravar o arquivo 'C:\\Reruzire\\Atualiza/parcial.instalador': " +
                                               std::string(causa))));
    }
}

// An antivirus opens every new file: the finished download's rename waits while it holds the
// file, and fails after the bound with the file and the likely cause named.
TEST_F(VendorDownloadTest, AFreshFileHeldByTheAntivirusIsRenamedOnceItLetsGo) {
    publicarVersao("instalador", "atualizacao");
    sim().files().createDirectories("C:\\Reruzire\\Atualiza");
    sim().files().holdFile("C:\\Reruzire\\Atualiza\\parcial.instalador", 25);
    const double antes = clock().now();
    EXPECT_TRUE(baixaArquivos());
    EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador");
    EXPECT_EQ(readFile(atualiza("Atualiza_02.exe")), "atualizacao");
    EXPECT_GE(clock().now() - antes, 25.0);
    EXPECT_LE(clock().now() - antes, 25.0 + 2.5) << "tried again at most 2 s after it was let go";

    events.clear();
    fs::remove(atualiza("Instala.exe"));
    sim().files().holdFile("C:\\Reruzire\\Atualiza\\parcial.instalador", 3600);
    falhaDepoisDoLimite({"Não foi possível gravar o arquivo 'C:\\Reruzire\\Atualiza/Instala.exe'",
                         "O arquivo 'C:\\Reruzire\\Atualiza/parcial.instalador' continuou em uso por outro programa "
                         "durante 60 segundos: provavelmente o antivírus"});
}

// A scanner that holds a file just written often answers access denied, not a sharing
// violation, and so does an Instala.exe that is open when it is replaced: each is tried again the
// same bounded way, the open of the partial file, its rename and the replace of the installer
// alike. A folder this user may not write in is refused for good, and fails after the bound with
// its cause.
TEST_F(VendorDownloadTest, AccessDeniedIsTriedAgainWithinTheBoundAndARealDenialSaysWhy) {
    publicarVersao("instalador", "atualizacao");
    sim().files().createDirectories("C:\\Reruzire\\Atualiza");
    struct Caso {
        const char* retido;  // held with access denied for 20 s
        bool deOutraExecucao;  // the partial file is there already, left by an earlier run
    };
    const std::vector<Caso> casos = {
        {"C:\\Reruzire\\Atualiza\\parcial.instalador", false},  // its rename, once written
        {"C:\\Reruzire\\Atualiza\\parcial.instalador", true},   // its open, to write it again
        {"C:\\Reruzire\\Atualiza\\Instala.exe", false},         // the replace of the open installer
    };
    for (const Caso& c : casos) {
        events.clear();
        writeFile(atualiza("Instala.exe"), "antigo");
        if (c.deOutraExecucao) writeFile(atualiza("parcial.instalador"), "metade");
        sim().files().holdFile(c.retido, 20, 5);
        const double antes = clock().now();
        EXPECT_TRUE(baixaArquivos()) << c.retido << ": " << ::testing::PrintToString(logs());
        EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador") << c.retido;
        EXPECT_GE(clock().now() - antes, 20.0) << c.retido;
        EXPECT_LE(clock().now() - antes, 20.0 + 2.5) << c.retido << ": tried again at most 2 s after it was let go";
    }

    events.clear();
    fs::remove(atualiza("Instala.exe"));
    sim().files().denyAccess("C:\\Reruzire\\Atualiza");
    falhaDepoisDoLimite({"Não foi possível criar o arquivo 'C:\\Reruzire\\Atualiza/parcial.instalador': CreateFileW "
                         "falhou com o código 5: Acesso negado. O Windows negou o acesso ao arquivo "
                         "'C:\\Reruzire\\Atualiza/parcial.instalador' durante 60 segundos: este usuário pode não "
                         "ter permissão nessa pasta"});
}

TEST_F(VendorDownloadTest, RedirectToHttpsIsFollowed) {
    publicarVersao("inst", "upd");
    pagina("espelho/index.html", listagem({"8.1/"}));
    regras(R"({"/instalacao/contabil/": {"redirect": "https://)" + servidor_->host() + R"(/espelho/"}})");
    EXPECT_TRUE(baixaArquivos());
    // Targets are joined to the listing URL as asked, not to where it was redirected.
    EXPECT_EQ(readFile(atualiza("Instala.exe")), "inst");
}

// HTTPS goes through the proxy that Windows is set to, with the certificate still checked end to
// end; a proxy that refuses, or does not answer, is named in the failure with what to check.
TEST_F(VendorDownloadTest, TheMachinesProxyCarriesTheDownloadAndIsNamedWhenItRefuses) {
    publicarVersao("instalador", "atualizacao");
    {
        ConnectProxy proxy;
        sim().network().setProxy(proxy.host());
        EXPECT_TRUE(baixaArquivos());
        EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador");
        const auto alvos = proxy.alvos();
        ASSERT_FALSE(alvos.empty());
        for (const auto& a : alvos) EXPECT_EQ(a, servidor_->host());
    }
    struct Caso {
        int recusar;
        std::vector<std::string> trechos;
    };
    // A 407 that names no scheme is still the proxy asking who the user is.
    const std::vector<Caso> casos = {
        {403, {"recusou a conexão (resposta 403)", "Verifique o proxy nas configurações de Internet do Windows"}},
        {407, {"recusou o usuário do Windows", "(resposta 407): ",
               "Verifique se a sessão do Windows foi aberta com a conta do domínio"}},
    };
    for (const Caso& c : casos) {
        events.clear();
        ConnectProxy proxy(c.recusar);
        sim().network().setProxy(proxy.host());
        EXPECT_FALSE(baixaArquivos());
        ASSERT_EQ(logs().size(), 1u);
        EXPECT_THAT(logs()[0], HasSubstr("O proxy " + proxy.host() + ", configurado no Windows, " + c.trechos[0]));
        for (const auto& t : c.trechos) EXPECT_THAT(logs()[0], HasSubstr(t));
    }
    // A proxy that is not there: its port was let go.
    std::string semNinguem;
    {
        ConnectProxy proxy;
        semNinguem = proxy.host();
    }
    events.clear();
    sim().network().setProxy(semNinguem);
    EXPECT_FALSE(baixaArquivos());
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_THAT(logs()[0], HasSubstr("O proxy " + semNinguem + ", configurado no Windows, não aceitou a conexão"));
}

// What Windows' settings say decides, the environment only when they say nothing: a PAC script's
// DIRECT (or a host on the bypass list) goes direct past an https_proxy variable left on the
// machine, a named proxy takes the place of the variable's, and with nothing set the variable
// is honoured (else the direct case proves nothing). A note on how the route was found (the
// automatic configuration that did not answer in time) reaches the log.
TEST_F(VendorDownloadTest, WindowsRouteDecidesOverTheProxyVariable) {
    publicarVersao("instalador", "atualizacao");
    ConnectProxy variavel;
    ConnectProxy doWindows;
    const VariavelDeAmbiente minusculas("https_proxy", "http://" + variavel.host());
    const VariavelDeAmbiente maiusculas("HTTPS_PROXY", "http://" + variavel.host());
    const VariavelDeAmbiente semExcecoes("no_proxy", "");
    const VariavelDeAmbiente semExcecoesM("NO_PROXY", "");
    using Tipo = platform::ProxyRoute::Kind;
    struct Caso {
        const char* nome;
        platform::ProxyRoute rota;
        bool pelaVariavel, peloWindows;
    };
    const std::string nota = "A detecção automática de proxy do Windows (WPAD) não respondeu em 20 s: teste.";
    for (const Caso& c : {Caso{"direto", {Tipo::Direct, {}, {}}, false, false},
                          Caso{"proxy do Windows", {Tipo::Proxy, doWindows.host(), {}}, false, true},
                          Caso{"nada configurado", {Tipo::NotSet, {}, {}}, true, false},
                          Caso{"nada configurado, com nota", {Tipo::NotSet, {}, nota}, true, false}}) {
        SCOPED_TRACE(c.nome);
        events.clear();
        const auto antesVariavel = variavel.alvos().size(), antesWindows = doWindows.alvos().size();
        sim().network().setProxyRoute(c.rota);
        EXPECT_TRUE(baixaArquivos());
        EXPECT_EQ(variavel.alvos().size() > antesVariavel, c.pelaVariavel);
        EXPECT_EQ(doWindows.alvos().size() > antesWindows, c.peloWindows);
        const auto l = logs();
        EXPECT_EQ(std::count(l.begin(), l.end(), nota) > 0, !c.rota.note.empty());
    }
}

// An office proxy that asks who the user is gets the user's own logon (NTLM's handshake on one
// connection: a CONNECT without credentials, a type-1 message, a type-3 message); one that then
// refuses the user, or asks for a password, is named with what to check. No password goes out.
// Wine's SSPI has no NTLM (it needs Samba's winbind): there the handshake cannot happen, which
// MachineProxyTest shows with the machine's own proxy; the refusals still read the same.
TEST_F(VendorDownloadTest, AProxyThatAsksWhoTheUserIsGetsTheWindowsLogon) {
    publicarVersao("instalador", "atualizacao");
    auto fatos = sim().facts();
    fatos.userName = "ana.souza";
    sim().setFacts(fatos);
#ifdef _WIN32
    if (!underWine())
#endif
    {
        ConnectProxy proxy(OpcoesDoProxy{0, "NTLM", false, {}, false});
        sim().network().setProxy(proxy.host());
        ASSERT_TRUE(baixaArquivos()) << ::testing::PrintToString(logs());
        EXPECT_EQ(readFile(atualiza("Instala.exe")), "instalador");
        const auto eventos = proxy.eventos();
        ASSERT_GE(eventos.size(), 3u);
        const std::string conexao = eventos[0].substr(0, eventos[0].find(' '));
        const std::string connect = conexao + " CONNECT " + servidor_->host() + " ";
        EXPECT_EQ(eventos[0], connect + "-");
        EXPECT_EQ(eventos[1], connect + "NTLM 1");
        EXPECT_THAT(eventos[2], ::testing::StartsWith(connect + "NTLM 3 usuario="));
        EXPECT_THAT(proxy.alvos(), ElementsAre(servidor_->host())) << "um túnel para a operação inteira";
    }
    struct Caso {
        const char* nome;
        OpcoesDoProxy opcoes;
        std::vector<std::string> trechos;
    };
    const std::vector<Caso> casos = {
        {"usuário recusado",
         {0, "NTLM", true, {}, false},
         {"recusou o usuário do Windows (ana.souza) (resposta 407, autenticação NTLM)",
          "Verifique se a sessão do Windows foi aberta com a conta do domínio (não uma conta local desta máquina) e "
          "se essa conta tem acesso à internet no proxy, ou peça ao responsável pela rede que libere o acesso HTTPS "
          "ao servidor de downloads."}},
        {"Negotiate e NTLM, usuário recusado",
         {0, "Negotiate,NTLM", true, {}, false},
         {"recusou o usuário do Windows (ana.souza) (resposta 407, autenticação Negotiate, NTLM)"}},
        {"senha pedida",
         {0, "Basic", false, {}, false},
         {"pede usuário e senha (resposta 407, autenticação Basic)",
          "O Trevalo se identifica ao proxy apenas com o usuário do Windows (Negotiate ou NTLM): peça ao responsável "
          "pela rede que o proxy aceite a autenticação integrada do Windows ou que libere o acesso HTTPS ao servidor "
          "de downloads."}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        events.clear();
        ConnectProxy proxy(c.opcoes);
        sim().network().setProxy(proxy.host());
        EXPECT_FALSE(baixaArquivos());
        ASSERT_EQ(logs().size(), 1u);
        EXPECT_THAT(logs()[0], HasSubstr(std::string(FALHA) + "O proxy " + proxy.host() + ", configurado no Windows, "));
        for (const auto& t : c.trechos) EXPECT_THAT(logs()[0], HasSubstr(t));
        EXPECT_TRUE(proxy.alvos().empty());
        for (const auto& e : proxy.eventos()) EXPECT_THAT(e, Not(HasSubstr("Basic")));
    }
}

TEST_F(VendorDownloadTest, CertificateOfAnUntrustedCaIsRefused) {
#ifdef _WIN32
    if (underWine()) GTEST_SKIP() << "Wine's Schannel accepts any certificate: proven on Linux and a real Windows only";
#endif
    publicarVersao("inst", "upd");
    Settings s = settings();
    s.CA_FILE.clear();
    definirSettings(s);
    EXPECT_FALSE(baixaArquivos());
    ASSERT_EQ(logs().size(), 1u);
    EXPECT_THAT(logs()[0], HasSubstr(FALHA));
    EXPECT_THAT(logs()[0], HasSubstr("certificate"));
    EXPECT_FALSE(fs::exists(atualiza("Instala.exe")));
}

// The certificate checks, proven by what they refuse: with the test's CA given, a server whose
// certificate another CA signed (the chain's check) and one whose certificate that CA signed for
// another host (the name's check) get no request and write nothing, while the same files from the
// suite's own server come down. Wine's Schannel refuses neither, so there the checks are read back
// as the client hands them to curl, with and without an extra CA: a client that turned one off
// fails under Wine too. Revocation alone is best-effort, an option only Schannel reads (an offline
// CRL or OCSP server must not stop a download at a client's office): read back everywhere.
TEST_F(VendorDownloadTest, CertificateChecksAreAlwaysOn) {
    EXPECT_EQ(HttpsClient().verificacaoTls().opcoesSsl, 1L << 3)
        << "CURLSSLOPT_REVOKE_BEST_EFFORT and no other relaxation (CURLSSLOPT_NO_REVOKE, CURLSSLOPT_ALLOW_BEAST)";
#ifdef _WIN32
    if (underWine()) {
        const std::string caDoTeste = settings().CA_FILE;
        ASSERT_FALSE(caDoTeste.empty());
        for (const std::string& ca : {caDoTeste, std::string()}) {
            Settings s = settings();
            s.CA_FILE = ca;
            definirSettings(s);
            const HttpsClient cliente;
            const VerificacaoTls& v = cliente.verificacaoTls();
            EXPECT_EQ(v.verificarPar, 1) << ca;
            EXPECT_EQ(v.verificarHost, 2) << ca;
            EXPECT_EQ(v.protocolos, "https") << ca;
            EXPECT_EQ(v.protocolosDeRedirecionamento, "https") << ca;
            EXPECT_EQ(v.caFile, ca);
        }
        return;
    }
#endif
    publicarVersao("inst", "upd");
    TempDir pastas;
    const std::pair<const char*, TestCa> recusados[] = {
        {"a certificate of another CA", gerarCaDeTeste(pastas.path() / "outra-ca")},
        {"the trusted CA's certificate for another host",
         emitirCertificado(ca_, pastas.path() / "outro-nome", "DNS:outro.invalid")},
    };
    for (const auto& [qual, certificado] : recusados) {
        events.clear();
        HttpsServer servidor(raiz_, certificado);
        Settings s = settings();
        s.DOWNLOAD_HOST = servidor.host();
        definirSettings(s);
        EXPECT_FALSE(baixaArquivos()) << qual;
        ASSERT_EQ(logs().size(), 1u) << qual;
        EXPECT_THAT(logs()[0], HasSubstr(FALHA)) << qual;
        EXPECT_THAT(logs()[0], HasSubstr("certificate")) << qual;
        EXPECT_TRUE(servidor.pedidos().empty()) << qual << ": a request went over a connection that was refused";
        EXPECT_FALSE(fs::exists(atualiza("Instala.exe"))) << qual;
    }
    // The same files, from the suite's server with its own certificate.
    events.clear();
    Settings s = settings();
    s.DOWNLOAD_HOST = servidor_->host();
    definirSettings(s);
    EXPECT_TRUE(baixaArquivos());
    EXPECT_EQ(readFile(atualiza("Instala.exe")), "inst");
}

TEST_F(VendorDownloadTest, UnknownHostAndRefusedConnectionFail) {
    for (const std::string host : {"servidor-inexistente.invalid", "127.0.0.1:9"}) {
        events.clear();
        Settings s = settings();
        s.DOWNLOAD_HOST = host;
        definirSettings(s);
        EXPECT_FALSE(baixaArquivos()) << host;
        ASSERT_EQ(logs().size(), 1u);
        EXPECT_THAT(logs()[0], HasSubstr(FALHA));
    }
}

TEST_F(VendorDownloadTest, LocalFileThatCannotBeCreatedFails) {
    publicarVersao("inst", "upd");
    // A folder in the way of the installer's file.
    fs::create_directories(atualiza("Instala.exe"));
    EXPECT_FALSE(baixaArquivos());
    EXPECT_THAT(logs().back(), HasSubstr(std::string(FALHA) + "Não foi possível gravar o arquivo 'C:\\Reruzire\\Atualiza/Instala.exe'"));

    // The folder itself missing.
    events.clear();
    fs::remove_all(onDriveC("C:\\Reruzire\\Atualiza"));
    EXPECT_FALSE(baixaArquivos());
    EXPECT_THAT(logs().back(), HasSubstr("Não foi possível criar o arquivo"));
}

TEST_F(VendorDownloadTest, UnwritableRunLogDoesNotStopTheDownload) {
    publicarVersao("inst", "upd");
    // The run log's path taken by a folder: every entry fails to be written.
    fs::create_directories(LOG_PATH());
    EXPECT_TRUE(baixaArquivos());
    EXPECT_EQ(readFile(atualiza("Atualiza_02.exe")), "upd");
    EXPECT_EQ(logs().size(), 4u);
}

// _download_stream_to_file on its own, with a response whose chunks the test chooses.
class RespostaFalsa final : public HttpResponse {
public:
    RespostaFalsa(std::optional<std::string> tamanho, std::vector<std::string> blocos)
        : tamanho_(std::move(tamanho)), blocos_(std::move(blocos)) {}
    long status() const override { return 200; }
    std::optional<std::string> header(std::string_view nome) const override {
        if (nome == "content-length") return tamanho_;
        return std::nullopt;
    }
    void lerCorpo(std::size_t tamanhoMaximo, const std::function<void(std::string_view)>& receber) override {
        pedido = tamanhoMaximo;
        for (const auto& b : blocos_) receber(b);
    }
    std::size_t pedido = 0;

private:
    std::optional<std::string> tamanho_;
    std::vector<std::string> blocos_;
};

struct CasoDeProgresso {
    const char* nome;
    std::optional<std::string> tamanho;
    std::vector<std::size_t> blocos;
    int base, span;
    std::vector<std::string> esperado;  // progress and status events, in order
    // The body is not the size announced: the progress is reported all the same, then the
    // download fails and the file never takes its name.
    bool incompleto = false;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDeProgresso& c, std::ostream* os) { *os << c.nome; }

class ProgressoTest : public SimMachineTest, public ::testing::WithParamInterface<CasoDeProgresso> {};

TEST_P(ProgressoTest, ReportsTruncatedPercentagesInsideTheBand) {
    const auto& caso = GetParam();
    sim().files().createDirectories("C:\\Reruzire\\Atualiza");
    std::vector<std::string> blocos;
    std::string tudo;
    for (std::size_t n : caso.blocos) {
        blocos.push_back(std::string(n, 'x'));
        tudo += blocos.back();
    }
    RespostaFalsa resposta(caso.tamanho, blocos);

    if (caso.incompleto) {
        try {
            _download_stream_to_file(resposta, "C:\\Reruzire\\Atualiza/f.exe", caso.base, caso.span, "Download Instala.exe");
            ADD_FAILURE() << "a body other than the size announced is no download";
        } catch (const NetworkError& e) {
            EXPECT_THAT(e.what(), HasSubstr("O download de f.exe terminou com " + std::to_string(tudo.size()) + " de " +
                                            aparar(*caso.tamanho) + " bytes anunciados"));
        }
        EXPECT_FALSE(fs::exists(onDriveC("C:\\Reruzire\\Atualiza\\f.exe")));
        EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Atualiza\\parcial.atualizacao")), tudo);
    } else {
        _download_stream_to_file(resposta, "C:\\Reruzire\\Atualiza/f.exe", caso.base, caso.span, "Download Instala.exe");
        EXPECT_EQ(readFile(onDriveC("C:\\Reruzire\\Atualiza\\f.exe")), tudo);
    }
    EXPECT_EQ(resposta.pedido, 65536u);
    EXPECT_EQ(events, caso.esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Faixas, ProgressoTest,
    ::testing::Values(
        CasoDeProgresso{"twentyNineOfAHundred", "100", {29}, 5, 45,
                        {"progress: 17/100", "status: Download Instala.exe: 28%"}, true},
        CasoDeProgresso{"oneThirdThenAll", "300", {100, 0, 200}, 5, 45,
                        {"progress: 19/100", "status: Download Instala.exe: 33%", "progress: 50/100",
                         "status: Download Instala.exe: 100%"}},
        CasoDeProgresso{"updateBandEndsAt95", "10", {10}, 50, 45,
                        {"progress: 95/100", "status: Download Instala.exe: 100%"}},
        CasoDeProgresso{"longerThanAnnouncedIsNotCapped", "100", {100, 50}, 5, 45,
                        {"progress: 50/100", "status: Download Instala.exe: 100%", "progress: 72/100",
                         "status: Download Instala.exe: 150%"},
                        true},
        CasoDeProgresso{"emptyHeaderMeansUnknown", "", {10}, 5, 45, {}},
        CasoDeProgresso{"zeroMeansUnknown", "0", {10}, 5, 45, {}},
        CasoDeProgresso{"blanksAroundTheNumber", " 20 ", {10, 10}, 0, 100,
                        {"progress: 50/100", "status: Download Instala.exe: 50%", "progress: 100/100",
                         "status: Download Instala.exe: 100%"}},
        CasoDeProgresso{"emptyBodyLeavesAnEmptyFile", "", {}, 5, 45, {}},
        CasoDeProgresso{"emptyBodyOfAnAnnouncedFileIsNoDownload", "5", {}, 5, 45, {}, true}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(SimMachineTest, ContentLengthThatIsNoIntegerFailsBeforeOpeningTheFile) {
    sim().files().createDirectories("C:\\Reruzire\\Atualiza");
    for (const char* valor : {"abc", "12x", "-", "1.5"}) {
        RespostaFalsa resposta(std::string(valor), {"dados"});
        EXPECT_THROW(_download_stream_to_file(resposta, "C:\\Reruzire\\Atualiza/g.exe"), Error) << valor;
        EXPECT_FALSE(fs::exists(onDriveC("C:\\Reruzire\\Atualiza\\g.exe"))) << valor;
    }
}

TEST(LinksDaListagem, EveryAnchorInDocumentOrderWithReferencesDecoded) {
    EXPECT_THAT(_links_da_listagem("<p><a href='b/'>b</a><div><A HREF=\"a&amp;b.exe\">x</A></div>"
                                   "<a href=\"&#x43;.exe\"></a><a href=''>e</a></p>"),
                ElementsAre("b/", "a&b.exe", "C.exe", ""));
    EXPECT_TRUE(_links_da_listagem("sem links").empty());
    // Deep nesting is read without recursion.
    std::string fundo;
    for (int i = 0; i < 90000; ++i) fundo += "<span>";
    EXPECT_THAT(_links_da_listagem(fundo + "<a href=\"z/\">z</a>"), ElementsAre("z/"));
}

TEST(LinksDaListagem, PageWithTooManyTagsIsRefusedBeforeParsing) {
    // 200 000 nested blocks would keep the parser busy for over a minute: such a page never
    // reaches it. The count sees every parse (a page of one link is one).
    std::string fundo;
    for (int i = 0; i < 200000; ++i) fundo += "<div>";
    const int antes = analisesDoGumbo.load();
    EXPECT_THAT(_links_da_listagem("<a href=\"y/\">y</a>"), ElementsAre("y/"));
    ASSERT_EQ(analisesDoGumbo.load(), antes + 1);
    EXPECT_THROW(_links_da_listagem(fundo + "<a href=\"z/\">z</a>"), NetworkError);
    EXPECT_EQ(analisesDoGumbo.load(), antes + 1) << "the page was parsed before it was refused";
}

}  // namespace
}  // namespace trevalo::test
