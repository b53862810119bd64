// Windows' proxy lists as WinHTTP hands them over: which proxy serves HTTPS, and which hosts
// go direct.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ProxyList.h"

namespace trevalo::test {
namespace {

TEST(ProxyList, TheHttpsEntryElseTheFirstWithoutAScheme) {
    struct Caso {
        std::string lista;
        std::optional<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"proxy.empresa:8080", "proxy.empresa:8080"},
        {"http://proxy.empresa:3128/", "proxy.empresa:3128"},
        {"http=p1:80;https=p2:8443;ftp=p3:21", "p2:8443"},
        {"HTTPS=p2:8443", "p2:8443"},
        {"http=p1:80;ftp=p3:21", std::nullopt},  // nothing for HTTPS: direct
        {"p1:80 p2:81", "p1:80"},
        {"socks=s:1080;p:8080", "p:8080"},
        {"https=;p:8080", "p:8080"},
        {"", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(platform::proxyDaLista(c.lista, "https"), c.esperado) << c.lista;
}

TEST(ProxyList, BypassListWithWildcardsAndLocalNames) {
    struct Caso {
        std::string excecoes, host;
        bool direto;
    };
    const std::vector<Caso> casos = {
        {"<local>", "servidor01", true},
        {"<local>", "downloads.fornecedor.com.br", false},
        {"*.fornecedor.com.br", "Downloads.Fornecedor.com.br", true},
        {"*.fornecedor.com.br", "fornecedor.com.br", false},
        {"10.*;192.168.*", "192.168.10.5", true},
        {"10.*;192.168.*", "172.16.0.1", false},
        {"a.com b.com;c.com", "b.com", true},
        {"", "b.com", false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(platform::semProxyPara(c.excecoes, c.host), c.direto) << c.excecoes << " / " << c.host;
}

// An automatic configuration's answer as WinHTTP hands it over ("p1:80;p2:80", DIRECT having
// ended the list) or as a script wrote it: the first usable entry decides, DIRECT first is direct.
TEST(ProxyList, TheAutomaticConfigurationsFirstUsableEntryDecides) {
    using Tipo = platform::ProxyRoute::Kind;
    struct Caso {
        std::string resposta;
        Tipo tipo;
        std::string proxy;
    };
    // Entries of other kinds are skipped, not fatal: after `SOCKS s:1080` the next PROXY is taken,
    // but `HTTPS p:443; DIRECT` falls through to DIRECT. An address without a keyword counts as a
    // proxy, a PROXY without an address does not, and a list with nothing usable is direct.
    const std::vector<Caso> casos = {
        {"DIRECT", Tipo::Direct, ""},
        {"direct", Tipo::Direct, ""},
        {"DIRECT; PROXY p:8080", Tipo::Direct, ""},
        {" DIRECT ;PROXY p:8080", Tipo::Direct, ""},
        {"PROXY p:8080; DIRECT", Tipo::Proxy, "p:8080"},
        {"PROXY p1:8080; PROXY p2:8080", Tipo::Proxy, "p1:8080"},
        {"p1:8080;p2:3128", Tipo::Proxy, "p1:8080"},
        {"http://p1:8080", Tipo::Proxy, "p1:8080"},
        {"SOCKS s:1080; PROXY p:8080", Tipo::Proxy, "p:8080"},
        {"HTTPS p:443; DIRECT", Tipo::Direct, ""},
        {"SOCKS5 s:1080", Tipo::Direct, ""},
        {"PROXY; DIRECT", Tipo::Direct, ""},
        {"", Tipo::Direct, ""},
    };
    for (const auto& c : casos) {
        const auto rota = platform::rotaDaConfiguracaoAutomatica(c.resposta);
        EXPECT_EQ(rota.kind, c.tipo) << c.resposta;
        // Checked for direct routes as well, which must carry an empty proxy.
        EXPECT_EQ(rota.proxy, c.proxy) << c.resposta;
    }
}

// User part, port and path are all dropped. An IPv6 host keeps its brackets, and the colons inside
// them do not start a port.
TEST(ProxyList, HostOfAUrl) {
    EXPECT_EQ(platform::hostDaUrl("https://downloads.fornecedor.com.br:8443/instalacao/"), "downloads.fornecedor.com.br");
    EXPECT_EQ(platform::hostDaUrl("https://127.0.0.1/x"), "127.0.0.1");
    EXPECT_EQ(platform::hostDaUrl("https://u:p@h.com/x"), "h.com");
    EXPECT_EQ(platform::hostDaUrl("https://[::1]:443/"), "[::1]");
}

}  // namespace
}  // namespace trevalo::test
