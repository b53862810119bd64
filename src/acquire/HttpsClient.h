// Portable. The HTTPS client of the vendor downloads, on libcurl: one client for one operation, on
// one handle, so that connections and cookies carry over. HTTPS only, redirects to HTTPS only,
// certificates always checked (the settings' CA_FILE is trusted besides the system's CAs), and a
// transfer that moves no byte for limiteTransferenciaParada() seconds fails.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Cancellation.h"

namespace trevalo {

// The size of the pieces the client reads and hands over.
inline constexpr std::size_t BLOCO_HTTPS = 65536;

// An HTTP response opened for streaming: its headers are readable, its body not read yet.
class HttpResponse {
public:
    virtual ~HttpResponse() = default;
    virtual long status() const = 0;
    // The value of a header of the final response, by name without regard to case.
    virtual std::optional<std::string> header(std::string_view nome) const = 0;
    // Reads the body to its end, handing it over in chunks of at most `tamanhoMaximo` bytes, none
    // empty. Throws NetworkError or HostNotFoundError; a failure of `receber` stops the transfer
    // and comes out unchanged.
    virtual void lerCorpo(std::size_t tamanhoMaximo, const std::function<void(std::string_view)>& receber) = 0;
};

// The certificate checks as the client handed them to curl. The tests read them back where the
// TLS library itself proves nothing (Wine's Schannel accepts any certificate), so that a client
// that turned a check off fails there too.
struct VerificacaoTls {
    long verificarPar = -1;    // CURLOPT_SSL_VERIFYPEER; -1: never set
    long verificarHost = -1;   // CURLOPT_SSL_VERIFYHOST
    long opcoesSsl = -1;       // CURLOPT_SSL_OPTIONS: revocation best-effort, nothing else relaxed
    std::string protocolos;    // CURLOPT_PROTOCOLS_STR
    std::string protocolosDeRedirecionamento;  // CURLOPT_REDIR_PROTOCOLS_STR
    std::string caFile;        // the extra CA file given to the TLS library; empty: none
};

class HttpsClient {
public:
    // Throws NetworkError when the client cannot be set up.
    HttpsClient();
    ~HttpsClient();
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;

    // GET `url`; returns once the final response's headers are in. Throws NetworkError or
    // HostNotFoundError. A body that nobody reads is dropped with its connection.
    std::unique_ptr<HttpResponse> get(const std::string& url);
    // GET `url` from byte `desde` on (a range request, to continue a download): a server that
    // takes the range answers 206 with the rest; one that does not, 200 with the whole.
    // `seAinda`: a validator (an ETag or a Last-Modified date) sent as If-Range, so that a server
    // whose file is no longer that one answers 200 with the whole new file instead of a part of it.
    std::unique_ptr<HttpResponse> get(const std::string& url, long long desde, const std::string& seAinda = {});
    // HEAD `url`: the final response's status and headers, without a body.
    std::unique_ptr<HttpResponse> cabecalhos(const std::string& url);

    const VerificacaoTls& verificacaoTls() const;

    // Each request from now on, connection and whole transfer, ends within `segundos` (the checks
    // before a run, which must not wait long on a server that does not answer).
    void limitarTempo(double segundos);
    // Each request from now on asks `parar` every few tenths of a second while it waits, and ends
    // with InterruptedError when it says so; the connection is dropped with the client.
    void pararQuando(DeveParar parar);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace trevalo
