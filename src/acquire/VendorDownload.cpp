// Portable.
#include "acquire/VendorDownload.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "acquire/FileDigest.h"
#include "acquire/HttpsClient.h"
#include "acquire/OutputFile.h"
#include "run/RunRecord.h"
#include "platform/FileInUse.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "run/RunFacts.h"
#include "run/Settings.h"

namespace trevalo {

namespace {

// A listing is a page of links; more than this is no listing, and is not held in memory.
constexpr std::size_t LISTAGEM_MAXIMA = 8u << 20;
// The HTML parser spends time that grows with the square of the nesting depth (100 000 nested
// blocks take it 19 s); a page with more tags than this is refused before it is parsed.
constexpr std::size_t MARCAS_MAXIMAS = 100'000;

// Python-like integer reading of a header value: blanks around, an optional sign, digits.
long long inteiroDoCabecalho(const std::string& valor) {
    std::size_t i = 0, fim = valor.size();
    while (i < fim && std::isspace(static_cast<unsigned char>(valor[i]))) ++i;
    while (fim > i && std::isspace(static_cast<unsigned char>(valor[fim - 1]))) --fim;
    if (i == fim) return 0;
    bool negativo = false;
    if (valor[i] == '+' || valor[i] == '-') negativo = valor[i++] == '-';
    if (i == fim) throw NetworkError("content-length inválido: '" + valor + "'");
    long long n = 0;
    for (; i < fim; ++i) {
        const char c = valor[i];
        if (c < '0' || c > '9' || n > (std::numeric_limits<long long>::max() - 9) / 10)
            throw NetworkError("content-length inválido: '" + valor + "'");
        n = n * 10 + (c - '0');
    }
    return negativo ? -n : n;
}

// A link target that may become a local file name: one plain name, no folder, no drive.
bool nomeSimples(const std::string& nome) {
    return !nome.empty() && nome != "." && nome != ".." && nome.find_first_of("/\\:") == std::string::npos;
}

bool ehPastaDeVersao(const std::string& alvo) {
    return alvo.size() >= 2 && alvo.back() == '/' && alvo != "../" && nomeSimples(alvo.substr(0, alvo.size() - 1));
}

bool ehArquivoDeAtualizacao(const std::string& alvo) {
    return alvo.size() > 4 && alvo.compare(alvo.size() - 4, 4, ".exe") == 0 && nomeSimples(alvo);
}

// The greatest by plain code-point order (UTF-8 bytes compare in that order).
std::optional<std::string> maior(const std::vector<std::string>& alvos, bool (*aceita)(const std::string&)) {
    std::optional<std::string> r;
    for (const auto& a : alvos)
        if (aceita(a) && (!r || *r < a)) r = a;
    return r;
}

// The whole body of a listing.
std::string lerTudo(HttpResponse& resposta) {
    std::string corpo;
    resposta.lerCorpo(BLOCO_HTTPS, [&](std::string_view bloco) {
        if (corpo.size() + bloco.size() > LISTAGEM_MAXIMA)
            throw NetworkError("A listagem do servidor passa de " + std::to_string(LISTAGEM_MAXIMA >> 20) + " MiB.");
        corpo.append(bloco);
    });
    return corpo;
}

std::vector<std::string> lerListagem(HttpsClient& cliente, const std::string& url) {
    auto resposta = cliente.get(url);
    return _links_da_listagem(lerTudo(*resposta));
}

// The inner guard's failure: taking the first of an empty list.
struct SemAtualizacao {};

}  // namespace

std::string _segmento_da_url(const std::string& nome) {
    static const char* hex = "0123456789ABCDEF";
    const auto ehHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const bool pasta = !nome.empty() && nome.back() == '/';
    const std::size_t fim = pasta ? nome.size() - 1 : nome.size();
    std::string r;
    for (std::size_t i = 0; i < fim; ++i) {
        const auto c = static_cast<unsigned char>(nome[i]);
        const bool escapeFeito = c == '%' && i + 2 < fim && ehHex(nome[i + 1]) && ehHex(nome[i + 2]);
        const bool permitido = c < 0x80 && (std::isalnum(c) || (c != 0 && std::strchr("-._~!$&'()*+,;=:@", c)));
        if (permitido || escapeFeito) {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return pasta ? r + "/" : r;
}

std::optional<std::string> _pasta_mais_recente(const std::vector<std::string>& alvos) {
    return maior(alvos, ehPastaDeVersao);
}

std::optional<std::string> _atualizacao_mais_recente(const std::vector<std::string>& alvos) {
    return maior(alvos, ehArquivoDeAtualizacao);
}

std::vector<std::string> _links_da_listagem(const std::string& html) {
    if (static_cast<std::size_t>(std::count(html.begin(), html.end(), '<')) > MARCAS_MAXIMAS)
        throw NetworkError("A listagem do servidor tem marcas HTML demais para ser uma listagem.");
    // Parse errors are not wanted, and recording them costs memory that grows with the nesting.
    static const GumboOptions opcoes = [] {
        GumboOptions o = kGumboDefaultOptions;
        o.max_errors = 0;
        return o;
    }();
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> saida(
        gumbo_parse_with_options(&opcoes, html.data(), html.size()),
        [](GumboOutput* o) { gumbo_destroy_output(&opcoes, o); });
    if (!saida) throw NetworkError("Não foi possível ler a listagem do servidor.");
    std::vector<std::string> alvos;
    // Depth first, in document order, without recursion: a page may nest without end.
    std::vector<const GumboNode*> pilha{saida->root};
    while (!pilha.empty()) {
        const GumboNode* no = pilha.back();
        pilha.pop_back();
        if (no->type != GUMBO_NODE_ELEMENT && no->type != GUMBO_NODE_TEMPLATE) continue;
        const GumboElement& el = no->v.element;
        if (el.tag == GUMBO_TAG_A) {
            const GumboAttribute* href = gumbo_get_attribute(&el.attributes, "href");
            if (!href) throw NotFoundError("Um link da listagem não tem o atributo 'href'.");
            alvos.emplace_back(href->value);
        }
        for (unsigned i = el.children.length; i-- > 0;) pilha.push_back(static_cast<const GumboNode*>(el.children.data[i]));
    }
    return alvos;
}

std::string _arquivo_parcial(const std::string& destino) {
    const auto barra = destino.find_last_of("/\\");
    const std::string pasta = barra == std::string::npos ? std::string{} : destino.substr(0, barra + 1);
    const std::string nome = barra == std::string::npos ? destino : destino.substr(barra + 1);
    return pasta + NOME_PARCIAL + (nome == "Instala.exe" ? ".instalador" : ".atualizacao");
}

std::optional<long long> _total_do_intervalo(const std::string& contentRange, long long desde) {
    // "bytes N-M/T": the rest from N asked for, of a file of T bytes.
    const std::string inicio = "bytes " + std::to_string(desde) + "-";
    if (contentRange.rfind(inicio, 0) != 0) return std::nullopt;
    const auto barra = contentRange.find('/');
    if (barra == std::string::npos) return std::nullopt;
    try {
        std::size_t n = 0;
        const std::string fim = contentRange.substr(inicio.size(), barra - inicio.size());
        const long long ultimo = std::stoll(fim, &n);
        if (n != fim.size()) return std::nullopt;
        const std::string t = contentRange.substr(barra + 1);
        const long long total = std::stoll(t, &n);
        if (n != t.size() || ultimo + 1 != total || total <= desde) return std::nullopt;
        return total;
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

void _download_stream_to_file(HttpResponse& response, const std::string& destino, int etapa_base, int etapa_span,
                              const std::string& status_prefix, long long desde, const std::string& origem) {
    const auto cabecalho = response.header("content-length");
    long long total_length = cabecalho ? inteiroDoCabecalho(*cabecalho) : 0;
    const bool continuando = desde > 0 && response.status() == 206;
    const auto nomeDoArquivo = destino.substr(destino.find_last_of("/\\") + 1);
    if (continuando) {
        // Only the rest from where the partial file ends: any other part would corrupt it.
        const auto intervalo = response.header("content-range");
        const auto total = intervalo ? _total_do_intervalo(*intervalo, desde) : std::nullopt;
        if (!total)
            throw NetworkError("O servidor de downloads respondeu com outra parte do arquivo (" + intervalo.value_or("") +
                               ") do que a pedida (a partir do byte " + std::to_string(desde) + ").");
        total_length = *total;
    }

    // The body goes to a name of its own and takes the file's name only once complete, so that
    // nobody — this machine's next run, a workstation reading the share meanwhile — ever starts a
    // half-downloaded program. Each file has its own ("parcial.instalador", "parcial.atualizacao"),
    // names that neither the installer nor the update search can take (their stem "parcial" has 7
    // characters and is not "Instala"); after a failure it stays, with what was received.
    const std::string parcial = _arquivo_parcial(destino);
    if (!origem.empty()) {
        DownloadParcial p{.arquivo = parcial, .origem = origem, .total = total_length, .dataNoServidor = {},
                          .etag = response.header("etag").value_or(""),
                          .ultimaModificacao = response.header("last-modified").value_or("")};
        // A continuation keeps what the server said of the file when the download began.
        if (continuando)
            if (const auto antes = downloadParcial(parcial)) p = {antes->arquivo, antes->origem, total_length,
                                                                  {}, antes->etag, antes->ultimaModificacao};
        anotarDownloadParcial(p);
    }
    OutputFile arquivo(parcial, 0, continuando);
    long long recebido = continuando ? desde : 0;
    response.lerCorpo(BLOCO_HTTPS, [&](std::string_view bloco) {
        if (bloco.empty()) return;
        arquivo.escrever(bloco.data(), bloco.size());
        recebido += static_cast<long long>(bloco.size());
        if (total_length > 0) {
            const long long perc_local =
                static_cast<long long>(std::trunc(static_cast<double>(recebido) / static_cast<double>(total_length) * 100.0));
            const long long perc_global =
                etapa_base + static_cast<long long>(std::trunc(static_cast<double>(perc_local) * etapa_span / 100.0));
            _emit_progress(static_cast<double>(perc_global), 100,
                           status_prefix + ": " + std::to_string(perc_local) + "%");
        }
    });
    arquivo.fechar();
    // The file on the disk is the whole file the server announced, or nothing takes its name.
    _conferir_gravado(parcial, recebido);
    if (total_length > 0 && recebido != total_length)
        throw NetworkError("O download de " + nomeDoArquivo + " terminou com " + std::to_string(recebido) + " de " +
                           std::to_string(total_length) + " bytes anunciados pelo servidor de downloads.");
    auto& arquivos = platform::machine().files();
    try {
        // The antivirus opens the fresh file as soon as it is closed.
        platform::aposArquivoEmUso(platform::machine().clock(), [&] { arquivos.replaceFile(parcial, destino); });
        if (!origem.empty()) concluirDownloadParcial(parcial);
        _registrar_download_concluido(destino);
    } catch (const WindowsCallError& e) {
        // Access denied is as likely the installer itself, open or held, as the fresh file.
        throw IoError(platform::comCausaDaRetencao("Não foi possível gravar o arquivo '" + destino + "': " + e.what(),
                                                   platform::ehAcessoNegado(e.code()) ? destino : parcial, e.code()));
    }
}

namespace {

// A validator a continuation may send as If-Range: a strong ETag, else the date of the last
// change. A weak ETag ("W/...") cannot stand for the very bytes, so it does not serve.
std::string validadorForte(const DownloadParcial& p) {
    if (!p.etag.empty() && p.etag.rfind("W/", 0) != 0) return p.etag;
    return p.ultimaModificacao;
}

// GET `url` for `destino`, continuing the partial file of a resumed run when the record says it
// came from this URL and the server still has that same file: the response and where it
// continues from (0 when from the start, the partial then truncated).
std::pair<std::unique_ptr<HttpResponse>, long long> pedirContinuando(HttpsClient& cliente, const std::string& url,
                                                                     const std::string& destino) {
    const std::string parcial = _arquivo_parcial(destino);
    const auto p = downloadParcial(parcial);
    const long long n = p && p->origem == url ? tamanhoDoArquivo(parcial).value_or(0) : 0;
    if (n <= 0) return {cliente.get(url), 0};
    const std::string nome = destino.substr(destino.find_last_of("/\\") + 1);
    const std::string validador = validadorForte(*p);
    if (validador.empty() || p->total <= 0 || n >= p->total) {
        _ui_print("O servidor de downloads não informou a versão de " + nome +
                  " quando o download começou; sem ela não se pode continuar o download interrompido: ele será "
                  "baixado desde o início.");
        return {cliente.get(url), 0};
    }
    auto resposta = cliente.get(url, n, validador);
    if (resposta->status() == 206) {
        const auto intervalo = resposta->header("content-range");
        const auto total = intervalo ? _total_do_intervalo(*intervalo, n) : std::nullopt;
        const auto etag = resposta->header("etag");
        if (total && *total == p->total && (!etag || p->etag.empty() || *etag == p->etag)) {
            _ui_print("Continuando o download interrompido de " + nome + " a partir de " + std::to_string(n) + " bytes.");
            return {std::move(resposta), n};
        }
        _ui_print("O arquivo " + nome + " mudou no servidor de downloads desde o download interrompido (" +
                  std::to_string(p->total) + " bytes antes, " + intervalo.value_or("?") +
                  " agora): ele será baixado desde o início.");
        resposta.reset();
        return {cliente.get(url), 0};
    }
    if (resposta->status() == 416) {
        _ui_print("O servidor de downloads recusou continuar o download interrompido de " + nome +
                  " (resposta 416): o que foi baixado foi descartado e ele será baixado desde o início.");
        resposta.reset();
        return {cliente.get(url), 0};
    }
    if (resposta->status() == 200)
        _ui_print("O servidor de downloads enviou " + nome +
                  " inteiro em vez do restante (o arquivo mudou desde o download interrompido, ou o servidor não "
                  "permite continuar downloads): ele será baixado desde o início.");
    return {std::move(resposta), 0};
}

// A file request that went well: the whole file, or the rest asked for.
bool respostaBoa(const HttpResponse& r, long long desde) { return r.status() == 200 || (desde > 0 && r.status() == 206); }

}  // namespace

bool baixaArquivos() {
    try {
        HttpsClient cliente;
        _emit_status("Executando: Baixar arquivos de instalação e atualização");

        const std::string base = "https://" + settings().DOWNLOAD_HOST;
        const std::string urlInstalacao = base + "/instalacao/contabil/";
        const auto pasta_recente = _pasta_mais_recente(lerListagem(cliente, urlInstalacao));
        if (!pasta_recente)
            throw NotFoundError("Nenhuma pasta de versão foi encontrada na listagem de instalação.");

        {
            const std::string url = urlInstalacao + _segmento_da_url(*pasta_recente) + "Instala.exe";
            const std::string destino = std::string(diretorio_pasta_instalar) + "/Instala.exe";
            auto [resposta, desde] = pedirContinuando(cliente, url, destino);
            if (respostaBoa(*resposta, desde)) {
                _ui_print("Baixando o arquivo de instalação.");
                _download_stream_to_file(*resposta, destino, 5, 45, "Download Instala.exe", desde, url);
                _ui_print("O arquivo de instalação foi baixado com sucesso!");
                _registrar_fato("Instalador", "Instala.exe baixado do servidor de downloads (versão " +
                                                  pasta_recente->substr(0, pasta_recente->find('/')) + ") para " +
                                                  diretorio_pasta_instalar + ".",
                                std::string(diretorio_pasta_instalar) + "\\Instala.exe");
            } else {
                _ui_print("Não foi possível baixar o arquivo de instalação.");
            }
        }

        const std::string urlAtualizacao =
            base + "/atualizacao/contabil/" + _segmento_da_url(*pasta_recente) + "atualizacoes/";
        const auto alvos = lerListagem(cliente, urlAtualizacao);
        try {
            const auto arquivo_recente = _atualizacao_mais_recente(alvos);
            if (!arquivo_recente) throw SemAtualizacao{};
            const std::string url = urlAtualizacao + _segmento_da_url(*arquivo_recente);
            const std::string destino = std::string(diretorio_pasta_instalar) + "/" + *arquivo_recente;
            auto [resposta, desde] = pedirContinuando(cliente, url, destino);
            if (respostaBoa(*resposta, desde)) {
                _ui_print("Baixando o arquivo de atualização.");
                _download_stream_to_file(*resposta, destino, 50, 45, "Download atualização", desde, url);
                _ui_print("O arquivo de atualização foi baixado com sucesso!");
                _registrar_fato("Atualização", *arquivo_recente + " baixado do servidor de downloads para " +
                                                   diretorio_pasta_instalar + ".",
                                std::string(diretorio_pasta_instalar) + "\\" + *arquivo_recente);
            } else {
                _ui_print("Não foi possível baixar o arquivo de atualização.");
            }
        } catch (const SemAtualizacao&) {
            _ui_print("Não foi encontrado nenhum arquivo de atualização para essa versão.");
            _registrar_fato("Atualização", "Nenhum arquivo de atualização encontrado para essa versão.");
        }
        return true;
    } catch (...) {
        _ui_print("Erro ao baixar os arquivos de instalação e atualização: " + textoDaFalha(std::current_exception()));
        return false;
    }
}

}  // namespace trevalo
