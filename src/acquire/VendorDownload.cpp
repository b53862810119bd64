// Portable.
#include "acquire/VendorDownload.h"

#include <curl/curl.h>
#include <gumbo.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

#include "acquire/ArquivoSaida.h"
#include "engine/Channel.h"
#include "engine/Errors.h"
#include "engine/Settings.h"
#include "engine/TimeLimits.h"

#if defined(TREVALO_CURL_OPENSSL)
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#endif

namespace trevalo {

namespace {

std::atomic<double> limiteParada{limites::TRANSFERENCIA_PARADA};

constexpr std::size_t TAMANHO_BLOCO = 65536;
// A listing is a page of links; more than this is no listing, and is not held in memory.
constexpr std::size_t LISTAGEM_MAXIMA = 8u << 20;
// The HTML parser spends time that grows with the square of the nesting depth (100 000 nested
// blocks take it 19 s); a page with more tags than this is refused before it is parsed.
constexpr std::size_t MARCAS_MAXIMAS = 100'000;
// As many redirects as an ordinary HTTP client follows before it gives up.
constexpr long REDIRECIONAMENTOS_MAXIMOS = 30;

[[noreturn]] void falhaCurl(CURLcode codigo, const char* detalhe) {
    const std::string texto = detalhe && *detalhe ? std::string(detalhe) : std::string(curl_easy_strerror(codigo));
    if (codigo == CURLE_COULDNT_RESOLVE_HOST) throw HostNotFoundError(texto);
    throw NetworkError(texto);
}

void exigir(CURLcode codigo) {
    if (codigo != CURLE_OK) falhaCurl(codigo, nullptr);
}

#if defined(TREVALO_CURL_OPENSSL)
// Adds the certificates of the CA file to the store that already holds the system's, so that
// the extra CA is trusted besides them and verification stays on.
CURLcode acrescentarCa(CURL*, void* sslctx, void* arquivo) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    FILE* f = std::fopen(static_cast<const char*>(arquivo), "rb");
    if (!f) return CURLE_SSL_CACERT_BADFILE;
    int lidos = 0;
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, cert);
        X509_free(cert);
        ++lidos;
    }
    std::fclose(f);
    return lidos > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}
#endif

class ClienteHttp;

// One request of the client, from its headers to the end of its body.
class RespostaCurl final : public RespostaHttp {
public:
    explicit RespostaCurl(ClienteHttp& cliente) : cliente_(cliente) {}
    ~RespostaCurl() override;
    long status() const override { return status_; }
    std::optional<std::string> header(std::string_view nome) const override;
    void lerCorpo(std::size_t tamanhoMaximo, const std::function<void(std::string_view)>& receber) override;
    std::string lerTudo();

    void abrir(const std::string& url);

private:
    friend class ClienteHttp;
    static std::size_t aoReceber(char* dados, std::size_t, std::size_t n, void* eu);
    // Runs the transfer until `parar` says so or it ends.
    void conduzir(bool ateOCorpo);
    void entregar(std::string_view dados);

    ClienteHttp& cliente_;
    long status_ = 0;
    bool ativo_ = false;        // in the multi handle
    bool terminado_ = false;
    bool pausado_ = false;      // held at its first body bytes, waiting for lerCorpo
    bool lendo_ = false;
    CURLcode resultado_ = CURLE_OK;
    std::exception_ptr falha_;  // of the receiver, rethrown unchanged
    std::size_t tamanhoMaximo_ = TAMANHO_BLOCO;
    const std::function<void(std::string_view)>* receber_ = nullptr;
    std::string acumulado_;
};

// One HTTP client for one operation: one handle, so that connections and cookies carry over.
class ClienteHttp {
public:
    ClienteHttp() : multi_(curl_multi_init()), easy_(curl_easy_init()) {
        if (!multi_ || !easy_) throw NetworkError("Não foi possível iniciar o cliente HTTP.");
        erro_[0] = '\0';
        exigir(curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, erro_));
        exigir(curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, ""));
        exigir(curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L));
        exigir(curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, REDIRECIONAMENTOS_MAXIMOS));
        exigir(curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "https"));
        exigir(curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
        exigir(curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L));
        exigir(curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L));
        exigir(curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L));
        exigir(curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(TAMANHO_BLOCO)));
        const long parada = std::max(1L, std::lround(limiteTransferenciaParada()));
        exigir(curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L));
        exigir(curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, parada));
        exigir(curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &RespostaCurl::aoReceber));
        caFile_ = settings().CA_FILE;
        if (!caFile_.empty()) {
#if defined(TREVALO_CURL_OPENSSL)
            exigir(curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &acrescentarCa));
            exigir(curl_easy_setopt(easy_, CURLOPT_SSL_CTX_DATA, caFile_.c_str()));
#else
            exigir(curl_easy_setopt(easy_, CURLOPT_CAINFO, caFile_.c_str()));
#endif
        }
    }
    ~ClienteHttp() {
        curl_easy_cleanup(easy_);
        curl_multi_cleanup(multi_);
    }
    ClienteHttp(const ClienteHttp&) = delete;
    ClienteHttp& operator=(const ClienteHttp&) = delete;

    // GET `url`; returns once the final response's headers are in.
    std::unique_ptr<RespostaCurl> get(const std::string& url) {
        auto r = std::make_unique<RespostaCurl>(*this);
        r->abrir(url);
        return r;
    }

    CURLM* multi_;
    CURL* easy_;
    char erro_[CURL_ERROR_SIZE];
    std::string caFile_;
};

RespostaCurl::~RespostaCurl() {
    // A body that nobody read is dropped with its connection.
    if (ativo_) curl_multi_remove_handle(cliente_.multi_, cliente_.easy_);
}

void RespostaCurl::abrir(const std::string& url) {
    cliente_.erro_[0] = '\0';
    exigir(curl_easy_setopt(cliente_.easy_, CURLOPT_URL, url.c_str()));
    exigir(curl_easy_setopt(cliente_.easy_, CURLOPT_WRITEDATA, this));
    if (curl_multi_add_handle(cliente_.multi_, cliente_.easy_) != CURLM_OK)
        throw NetworkError("Não foi possível iniciar a requisição HTTP.");
    ativo_ = true;
    conduzir(true);
    if (terminado_ && resultado_ != CURLE_OK) falhaCurl(resultado_, cliente_.erro_);
    curl_easy_getinfo(cliente_.easy_, CURLINFO_RESPONSE_CODE, &status_);
}

std::size_t RespostaCurl::aoReceber(char* dados, std::size_t, std::size_t n, void* eu) {
    auto* r = static_cast<RespostaCurl*>(eu);
    if (!r->lendo_) {
        // The headers are complete: hold the body until someone reads it.
        r->pausado_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (n == 0) return 0;
    try {
        r->entregar(std::string_view(dados, n));
    } catch (...) {
        r->falha_ = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

void RespostaCurl::entregar(std::string_view dados) {
    // Chunks are handed over full, as a streaming client reads them, except the last.
    while (!dados.empty()) {
        if (acumulado_.empty() && dados.size() >= tamanhoMaximo_) {
            (*receber_)(dados.substr(0, tamanhoMaximo_));
            dados.remove_prefix(tamanhoMaximo_);
            continue;
        }
        const std::size_t cabe = std::min(tamanhoMaximo_ - acumulado_.size(), dados.size());
        acumulado_.append(dados.data(), cabe);
        dados.remove_prefix(cabe);
        if (acumulado_.size() == tamanhoMaximo_) {
            (*receber_)(acumulado_);
            acumulado_.clear();
        }
    }
}

void RespostaCurl::conduzir(bool ateOCorpo) {
    while (!terminado_ && !(ateOCorpo && pausado_)) {
        int correndo = 0;
        if (curl_multi_perform(cliente_.multi_, &correndo) != CURLM_OK)
            throw NetworkError("Falha interna do cliente HTTP.");
        int restantes = 0;
        while (CURLMsg* m = curl_multi_info_read(cliente_.multi_, &restantes)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == cliente_.easy_) {
                terminado_ = true;
                resultado_ = m->data.result;
            }
        }
        if (terminado_ || (ateOCorpo && pausado_)) break;
        curl_multi_poll(cliente_.multi_, nullptr, 0, 1000, nullptr);
    }
    if (terminado_ && ativo_) {
        curl_multi_remove_handle(cliente_.multi_, cliente_.easy_);
        ativo_ = false;
    }
}

std::optional<std::string> RespostaCurl::header(std::string_view nome) const {
    curl_header* h = nullptr;
    const std::string n(nome);
    if (curl_easy_header(cliente_.easy_, n.c_str(), 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h)
        return std::nullopt;
    return std::string(h->value ? h->value : "");
}

void RespostaCurl::lerCorpo(std::size_t tamanhoMaximo, const std::function<void(std::string_view)>& receber) {
    tamanhoMaximo_ = std::max<std::size_t>(1, tamanhoMaximo);
    receber_ = &receber;
    lendo_ = true;
    if (pausado_ && !terminado_) {
        pausado_ = false;
        // Resuming may hand over the held bytes at once, inside this call.
        const CURLcode c = curl_easy_pause(cliente_.easy_, CURLPAUSE_CONT);
        if (falha_) std::rethrow_exception(falha_);
        if (c != CURLE_OK) falhaCurl(c, cliente_.erro_);
    }
    conduzir(false);
    if (falha_) std::rethrow_exception(falha_);
    if (resultado_ != CURLE_OK) falhaCurl(resultado_, cliente_.erro_);
    if (!acumulado_.empty()) {
        std::string ultimo;
        ultimo.swap(acumulado_);
        receber(ultimo);
    }
}

std::string RespostaCurl::lerTudo() {
    std::string corpo;
    lerCorpo(TAMANHO_BLOCO, [&](std::string_view bloco) {
        if (corpo.size() + bloco.size() > LISTAGEM_MAXIMA)
            throw NetworkError("A listagem do servidor passa de " + std::to_string(LISTAGEM_MAXIMA >> 20) + " MiB.");
        corpo.append(bloco);
    });
    return corpo;
}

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

// A listing's name as one segment of the request's path: what a path segment may not hold
// (blanks, "#", "?", letters beyond ASCII) is percent-escaped; an escape already there stays.
// A release folder keeps its closing "/".
std::string segmentoDaUrl(const std::string& nome) {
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

// The greatest by plain code-point order (UTF-8 bytes compare in that order).
std::optional<std::string> maior(const std::vector<std::string>& alvos, bool (*aceita)(const std::string&)) {
    std::optional<std::string> r;
    for (const auto& a : alvos)
        if (aceita(a) && (!r || *r < a)) r = a;
    return r;
}

std::vector<std::string> lerListagem(ClienteHttp& cliente, const std::string& url) {
    auto resposta = cliente.get(url);
    return _links_da_listagem(resposta->lerTudo());
}

// The inner guard's failure: taking the first of an empty list.
struct SemAtualizacao {};

}  // namespace

double limiteTransferenciaParada() { return limiteParada.load(); }
void definirLimiteTransferenciaParada(double segundos) { limiteParada.store(segundos); }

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

void _download_stream_to_file(RespostaHttp& response, const std::string& destino, int etapa_base, int etapa_span,
                              const std::string& status_prefix) {
    const auto cabecalho = response.header("content-length");
    const long long total_length = cabecalho ? inteiroDoCabecalho(*cabecalho) : 0;

    // The body goes to a name of its own and takes the file's name only once complete, so that
    // nobody — this machine's next run, a workstation reading the share meanwhile — ever starts a
    // half-downloaded program. "parcial" is a name that neither the installer nor the update
    // search can take (its stem has 7 characters and it is not "Instala.exe"); after a failure it
    // stays, with what was received.
    const auto barra = destino.find_last_of("/\\");
    const std::string parcial = (barra == std::string::npos ? std::string{} : destino.substr(0, barra + 1)) + NOME_PARCIAL;
    ArquivoSaida arquivo(parcial);
    long long recebido = 0;
    response.lerCorpo(TAMANHO_BLOCO, [&](std::string_view bloco) {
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
    auto& arquivos = platform::machine().files();
    std::error_code ec;
    std::filesystem::rename(arquivos.native(parcial), arquivos.native(destino), ec);
    if (ec) throw IoError("Não foi possível gravar o arquivo '" + destino + "': " + ec.message());
}

bool baixaArquivos() {
    try {
        ClienteHttp cliente;
        _emit_status("Executando: Baixar arquivos de instalação e atualização");

        const std::string base = "https://" + settings().DOWNLOAD_HOST;
        const std::string urlInstalacao = base + "/instalacao/contabil/";
        const auto pasta_recente = maior(lerListagem(cliente, urlInstalacao), ehPastaDeVersao);
        if (!pasta_recente)
            throw NotFoundError("Nenhuma pasta de versão foi encontrada na listagem de instalação.");

        {
            auto resposta = cliente.get(urlInstalacao + segmentoDaUrl(*pasta_recente) + "Instala.exe");
            if (resposta->status() == 200) {
                _ui_print("Baixando o arquivo de instalação.");
                _download_stream_to_file(*resposta, std::string(diretorio_pasta_instalar) + "/Instala.exe", 5, 45,
                                         "Download Instala.exe");
                _ui_print("O arquivo de instalação foi baixado com sucesso!");
            } else {
                _ui_print("Não foi possível baixar o arquivo de instalação.");
            }
        }

        const std::string urlAtualizacao =
            base + "/atualizacao/contabil/" + segmentoDaUrl(*pasta_recente) + "atualizacoes/";
        const auto alvos = lerListagem(cliente, urlAtualizacao);
        try {
            const auto arquivo_recente = maior(alvos, ehArquivoDeAtualizacao);
            if (!arquivo_recente) throw SemAtualizacao{};
            auto resposta = cliente.get(urlAtualizacao + segmentoDaUrl(*arquivo_recente));
            if (resposta->status() == 200) {
                _ui_print("Baixando o arquivo de atualização.");
                _download_stream_to_file(*resposta, std::string(diretorio_pasta_instalar) + "/" + *arquivo_recente,
                                         50, 45, "Download atualização");
                _ui_print("O arquivo de atualização foi baixado com sucesso!");
            } else {
                _ui_print("Não foi possível baixar o arquivo de atualização.");
            }
        } catch (const SemAtualizacao&) {
            _ui_print("Não foi encontrado nenhum arquivo de atualização para essa versão.");
        }
        return true;
    } catch (...) {
        _ui_print("Erro ao baixar os arquivos de instalação e atualização: " + textoDaFalha(std::current_exception()));
        return false;
    }
}

}  // namespace trevalo
