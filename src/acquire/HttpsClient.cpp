// Portable.
#include "acquire/HttpsClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/Text.h"
#include "base/TimeLimits.h"
#include "platform/Machine.h"
#include "run/Channel.h"
#include "run/Settings.h"

#if defined(TREVALO_CURL_OPENSSL)
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#endif

namespace trevalo {

namespace {

// As many redirects as an ordinary HTTP client follows before it gives up.
constexpr long REDIRECIONAMENTOS_MAXIMOS = 30;

// What failed, in Portuguese, before curl's own English text, which stays whole for whoever reads
// the log.
const char* oQueFalhou(CURLcode codigo) {
    switch (codigo) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return "O nome do servidor não foi encontrado";
        case CURLE_COULDNT_CONNECT: return "Não foi possível conectar ao servidor";
        case CURLE_OPERATION_TIMEDOUT: return "O servidor não respondeu dentro do tempo limite";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM: return "A conexão segura (TLS) com o servidor falhou";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING: return "A conexão com o servidor caiu durante a transferência";
        default: return "Falha na comunicação HTTPS";
    }
}

[[noreturn]] void falhaCurl(CURLcode codigo, const char* detalhe) {
    const std::string texto = std::string(oQueFalhou(codigo)) + ": " +
                              (detalhe && *detalhe ? std::string(detalhe) : std::string(curl_easy_strerror(codigo)));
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
class RespostaCurl final : public HttpResponse {
public:
    explicit RespostaCurl(ClienteHttp& cliente) : cliente_(cliente) {}
    ~RespostaCurl() override;
    long status() const override { return status_; }
    std::optional<std::string> header(std::string_view nome) const override;
    void lerCorpo(std::size_t tamanhoMaximo, const std::function<void(std::string_view)>& receber) override;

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
    std::size_t tamanhoMaximo_ = BLOCO_HTTPS;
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
        // Each check is recorded with the value curl gets, in the same call.
        const auto numero = [this](CURLoption opcao, long valor, long& anotado) {
            exigir(curl_easy_setopt(easy_, opcao, valor));
            anotado = valor;
        };
        const auto texto = [this](CURLoption opcao, const char* valor, std::string& anotado) {
            exigir(curl_easy_setopt(easy_, opcao, valor));
            anotado = valor;
        };
        texto(CURLOPT_PROTOCOLS_STR, "https", verificacao_.protocolos);
        texto(CURLOPT_REDIR_PROTOCOLS_STR, "https", verificacao_.protocolosDeRedirecionamento);
        numero(CURLOPT_SSL_VERIFYPEER, 1L, verificacao_.verificarPar);
        numero(CURLOPT_SSL_VERIFYHOST, 2L, verificacao_.verificarHost);
        // Revocation is checked where it can be: an offline CRL or OCSP server, or an antivirus
        // that inspects TLS with its own root (whose certificates name no revocation server),
        // would otherwise fail every download with Schannel. Chain and name stay strict.
        numero(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT), verificacao_.opcoesSsl);
        // An office proxy that asks who the user is (407 with Negotiate or NTLM) gets the Windows
        // user's own logon through SSPI, which the empty name and password ask for: nothing to
        // keep or type, and no password ever sent as Basic would.
        exigir(curl_easy_setopt(easy_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM)));
        exigir(curl_easy_setopt(easy_, CURLOPT_PROXYUSERPWD, ":"));
        exigir(curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L));
        exigir(curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(BLOCO_HTTPS)));
        const long parada = std::max(1L, std::lround(limiteTransferenciaParada()));
        exigir(curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L));
        exigir(curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, parada));
        exigir(curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &RespostaCurl::aoReceber));
        caFile_ = settings().CA_FILE;
        if (!caFile_.empty()) {
#if defined(TREVALO_CURL_OPENSSL)
            exigir(curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &acrescentarCa));
            texto(CURLOPT_SSL_CTX_DATA, caFile_.c_str(), verificacao_.caFile);
#else
            texto(CURLOPT_CAINFO, caFile_.c_str(), verificacao_.caFile);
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
    std::unique_ptr<RespostaCurl> get(const std::string& url, long long desde = 0, bool soCabecalhos = false,
                                      const std::string& seAinda = {}) {
        exigir(curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L));
        if (soCabecalhos) exigir(curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L));
        // CURLOPT_RANGE rather than a resume offset: a server without ranges answers 200 with the
        // whole body, which is then taken from the start instead of failing.
        const std::string intervalo = std::to_string(desde) + "-";
        exigir(curl_easy_setopt(easy_, CURLOPT_RANGE, desde > 0 ? intervalo.c_str() : nullptr));
        // The validator came from a server: a line end in it would add a header of its own.
        if (seAinda.find_first_of("\r\n") != std::string::npos)
            throw NetworkError("Validador inválido recebido do servidor de downloads.");
        cabecalhos_.reset(desde > 0 && !seAinda.empty() ? curl_slist_append(nullptr, ("If-Range: " + seAinda).c_str())
                                                        : nullptr);
        exigir(curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, cabecalhos_.get()));
        definirProxy(url);
        auto r = std::make_unique<RespostaCurl>(*this);
        r->abrir(url);
        return r;
    }

    // The route Windows is set to for `url`: its proxy, or direct (a PAC script's DIRECT, a
    // bypassed host: no https_proxy variable either). With nothing set there, curl's own choice
    // stays: the https_proxy variable (minus no_proxy), else direct.
    void definirProxy(const std::string& url) {
        proxy_.clear();
        platform::ProxyRoute rota;
        try {
            if (platform::hasMachine()) rota = platform::machine().network().proxyFor(url);
        } catch (...) {
            // No answer from the system's proxy settings: as without a proxy set there.
        }
        if (!rota.note.empty()) _emit_log(rota.note);
        const char* opcao = nullptr;
        std::string endereco;
        if (rota.kind == platform::ProxyRoute::Kind::Proxy && !rota.proxy.empty()) {
            proxy_ = rota.proxy;
            endereco = "http://" + proxy_;
            opcao = endereco.c_str();
        } else if (rota.kind != platform::ProxyRoute::Kind::NotSet) {
            opcao = "";  // no proxy, whatever the environment says
        }
        exigir(curl_easy_setopt(easy_, CURLOPT_PROXY, opcao));
    }

    // The authentication schemes of the proxy's last answer to a CONNECT, as its
    // Proxy-Authenticate headers name them ("Negotiate", "NTLM", "Basic"): also a scheme that this
    // machine cannot answer (a Windows without the NTLM package), which curl does not count as
    // offered.
    std::vector<std::string> esquemasPedidos() const {
        std::vector<std::string> r;
        curl_header* h = nullptr;
        for (std::size_t i = 0;
             curl_easy_header(easy_, "Proxy-Authenticate", i, CURLH_CONNECT, -1, &h) == CURLHE_OK && h; ++i) {
            const std::string valor = h->value ? h->value : "";
            const std::string esquema = valor.substr(0, valor.find_first_of(" \t,"));
            if (!esquema.empty() && std::find(r.begin(), r.end(), esquema) == r.end()) r.push_back(esquema);
            if (i + 1 >= h->amount) break;
        }
        return r;
    }

    // A failure of a transfer that went through a proxy says so: an office's proxy that refuses
    // the vendor's host reads otherwise as the vendor's own failure; one that refuses the Windows
    // user says whom it refused.
    [[noreturn]] void falhar(CURLcode codigo) {
        long resposta = 0;
        curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &resposta);
        if (proxy_.empty() || !(resposta >= 300 || codigo == CURLE_COULDNT_CONNECT ||
                                codigo == CURLE_COULDNT_RESOLVE_PROXY || codigo == CURLE_PROXY ||
                                (resposta == 0 && codigo == CURLE_RECV_ERROR)))
            falhaCurl(codigo, erro_);
        const std::string detalhe = erro_[0] ? std::string(erro_) : std::string(curl_easy_strerror(codigo));
        const std::string liberar = "peça ao responsável pela rede que libere o acesso HTTPS ao servidor de downloads.";
        if (resposta == 407) {
            const auto esquemas = esquemasPedidos();
            std::string lista;
            bool integrada = esquemas.empty();
            for (const auto& e : esquemas) {
                lista += (lista.empty() ? "" : ", ") + e;
                const std::string m = minusculasAscii(e);
                if (m == "negotiate" || m == "ntlm" || m == "kerberos") integrada = true;
            }
            const std::string como = lista.empty() ? "resposta 407" : "resposta 407, autenticação " + lista;
            if (!integrada)
                throw NetworkError(
                    "O proxy " + proxy_ + ", configurado no Windows, pede usuário e senha (" + como + "): " + detalhe +
                    ". O Trevalo se identifica ao proxy apenas com o usuário do Windows (Negotiate ou NTLM): peça ao "
                    "responsável pela rede que o proxy aceite a autenticação integrada do Windows ou que libere o "
                    "acesso HTTPS ao servidor de downloads.");
            const std::string usuario = platform::hasMachine() ? platform::machine().facts().userName : std::string{};
            throw NetworkError(
                "O proxy " + proxy_ + ", configurado no Windows, recusou o usuário do Windows" +
                (usuario.empty() ? std::string{} : " (" + usuario + ")") + " (" + como + "): " + detalhe +
                ". Verifique se a sessão do Windows foi aberta com a conta do domínio (não uma conta local desta "
                "máquina) e se essa conta tem acesso à internet no proxy, ou " + liberar);
        }
        throw NetworkError("O proxy " + proxy_ + ", configurado no Windows, " +
                           (resposta >= 300 ? "recusou a conexão (resposta " + std::to_string(resposta) + ")"
                                            : std::string("não aceitou a conexão")) +
                           ": " + detalhe + ". Verifique o proxy nas configurações de Internet do Windows, ou " +
                           liberar);
    }

    CURLM* multi_;
    CURL* easy_;
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> cabecalhos_{nullptr, curl_slist_free_all};
    DeveParar parar_;
    char erro_[CURL_ERROR_SIZE];
    std::string caFile_;
    VerificacaoTls verificacao_;
    std::string proxy_;  // "host:port", empty without one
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
    if (terminado_ && resultado_ != CURLE_OK) cliente_.falhar(resultado_);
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
        if (cliente_.parar_ && cliente_.parar_()) throw InterruptedError("A requisição HTTPS foi interrompida.");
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
        const int espera = cliente_.parar_ ? static_cast<int>(limites::VERIFICACAO_PASSO * 1000) : 1000;
        curl_multi_poll(cliente_.multi_, nullptr, 0, espera, nullptr);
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
    // What arrived is handed over even when the transfer then broke off: a download continued
    // later starts after the last byte received, not after the last whole piece.
    if (!acumulado_.empty()) {
        std::string ultimo;
        ultimo.swap(acumulado_);
        receber(ultimo);
    }
    if (resultado_ != CURLE_OK) cliente_.falhar(resultado_);
}

}  // namespace

struct HttpsClient::Impl {
    ClienteHttp cliente;
};

const VerificacaoTls& HttpsClient::verificacaoTls() const { return impl_->cliente.verificacao_; }

HttpsClient::HttpsClient() : impl_(std::make_unique<Impl>()) {}

void HttpsClient::limitarTempo(double segundos) {
    const long ms = std::max(1L, std::lround(segundos * 1000));
    exigir(curl_easy_setopt(impl_->cliente.easy_, CURLOPT_CONNECTTIMEOUT_MS, ms));
    exigir(curl_easy_setopt(impl_->cliente.easy_, CURLOPT_TIMEOUT_MS, ms));
}
void HttpsClient::pararQuando(DeveParar parar) { impl_->cliente.parar_ = std::move(parar); }

HttpsClient::~HttpsClient() = default;

std::unique_ptr<HttpResponse> HttpsClient::get(const std::string& url) {
    return impl_->cliente.get(url);
}

std::unique_ptr<HttpResponse> HttpsClient::get(const std::string& url, long long desde, const std::string& seAinda) {
    return impl_->cliente.get(url, desde, false, seAinda);
}

std::unique_ptr<HttpResponse> HttpsClient::cabecalhos(const std::string& url) {
    return impl_->cliente.get(url, 0, true);
}

}  // namespace trevalo
