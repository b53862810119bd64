// Portable.
#include "platform/ProxyList.h"

#include <vector>

#include "base/Text.h"

namespace trevalo::platform {

namespace {

// Reads proxy and bypass lists and picks the route for a request. Lists are first cut into
// non-empty entries at semicolons and blanks; an automatic configuration's answer is cut at
// semicolons only, because its entries hold a keyword and an address parted by a blank. Chosen
// proxies pass through semEsquemaDeUrl, so they come out without a URL scheme or trailing slash.
// The functions keep no state between calls.
std::vector<std::string> entradas(const std::string& lista) {
    std::vector<std::string> r;
    std::string atual;
    for (const char c : lista + ";") {
        if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!atual.empty()) r.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    return r;
}

std::string semEsquemaDeUrl(std::string proxy) {
    const auto barras = proxy.find("://");
    if (barras != std::string::npos) proxy.erase(0, barras + 3);
    while (!proxy.empty() && proxy.back() == '/') proxy.pop_back();
    return proxy;
}

bool casa(const std::string& padrao, const std::string& texto, std::size_t p = 0, std::size_t t = 0) {
    while (p < padrao.size()) {
        if (padrao[p] == '*') {
            for (std::size_t k = t; k <= texto.size(); ++k)
                if (casa(padrao, texto, p + 1, k)) return true;
            return false;
        }
        if (t >= texto.size() || padrao[p] != texto[t]) return false;
        ++p, ++t;
    }
    return t == texto.size();
}

}  // namespace

std::optional<std::string> proxyDaLista(const std::string& lista, const std::string& esquema) {
    std::optional<std::string> semEsquema;
    for (const auto& e : entradas(lista)) {
        const auto igual = e.find('=');
        if (igual == std::string::npos) {
            // Held back rather than returned, because an entry for the scheme wins even when it
            // comes later: "p1:80;https=p2:8443" gives p2:8443 for https.
            if (!semEsquema) semEsquema = semEsquemaDeUrl(e);
        } else if (minusculasAscii(e.substr(0, igual)) == minusculasAscii(esquema) && igual + 1 < e.size()) {
            return semEsquemaDeUrl(e.substr(igual + 1));
        }
    }
    return semEsquema;
}

ProxyRoute rotaDaConfiguracaoAutomatica(const std::string& resposta) {
    std::string entrada;
    // The added semicolon closes the last entry, which would otherwise never be examined.
    for (const char c : resposta + ";") {
        if (c != ';') {
            entrada += c;
            continue;
        }
        std::vector<std::string> palavras;
        std::string palavra;
        for (const char d : entrada + " ") {
            if (d == ' ' || d == '\t' || d == '\r' || d == '\n') {
                if (!palavra.empty()) palavras.push_back(palavra);
                palavra.clear();
            } else {
                palavra += d;
            }
        }
        entrada.clear();
        if (palavras.empty()) continue;
        const std::string tipo = minusculasAscii(palavras[0]);
        if (tipo == "direct") return {ProxyRoute::Kind::Direct, {}, {}};
        // A keyword without an address fails this test and is then passed over as a bare keyword.
        if ((tipo == "proxy" || tipo == "http") && palavras.size() >= 2)
            return {ProxyRoute::Kind::Proxy, semEsquemaDeUrl(palavras[1]), {}};
        const bool palavraChave = tipo == "proxy" || tipo == "http" || tipo == "https" || tipo.rfind("socks", 0) == 0;
        if (palavraChave || palavras.size() > 1 || tipo.find('=') != std::string::npos) continue;  // SOCKS, HTTPS, "ftp=..."
        // WinHTTP's own form: "host:port", maybe "http://host:port".
        const auto barras = tipo.find("://");
        // Compared in lower case, but the proxy is returned from the original word. Any scheme
        // other than http is passed over.
        if (barras == std::string::npos || tipo.compare(0, barras, "http") == 0)
            return {ProxyRoute::Kind::Proxy, semEsquemaDeUrl(palavras[0]), {}};
    }
    return {ProxyRoute::Kind::Direct, {}, {}};
}

bool semProxyPara(const std::string& listaDeExcecoes, const std::string& host) {
    const std::string h = minusculasAscii(host);
    for (const auto& e : entradas(listaDeExcecoes)) {
        const std::string padrao = minusculasAscii(e);
        if (padrao == "<local>") {
            if (h.find('.') == std::string::npos) return true;
        } else if (casa(padrao, h)) {
            return true;
        }
    }
    return false;
}

std::string hostDaUrl(const std::string& url) {
    std::size_t inicio = url.find("://");
    inicio = inicio == std::string::npos ? 0 : inicio + 3;
    std::size_t fim = url.find_first_of("/?#", inicio);
    std::string autoridade = url.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    // Drops user information up to the last "@", before the port is sought, since "user:password@"
    // has a colon of its own.
    if (const auto arroba = autoridade.rfind('@'); arroba != std::string::npos) autoridade.erase(0, arroba + 1);
    // An IPv6 address contains colons, so it is cut at its bracket: "[::1]:8080" gives "[::1]",
    // brackets kept.
    if (!autoridade.empty() && autoridade[0] == '[') return autoridade.substr(0, autoridade.find(']') + 1);
    return autoridade.substr(0, autoridade.find(':'));
}

}  // namespace trevalo::platform
