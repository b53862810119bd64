// The checks made before a run, on the simulated machine against real FTP and HTTPS servers on
// loopback: how far their time goes, and what they tell the technician to look at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "acquire/AcquireFixtures.h"
#include "base/TimeLimits.h"
#include "engine/Flows.h"
#include "engine/Preflight.h"
#include "run/RunRecord.h"
#include "support/LookupGate.h"

namespace trevalo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using platform::sim::SimHost;
using R = ResultadoDaVerificacao;

const std::string USUARIO = "tecnico";
const std::string SENHA = "Pa55-verificacao";

class Verificacoes : public HttpsTest {
protected:
    void SetUp() override {
        HttpsTest::SetUp();
        ftpRaiz_ = root_.path() / "ftp";
        fs::create_directories(ftpRaiz_);
        ftp_ = std::make_unique<FtpServer>(ftpRaiz_, USUARIO, SENHA, root_.path() / "ftp.json");
        Settings s = settings();
        s.FTP_HOST = ftp_->host();
        s.FTP_DEFAULT_USER = USUARIO;
        s.FTP_DEFAULT_PASS = SENHA;
        definirSettings(s);
        sim().network().setLocal("ESTACAO", "192.168.10.57");
    }
    void TearDown() override {
        sim().network().setLookupGate({});
        EXPECT_THAT(runLogBytes(), Not(HasSubstr(SENHA)));
        ftp_.reset();
        HttpsTest::TearDown();
    }

    std::vector<Verificacao> verificar(const std::string& perfil, const std::string& codigo, bool retomada = false) {
        std::vector<Verificacao> r;
        executarVerificacao(perfil, codigo, retomada, [&](const Verificacao& v) { r.push_back(v); }, cancelamento_);
        return r;
    }
    static const Verificacao* achar(const std::vector<Verificacao>& vs, const std::string& assunto) {
        for (const auto& v : vs)
            if (v.assunto == assunto) return &v;
        return nullptr;
    }
    // A host of the LAN whose "Atualiza" share holds the installer.
    void hostComInstalador(const std::string& ip, const std::string& nome, double atraso) {
        const fs::path pasta = root_.path() / "lan" / ip / "Atualiza";
        writeFile(pasta / "Instala.exe", "x");
        sim().network().addHost(ip, SimHost{.nome = nome, .atrasoLookup = atraso, .compartilhamentos = {{"atualiza", pasta}}});
    }

    fs::path ftpRaiz_;
    std::unique_ptr<FtpServer> ftp_;
    Cancellation cancelamento_;
};

// A workstation that must look for its installer on the LAN. The sweep takes no address once its
// own bound has come, and the checks as a whole take no wait on a server once theirs has: what
// is left is told as not checked. Time is the simulated machine's: the test moves it on while a
// hundred lookups are held, or every host answers slowly.
TEST_F(Verificacoes, TheChecksEndWithinTheirBoundAndTheSweepTakesNoAddressAfterItsDeadline) {
    struct Caso {
        const char* quando;
        std::size_t retidas;      // lookups held until the clock has moved on by `avanco`
        double avanco;
        double atrasoDeCadaHost;  // every other address a host that answers this slowly
        bool servidorConsultado;
        R resultado;
        const char* razao;
    };
    const Caso casos[] = {
        {"the sweep's bound comes while a hundred lookups are under way", 100, limites::VERIFICACAO_VARREDURA + 1, 0,
         true, R::OK, "a busca na rede parou no seu limite de 30 s sem encontrá-lo"},
        {"the whole bound comes while a hundred lookups are under way", 100, limites::VERIFICACAO_TOTAL + 1, 0, false,
         R::AVISO, "não foi verificado: a verificação antes do início chegou ao seu limite de 90 s"},
        {"every host takes half a second to answer (127 s for the whole network)", 0, 0, 0.5, true, R::OK,
         "a busca na rede parou no seu limite de 30 s sem encontrá-lo"},
    };
    publicarVersao("instalador", "atualizacao");
    for (const auto& c : casos) {
        SCOPED_TRACE(c.quando);
        sim().network().setLookupGate({});
        for (int h = 1; h <= 254; ++h)
            if (h != 57)
                sim().network().addHost("192.168.10." + std::to_string(h),
                                        SimHost{.nome = "PC" + std::to_string(h), .atrasoLookup = c.atrasoDeCadaHost});
        // Found by any sweep that reaches it: none of these may.
        hostComInstalador("192.168.10.200", "PC200", c.atrasoDeCadaHost);
        auto portao = std::make_shared<PortaoDaBusca>(c.retidas);
        sim().network().setLookupGate([portao](const std::string& ip) { (*portao)(ip); });
        const std::size_t pedidosAntes = servidor_->pedidos().size();
        const double inicio = clock().now();

        auto checagens = std::async(std::launch::async, [&] { return verificar("estacao", ""); });
        if (c.retidas > 0) {
            ASSERT_TRUE(portao->esperarPedidas(c.retidas));
            clock().advance(c.avanco);
            portao->liberar();
        }
        ASSERT_EQ(checagens.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        const auto vs = checagens.get();
        const double duracao = clock().now() - inicio;

        EXPECT_FALSE(portao->esgotou());
        if (c.retidas > 0) EXPECT_EQ(portao->pedidas(), c.retidas) << "addresses taken after the bound";
        else EXPECT_LT(portao->pedidas(), 254u);
        // Nothing spends time after the whole bound; without a held jump the checks stay inside it.
        EXPECT_LE(duracao, std::max(c.avanco, limites::VERIFICACAO_TOTAL));
        EXPECT_EQ(servidor_->pedidos().size() > pedidosAntes, c.servidorConsultado);
        for (const char* assunto : {"Instalador", "Atualização"}) {
            const Verificacao* v = achar(vs, assunto);
            ASSERT_NE(v, nullptr) << assunto;
            EXPECT_EQ(v->resultado, c.resultado) << v->razao;
            EXPECT_THAT(v->razao, HasSubstr(c.razao));
            EXPECT_THAT(v->razao, Not(HasSubstr("PC200")));
        }
        // The checks on this machine alone are still made.
        EXPECT_NE(achar(vs, ".NET Framework 3.5"), nullptr);
    }
}

// What a failed check tells the technician to look at follows what failed: a server that
// answered is no network fault, and a file on this machine is no server's.
// A setting that a TREVALO_* variable gave (one left on the technician's laptop by a rehearsal)
// is a warning of the machine, by the variable's name; none when Trevalo.ini gave them all.
TEST_F(Verificacoes, SettingsFromTheEnvironmentAreAWarningOfTheMachine) {
    EXPECT_EQ(achar(verificar("servidor", "12345"), "Variáveis de ambiente"), nullptr);
    Settings s = settings();
    s.doAmbiente = {"TREVALO_OPERADOR"};
    s.recusadasDoAmbiente = {"TREVALO_CA_FILE"};
    definirSettings(s);
    const auto vs = verificar("servidor", "12345");
    const auto* v = achar(vs, "Variáveis de ambiente");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->resultado, R::AVISO);
    EXPECT_EQ(v->etapa, 0u);
    EXPECT_THAT(v->razao, HasSubstr("TREVALO_OPERADOR vem de variáveis de ambiente"));
    EXPECT_THAT(v->razao, HasSubstr("TREVALO_CA_FILE foi ignorada"));
    EXPECT_THAT(runLogBytes(),
                HasSubstr("VERIFICACAO: AVISO | máquina | Variáveis de ambiente: TREVALO_OPERADOR vem de variáveis"));
}

TEST_F(Verificacoes, TheAdviceOfAFailedCheckFollowsItsCause) {
    struct Caso {
        const char* quando;
        std::function<void()> preparar;
        const char* assunto;
        std::vector<std::string> diz, naoDiz;
    };
    const std::string dados = "C:\\Reruzire\\Dados", atualiza = "C:\\Reruzire\\Atualiza";
    const Caso casos[] = {
        {"the client's folder holds no database file",
         [&] { writeFile(ftpRaiz_ / "clientes/temporario/4321/leia-me.txt", "x"); },
         "Servidor FTP",
         {"a pasta do cliente 4321 está no FTP, mas sem arquivo de banco", "foi publicado"},
         {"código do cliente", "rede", "FTP_HOST"}},
        {"the client's folder is not there", [] {}, "Servidor FTP", {"Verifique o código do cliente."}, {"rede"}},
        {"a file is where the update folder goes",
         [&] {
             fs::remove_all(onDriveC(atualiza));
             writeFile(onDriveC(atualiza), "x");
         },
         "Pasta Atualiza",
         {atualiza + " é um arquivo, não uma pasta", "Renomeie ou remova esse arquivo"},
         {"DOWNLOAD_HOST", "Internet"}},
        {"a file is where the data folder goes",
         [&] {
             fs::remove_all(driveC_ / "Reruzire");
             writeFile(driveC_ / "Reruzire", "x");
         },
         "Pasta de dados",
         {"C:\\Reruzire é um arquivo, não uma pasta: a etapa não pode criar " + dados}, {"FTP_HOST"}},
        {"the download server answers its listing with 404",
         [&] { regras(R"({"/instalacao/contabil/": {"status": 404, "body": "nada"}})"); },
         "Servidor de downloads",
         {"respondeu, mas não com a listagem das versões", "respondeu 404", "aponta para o servidor de downloads"},
         {"Internet", "proxy"}},
        {"the download server does not answer",
         [&] {
             Settings s = settings();
             s.DOWNLOAD_HOST = "127.0.0.1:1";
             definirSettings(s);
         },
         "Servidor de downloads",
         {"não foi possível ler as listagens", "Verifique a conexão com a Internet"},
         {"respondeu"}},
    };
    const Settings original = settings();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.quando);
        fs::remove_all(ftpRaiz_);
        fs::create_directories(ftpRaiz_);
        fs::remove_all(driveC_ / "Reruzire");
        fs::create_directories(onDriveC(atualiza));
        fs::remove(raiz_ / "_regras.json");
        definirSettings(original);
        publicarVersao("instalador", "atualizacao");
        c.preparar();

        const auto vs = verificar("servidor", "4321");
        const Verificacao* v = achar(vs, c.assunto);
        if (!v) {
            ADD_FAILURE() << "no check of " << c.assunto;
            continue;
        }
        EXPECT_EQ(v->resultado, R::FALHA) << v->razao;
        for (const auto& d : c.diz) EXPECT_THAT(v->razao, HasSubstr(d));
        for (const auto& d : c.naoDiz) EXPECT_THAT(v->razao, Not(HasSubstr(d)));
    }
}


// Each check of a server run on its own: the data folder as the database step will find it, the
// room on C: against what the run will write, and each tool that already runs, every outcome with
// its own reason. The password never shows, not even when a server repeats it.
TEST_F(Verificacoes, EachCheckOfAServerRunTellsItsOwnOutcome) {
    struct Caso {
        const char* quando;
        std::function<void()> preparar;
        bool retomada;
        const char* assunto;
        const char* etapa;  // the step the check concerns
        R resultado;
        std::vector<std::string> diz;
    };
    const std::string dados = "C:\\Reruzire\\Dados";
    const std::string banco = "clientes/temporario/4321/backup.zip";
    // The database of 100,000 bytes, unpacked to four times that, the installer of 10 and the
    // update of 11: the run writes 500,021 bytes.
    constexpr std::uint64_t PRECISA = 100'000 * (1 + FATOR_DE_DESCOMPACTACAO) + 10 + 11;
    const auto livres = [&](std::uint64_t bytes) { sim().files().simulateDriveC(1ull << 40, bytes); };
    const auto registro = [&](const char* desfecho, std::vector<DownloadParcial> parciais) {
        RegistroDaExecucao r;
        r.versao = "1.1.0";
        r.perfil = "servidor";
        r.codigo = "4321";
        for (const auto& e : _fluxo_servidor("4321")) r.etapas.push_back({e.nome, "pendente", 0, {}, {}});
        r.etapas[0].desfecho = desfecho;
        r.parciais = std::move(parciais);
        gravarRegistro(r);
    };
    const Caso casos[] = {
        {"no data folder yet", [] {}, false, "Pasta de dados", "Baixar arquivo de Banco de Dados", R::OK,
         {dados + " ainda não existe; será criada."}},
        {"an empty data folder", [&] { fs::create_directories(onDriveC(dados)); }, false, "Pasta de dados",
         "Baixar arquivo de Banco de Dados", R::OK, {dados + " existe e está vazia."}},
        {"a data folder with two items",
         [&] {
             writeFile(onDriveC(dados + "\\contabil.db"), "x");
             fs::create_directories(onDriveC(dados + "\\antigo"));
         },
         false, "Pasta de dados", "Baixar arquivo de Banco de Dados", R::FALHA,
         {dados + " já existe e não está vazia (2 itens): a etapa vai recusá-la. Avalie seu conteúdo antes de iniciar."}},
        {"a resumed run whose database step ended well",
         [&] {
             writeFile(onDriveC(dados + "\\contabil.db"), "x");
             registro("concluida", {});
         },
         true, "Pasta de dados", "Baixar arquivo de Banco de Dados", R::OK,
         {"o banco de dados já foi baixado na execução anterior; a etapa confere o que ela deixou."}},
        {"a resumed run that left its download half done",
         [&] {
             writeFile(onDriveC(dados + "\\backup.zip"), "parte");
             registro("falhou", {{dados + "\\BACKUP.ZIP", "ftp", 100'000, {}, {}, {}}});
         },
         true, "Pasta de dados", "Baixar arquivo de Banco de Dados", R::OK,
         {"o download interrompido de backup.zip será continuado."}},
        {"a resumed run that finds more than its download",
         [&] {
             writeFile(onDriveC(dados + "\\backup.zip"), "parte");
             writeFile(onDriveC(dados + "\\outro.db"), "x");
             registro("falhou", {{dados + "\\backup.zip", "ftp", 100'000, {}, {}, {}}});
         },
         true, "Pasta de dados", "Baixar arquivo de Banco de Dados", R::FALHA, {"já existe e não está vazia (2 itens)"}},
        {"room on C: for exactly what the run writes", [&] { livres(PRECISA); }, false, "Espaço em disco",
         "Baixar arquivo de Banco de Dados", R::OK,
         {"C: tem 488,3 KB livres; a execução vai gravar cerca de 488,3 KB (o banco de 97,7 KB e ele descompactado, "
          "estimado em 4 vezes o arquivo, mais o instalador e a atualização)."}},
        {"one byte short on C:", [&] { livres(PRECISA - 1); }, false, "Espaço em disco",
         "Baixar arquivo de Banco de Dados", R::FALHA, {"Libere espaço em C: antes de iniciar."}},
        {"a database whose size the server does not give",
         [&] {
             writeFile(ftpRaiz_ / banco, "");
             livres(1ull << 30);
         },
         false, "Espaço em disco", "Baixar arquivo de Banco de Dados", R::AVISO,
         {"C: tem 1,0 GB livres", "O tamanho do banco não é conhecido."}},
        {"the database server already runs (dbsrv17)", [&] { sim().processes().start("dbsrv17.exe"); }, false,
         "Em execução", "Configurar Servidor de Banco de Dados", R::AVISO,
         {"dbsrv17.exe já está em execução: a etapa só dirá isso, sem configurá-lo de novo."}},
        {"the backup scheduler already runs", [&] { sim().processes().start("ServicoAgendador.exe"); }, false,
         "Em execução", "Configurar Agendador de Backup", R::AVISO,
         {"ServicoAgendador.exe já está em execução"}},
        {"the backup scheduler does not run, another tool does",
         [&] { sim().processes().start("Agente_comunicacao.exe"); }, false, "Em execução",
         "Configurar Agendador de Backup", R::OK, {"não está em execução; a etapa vai configurá-lo."}},
        {"an FTP server that repeats the password in its reply",
         [&] { writeFile(root_.path() / "ftp.json", R"({"respostas": {"PASS": "501 A senha )" + SENHA + R"( foi recusada."}})"); },
         false, "Servidor FTP", "Baixar arquivo de Banco de Dados", R::FALHA,
         {"o servidor FTP respondeu 501 A senha *** foi recusada."}},
    };
    const auto nomes = _fluxo_servidor("4321");
    const auto posicao = [&](const std::string& nome) -> std::size_t {
        for (std::size_t i = 0; i < nomes.size(); ++i)
            if (nomes[i].nome == nome) return i + 1;
        return 0;
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.quando);
        fs::remove_all(driveC_ / "Reruzire");
        fs::remove_all(onDriveC(CAMINHO_DO_REGISTRO));
        fs::remove_all(ftpRaiz_);
        writeFile(ftpRaiz_ / banco, bytes(100'000, 'b'));
        writeFile(root_.path() / "ftp.json", "{}");
        for (const auto& p : sim().processes().runningNames()) sim().processes().stop(p);
        publicarVersao("instalador", "atualizacao");
        livres(1ull << 40);
        c.preparar();

        const auto vs = verificar("servidor", "4321", c.retomada);
        const std::size_t etapa = posicao(c.etapa);
        ASSERT_NE(etapa, 0u) << c.etapa;
        const auto v = std::find_if(vs.begin(), vs.end(),
                                    [&](const Verificacao& x) { return x.assunto == c.assunto && x.etapa == etapa; });
        ASSERT_NE(v, vs.end()) << "no check of " << c.assunto << " for " << c.etapa;
        EXPECT_EQ(v->resultado, c.resultado) << v->razao;
        for (const auto& d : c.diz) EXPECT_THAT(v->razao, HasSubstr(d));
        for (const auto& x : vs) EXPECT_THAT(x.razao, Not(HasSubstr(SENHA))) << x.assunto;
    }
    for (const auto& p : sim().processes().runningNames()) sim().processes().stop(p);
}

}  // namespace
}  // namespace trevalo::test
