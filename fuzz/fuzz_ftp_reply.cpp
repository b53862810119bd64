// The FTP server's replies on the control connection, as the session reads them: the input is
// everything the server sends, over a real loopback connection, and then the server closes it.
// The session greets, logs in, asks where it is, changes folder, asks a size and quits, as the
// database step does, as far as the replies let it.
// Properties: a command's answer is a reply of the expected class (1xx to 3xx, or 2xx where a
// completion is needed); an error reply carries its three-digit code, 400 to 599; a reply is
// bounded; every way of failing is one of the session's own (no other exception, no hang).
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzSupport.h"
#include "acquire/FtpSession.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"

using namespace trevalo;
using trevalo::fuzz::propriedade;

namespace {

// A reply of several lines is held up to the session's bound, which this build makes small
// (TREVALO_FTP_RESPOSTA_MAXIMA) so that the fuzzer's inputs cross it.
constexpr std::size_t RESPOSTA_MAXIMA = TREVALO_FTP_RESPOSTA_MAXIMA;

Poco::Net::ServerSocket& servidor() {
    static Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
    return s;
}

void conferirResposta(const std::string& r, bool concluida) {
    propriedade(!r.empty(), "a reply is not empty");
    propriedade(r.find('\n') == std::string::npos || r.size() <= RESPOSTA_MAXIMA, "a reply is bounded");
    propriedade(r[0] >= '1' && r[0] <= (concluida ? '2' : '3'), "an answer is a reply of the expected class");
    if (concluida) propriedade(r[0] == '2', "a completion is a 2xx reply");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // A reply that stops coming ends the session after this long; here the server has closed.
    static const bool limite = (definirLimiteTransferenciaParada(2), true);
    (void)limite;
    Poco::Net::StreamSocket cliente;
    cliente.connect(servidor().address());
    Poco::Net::StreamSocket lado = servidor().acceptConnection();
    // Everything the server says, then it closes: the socket's buffers hold the fuzzer's inputs.
    lado.setSendBufferSize(1 << 20);
    std::size_t enviado = 0;
    while (enviado < tamanho) {
        const int n = lado.sendBytes(dados + enviado, static_cast<int>(tamanho - enviado));
        if (n <= 0) break;
        enviado += static_cast<std::size_t>(n);
    }
    lado.shutdownSend();

    FtpSession sessao(cliente);
    try {
        sessao.lerBoasVindas();
        sessao.login("usuario", "senha");
        sessao.pwd();
        sessao.cwd("clientes");
        sessao.cwd("..");
        conferirResposta(sessao.enviar("SIZE banco.zip"), false);
        conferirResposta(sessao.comandoConcluido("TYPE I"), true);
        sessao.quit();
    } catch (const FtpReplyError& e) {
        const std::string r = e.what();
        propriedade(r.find('\n') == std::string::npos || r.size() <= RESPOSTA_MAXIMA, "an error reply is bounded");
        propriedade(e.code() >= 400 && e.code() <= 599, "an error reply carries its code, 400 to 599");
        propriedade(std::string(e.what()).compare(0, 3, std::to_string(e.code())) == 0, "the code is the reply's first three digits");
    } catch (const FtpConnectionClosed&) {
    } catch (const NetworkError&) {
    } catch (const std::runtime_error& e) {
        // The session's unexpected reply (a 3xx where a 2xx belongs, a line that is no reply).
        propriedade(std::string(e.what()).rfind("Resposta inesperada do servidor FTP: ", 0) == 0,
                    "every failure is one of the session's own");
    }
    return 0;
}
