// The vendor's HTTPS listings: the links of a page, the release and update chosen from them, and
// the request path segment formed from a chosen name.
// Properties: the chosen release is one plain folder name and a "/", the chosen update one plain
// file name ending in ".exe", each one of the page's links and the greatest that qualifies, and
// one is chosen whenever a link qualifies; the segment formed from either holds no character that
// could end or leave the path segment, and percent-decoded it is the name, decoded alike.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "acquire/VendorDownload.h"
#include "base/Errors.h"

using namespace trevalo;
using trevalo::fuzz::propriedade;

namespace {

bool nomeSimples(const std::string& n) {
    return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\:") == std::string::npos;
}

std::string decodificar(const std::string& s);

void conferirSegmento(const std::string& nome, const std::string& segmento, bool pasta) {
    const std::string corpo = pasta ? segmento.substr(0, segmento.size() - 1) : segmento;
    propriedade(!pasta || segmento.back() == '/', "a release segment keeps its closing '/'");
    for (std::size_t i = 0; i < corpo.size(); ++i) {
        const auto c = static_cast<unsigned char>(corpo[i]);
        propriedade(c > 0x20 && c < 0x7F && c != '/' && c != '?' && c != '#' && c != '\\',
                    "a path segment holds only printable ASCII that cannot end it");
        if (c == '%')
            propriedade(i + 2 < corpo.size() && std::isxdigit(static_cast<unsigned char>(corpo[i + 1])) &&
                            std::isxdigit(static_cast<unsigned char>(corpo[i + 2])),
                        "every '%' in a segment starts an escape");
    }
    propriedade(corpo.size() >= nome.size() - (pasta ? 1 : 0), "escaping never drops a character");
    propriedade(decodificar(segmento) == decodificar(nome), "the segment, percent-decoded, is its name");
}

// Percent-decoding as a server does it: "%XX" is that byte, anything else is itself.
std::string decodificar(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            r += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

bool ehPasta(const std::string& l) { return l.size() >= 2 && l.back() == '/' && nomeSimples(l.substr(0, l.size() - 1)); }
bool ehAtualizacao(const std::string& l) {
    return nomeSimples(l) && l.size() > 4 && l.compare(l.size() - 4, 4, ".exe") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const std::string html(reinterpret_cast<const char*>(dados), tamanho);
    std::vector<std::string> links;
    try {
        links = _links_da_listagem(html);
    } catch (const NotFoundError&) {
        return 0;  // an anchor without href
    } catch (const NetworkError&) {
        return 0;  // too many tags
    }
    const auto temLink = [&](const std::string& n) { return std::find(links.begin(), links.end(), n) != links.end(); };

    const auto pasta = _pasta_mais_recente(links);
    const auto atualizacao = _atualizacao_mais_recente(links);
    propriedade(pasta.has_value() == std::any_of(links.begin(), links.end(), ehPasta),
                "a release is chosen when, and only when, a link qualifies");
    propriedade(atualizacao.has_value() == std::any_of(links.begin(), links.end(), ehAtualizacao),
                "an update is chosen when, and only when, a link qualifies");
    if (pasta) {
        propriedade(temLink(*pasta), "the chosen release is one of the page's links");
        propriedade(pasta->size() >= 2 && pasta->back() == '/' && nomeSimples(pasta->substr(0, pasta->size() - 1)),
                    "the chosen release is one plain folder name");
        for (const auto& l : links)
            if (ehPasta(l)) propriedade(l <= *pasta, "the chosen release is the greatest");
        conferirSegmento(*pasta, _segmento_da_url(*pasta), true);
    }
    if (atualizacao) {
        propriedade(temLink(*atualizacao), "the chosen update is one of the page's links");
        propriedade(nomeSimples(*atualizacao) && atualizacao->size() > 4 &&
                        atualizacao->compare(atualizacao->size() - 4, 4, ".exe") == 0,
                    "the chosen update is one plain file name ending in .exe");
        for (const auto& l : links)
            if (ehAtualizacao(l)) propriedade(l <= *atualizacao, "the chosen update is the greatest");
        conferirSegmento(*atualizacao, _segmento_da_url(*atualizacao), false);
    }
    return 0;
}
