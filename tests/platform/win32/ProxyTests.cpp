// The machine's proxy as Windows itself gives it: the user's Internet settings in the prefix's
// registry (the "Connections" record that WinHTTP reads, as the Internet Options dialog writes
// it), a PAC script served on loopback, and the HTTPS client that follows them, against the
// loopback stand-in proxy and test server. The simulated machine has no part in these.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Win32TestSupport.h"
// After windows.h, which the support's header brings.
#define SECURITY_WIN32
#include <security.h>

#include "acquire/HttpsClient.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "run/Settings.h"
#include "support/VariavelDeAmbiente.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Tipo = platform::ProxyRoute::Kind;

constexpr const wchar_t* CONEXOES = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr const wchar_t* VALOR = L"DefaultConnectionSettings";

// The flags of the record, as Windows writes them.
constexpr DWORD DIRETO = 1, PROXY_FIXO = 2, SCRIPT_PAC = 4, DETECTAR = 8;

// The user's "Connections" record: a version, a counter, the flags, then the proxy list, the
// bypass list and the script's address, each an ASCII text after its length, and 32 bytes that
// Windows leaves at zero.
std::vector<BYTE> registroDeConexoes(DWORD flags, const std::string& proxy, const std::string& excecoes,
                                     const std::string& script) {
    std::vector<BYTE> r;
    const auto dword = [&r](DWORD v) {
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    const auto texto = [&](const std::string& t) {
        dword(static_cast<DWORD>(t.size()));
        r.insert(r.end(), t.begin(), t.end());
    };
    dword(0x46);
    dword(1);
    dword(flags);
    texto(proxy);
    texto(excecoes);
    texto(script);
    r.resize(r.size() + 32, 0);
    return r;
}

class MachineProxyTest : public Win32MachineTest {
protected:
    static void SetUpTestSuite() {
        caDir_ = new TempFolder();
        ca_ = gerarCaDeTeste(caDir_->path());
    }
    static void TearDownTestSuite() {
        delete caDir_;
        caDir_ = nullptr;
    }

    void SetUp() override {
        Win32MachineTest::SetUp();
        // The prefix's own record goes back after the test.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, CONEXOES, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, chave_.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        DWORD tipo = 0, tamanho = 0;
        if (RegQueryValueExW(chave_.get(), VALOR, nullptr, &tipo, nullptr, &tamanho) == ERROR_SUCCESS) {
            std::vector<BYTE> antes(tamanho);
            if (RegQueryValueExW(chave_.get(), VALOR, nullptr, &tipo, antes.data(), &tamanho) == ERROR_SUCCESS)
                registroAntes_ = std::move(antes);
        }
        writeBytes(www_.path() / "pacote.bin", std::string(200'000, 'p'));
        servidor_ = std::make_unique<HttpsServer>(www_.path(), ca_);
        Settings s;
        s.DOWNLOAD_HOST = servidor_->host();
        s.CA_FILE = ca_.ca.string();
        definirSettings(s);
    }
    void TearDown() override {
        servidor_.reset();
        definirSettings(Settings{});
        if (registroAntes_)
            RegSetValueExW(chave_.get(), VALOR, 0, REG_BINARY, registroAntes_->data(),
                           static_cast<DWORD>(registroAntes_->size()));
        else
            RegDeleteValueW(chave_.get(), VALOR);
        chave_.reset();
        Win32MachineTest::TearDown();
    }

    void configurar(DWORD flags, const std::string& proxy, const std::string& excecoes = {},
                    const std::string& script = {}) {
        const auto r = registroDeConexoes(flags, proxy, excecoes, script);
        ASSERT_EQ(RegSetValueExW(chave_.get(), VALOR, 0, REG_BINARY, r.data(), static_cast<DWORD>(r.size())),
                  ERROR_SUCCESS);
    }

    std::string url() const { return "https://" + servidor_->host() + "/pacote.bin"; }

    // The test file through the HTTPS client, as a download takes it; its body's size.
    std::size_t baixar() {
        HttpsClient cliente;
        auto resposta = cliente.get(url());
        EXPECT_EQ(resposta->status(), 200);
        std::size_t recebidos = 0;
        resposta->lerCorpo(BLOCO_HTTPS, [&recebidos](std::string_view parte) { recebidos += parte.size(); });
        return recebidos;
    }

    // A PAC script that gives every URL the same answer.
    static std::string script(const std::string& resposta) {
        return "function FindProxyForURL(url, host) {\n  return \"" + resposta + "\";\n}\n";
    }

    static inline TempFolder* caDir_ = nullptr;
    static inline TestCa ca_;
    TempFolder www_;
    std::unique_ptr<HttpsServer> servidor_;
    platform::win32::UniqueRegKey chave_;
    std::optional<std::vector<BYTE>> registroAntes_;
};

// The proxy of the Internet settings carries the download, an https_proxy variable left on the
// machine notwithstanding; a host on the bypass list goes direct, through neither.
TEST_F(MachineProxyTest, TheInternetSettingsProxyCarriesTheDownload) {
    ConnectProxy doWindows, variavel;
    const VariavelDeAmbiente ambiente("https_proxy", "http://" + variavel.host());
    const VariavelDeAmbiente semExcecoes("no_proxy", "");

    configurar(DIRETO | PROXY_FIXO, doWindows.host(), "*.empresa.local;10.*");
    const auto rota = machine().network().proxyFor(url());
    EXPECT_EQ(rota.kind, Tipo::Proxy);
    EXPECT_EQ(rota.proxy, doWindows.host());
    EXPECT_EQ(baixar(), 200'000u);
    EXPECT_THAT(doWindows.alvos(), ElementsAre(servidor_->host()));

    // The test server is "localhost": a local name, without a dot.
    configurar(DIRETO | PROXY_FIXO, doWindows.host(), "*.empresa.local;<local>");
    EXPECT_EQ(machine().network().proxyFor(url()).kind, Tipo::Direct);
    EXPECT_EQ(baixar(), 200'000u);
    EXPECT_THAT(doWindows.alvos(), ElementsAre(servidor_->host())) << "nada mais pelo proxy";
    EXPECT_THAT(variavel.alvos(), IsEmpty());
}

// A PAC script's answer is final: DIRECT goes direct, not through the https_proxy variable (nor
// the fixed proxy); "PROXY host:port; DIRECT" through that proxy. The stand-in proxy serves the
// script itself, and shows that it was read.
TEST_F(MachineProxyTest, APacScriptsAnswerIsFinal) {
    ConnectProxy variavel, fixo;
    const VariavelDeAmbiente ambiente("https_proxy", "http://" + variavel.host());
    const VariavelDeAmbiente semExcecoes("no_proxy", "");
    struct Caso {
        const char* nome;
        bool direto;
    };
    for (const Caso& c : {Caso{"DIRECT", true}, Caso{"PROXY", false}}) {
        SCOPED_TRACE(c.nome);
        // The script names its own server as the proxy; a new server, a new address, since Wine
        // keeps a script it fetched for a minute.
        OpcoesDoProxy opcoes;
        opcoes.pac = www_.path() / (std::string(c.nome) + ".pac");
        ConnectProxy pac(opcoes);
        writeBytes(opcoes.pac, script(c.direto ? "DIRECT" : "PROXY " + pac.host() + "; DIRECT"));
        const std::string endereco = "http://" + pac.host() + "/proxy.pac";
        configurar(DIRETO | PROXY_FIXO | SCRIPT_PAC, fixo.host(), {}, endereco);

        const auto rota = machine().network().proxyFor(url());
        EXPECT_EQ(rota.kind, c.direto ? Tipo::Direct : Tipo::Proxy);
        EXPECT_EQ(rota.proxy, c.direto ? "" : pac.host());
        EXPECT_EQ(rota.note, "");
        EXPECT_EQ(baixar(), 200'000u);
        EXPECT_THAT(pac.eventos(), Contains(HasSubstr("GET /proxy.pac -")));
        if (c.direto)
            EXPECT_THAT(pac.alvos(), IsEmpty());
        else
            EXPECT_THAT(pac.alvos(), ElementsAre(servidor_->host()));
    }
    EXPECT_THAT(variavel.alvos(), IsEmpty());
    EXPECT_THAT(fixo.alvos(), IsEmpty());
}

// A script server that never answers holds WinHTTP's question far beyond any office's patience;
// the wait ends at its bound (virtual time: the bound passes at once while WinHTTP still waits),
// the fixed proxy is taken with a note saying so, and the script is not asked for again.
TEST_F(MachineProxyTest, AnAutomaticConfigurationThatDoesNotAnswerIsBounded) {
    OpcoesDoProxy opcoes;
    opcoes.pacMudo = true;
    ConnectProxy mudo(opcoes), fixo;
    const std::string endereco = "http://" + mudo.host() + "/wpad.dat";
    configurar(DIRETO | PROXY_FIXO | SCRIPT_PAC | DETECTAR, fixo.host(), {}, endereco);

    platform::VirtualClock relogio;
    platform::win32::Win32Network rede(relogio);
    const auto rota = rede.proxyFor(url());
    EXPECT_EQ(rota.kind, Tipo::Proxy);
    EXPECT_EQ(rota.proxy, fixo.host());
    EXPECT_EQ(rota.note, "O script de configuração automática de proxy do Windows (" + endereco +
                             ") não respondeu em 20 s: os downloads seguem pelo proxy fixo das configurações de "
                             "Internet do Windows, ou sem proxy quando não há um. Se a rede exige proxy, verifique a "
                             "configuração automática de proxy do Windows (Configurações > Rede e Internet > Proxy) "
                             "com o responsável pela rede.");
    EXPECT_GE(relogio.now(), limites::CONFIGURACAO_AUTOMATICA_DE_PROXY);
    EXPECT_LT(relogio.now(), limites::CONFIGURACAO_AUTOMATICA_DE_PROXY + 1);
    // WinHTTP did ask, and is still waiting for its answer.
    EXPECT_TRUE(eventually([&] { return !mudo.eventos().empty(); }));

    const double antes = relogio.now();
    const auto outra = rede.proxyFor(url());
    EXPECT_EQ(outra.kind, Tipo::Proxy);
    EXPECT_EQ(outra.proxy, fixo.host());
    EXPECT_EQ(outra.note, "") << "dito uma vez";
    EXPECT_EQ(relogio.now(), antes) << "sem nova espera";
    EXPECT_EQ(mudo.eventos().size(), 1u);
}

// Whether the system's SSPI has this security package, which curl asks before it answers a
// proxy's scheme: Wine has NTLM only with Samba's ntlm_auth (winbind), which this machine lacks.
bool pacoteDeSeguranca(const wchar_t* nome) {
    PSecPkgInfoW info = nullptr;
    if (QuerySecurityPackageInfoW(const_cast<wchar_t*>(nome), &info) != SEC_E_OK) return false;
    FreeContextBuffer(info);
    return true;
}

// A proxy of the Internet settings that asks who the user is (407 with NTLM). Where the system
// has NTLM (every Windows) the user's own logon answers it: the handshake's type-1 and type-3
// messages, the latter naming the Windows user, and the download passes. Without it (Wine here),
// curl has nothing to answer with, and the failure says that the proxy refused the Windows user,
// naming the scheme the proxy asked for; either way no password goes out.
TEST_F(MachineProxyTest, AProxyThatAsksWhoTheUserIsGetsTheWindowsLogon) {
    ConnectProxy proxy(OpcoesDoProxy{0, "NTLM", false, {}, false});
    configurar(DIRETO | PROXY_FIXO, proxy.host());
    const std::string usuario = machine().facts().userName;
    ASSERT_FALSE(usuario.empty());
    if (pacoteDeSeguranca(L"NTLM")) {
        EXPECT_EQ(baixar(), 200'000u);
        const auto eventos = proxy.eventos();
        ASSERT_GE(eventos.size(), 3u);
        EXPECT_THAT(eventos[1], HasSubstr(" NTLM 1"));
        EXPECT_THAT(eventos[2], HasSubstr(" NTLM 3 usuario=" + usuario));
        return;
    }
    try {
        baixar();
        ADD_FAILURE() << "o download passou sem NTLM";
    } catch (const NetworkError& e) {
        EXPECT_THAT(e.what(), HasSubstr("O proxy " + proxy.host() + ", configurado no Windows, recusou o usuário do "
                                        "Windows (" + usuario + ") (resposta 407, autenticação NTLM): "));
        EXPECT_THAT(e.what(), HasSubstr("Verifique se a sessão do Windows foi aberta com a conta do domínio"));
    }
    EXPECT_THAT(proxy.eventos(), ElementsAre("1 CONNECT " + servidor_->host() + " -"));
}

// The Windows curl inside the program speaks SSPI, which is what lets it answer a proxy's
// Negotiate or NTLM with the user's own logon.
TEST(WindowsCurl, SpeaksSspiWithNegotiateAndNtlm) {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->features & CURL_VERSION_SSPI);
    EXPECT_TRUE(v->features & CURL_VERSION_SPNEGO);
    EXPECT_TRUE(v->features & CURL_VERSION_NTLM);
    EXPECT_TRUE(v->features & CURL_VERSION_KERBEROS5);
}

}  // namespace
}  // namespace trevalo::test
