// Portable. One open, logged-in FTP control connection with passive data connections, for one
// step. Poco's session holds the socket; the replies are read here, line by line and bounded,
// because a reply cut short by the server must end the step, not loop. Network failures come out
// as the program's own (NetworkError, HostNotFoundError), error replies as FtpReplyError.
#pragma once

#include <Poco/Net/FTPClientSession.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Timespan.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Cancellation.h"

namespace trevalo {

// The blocks in which a transfer is handed over.
inline constexpr std::size_t BLOCO_FTP = 8192;

// The control connection closed under the session: neither an error reply nor, for the
// fallbacks that retry on network failures, one of those.
class FtpConnectionClosed : public std::runtime_error {
public:
    FtpConnectionClosed() : std::runtime_error("O servidor FTP encerrou a conexão.") {}
};

class FtpSession : public Poco::Net::FTPClientSession {
public:
    explicit FtpSession(const Poco::Net::StreamSocket& socket) : Poco::Net::FTPClientSession(socket, false) {}

    // `limite`: seconds a connection or a transfer may go without a byte; 0 takes the program's
    // bound for a stalled transfer. With `parar`, every wait of the session (the connection, a
    // reply, the data) asks it every few tenths of a second and ends with InterruptedError.
    static std::unique_ptr<FtpSession> conectar(const std::string& host, std::uint16_t porta, double limite = 0,
                                                DeveParar parar = {});

    // The server's greeting.
    void lerBoasVindas() { resposta(); }

    void login(const std::string& usuario, const std::string& senha);

    std::string pwd();

    void cwd(const std::string& pasta);

    // Sends the command and answers the reply line (1xx to 3xx); 4xx and 5xx are thrown.
    std::string enviar(const std::string& linha);

    // A command whose reply must be a completion (2xx).
    std::string comandoConcluido(const std::string& linha);

    // A transfer over a passive data connection: what arrives, in blocks of at most `bloco`
    // bytes, then the transfer's closing reply. The socket is read in larger pieces, which are
    // handed over block by block: fewer system calls, the same blocks.
    // `desde` > 0 asks the server to start there: REST goes right before the command, after PASV,
    // as the protocol wants. `aoComecar` learns, before any block, where the data starts: `desde`
    // when REST was answered 350, 0 when it was refused. A failure of `receber` ends the transfer
    // (the server's closing reply is read and dropped) and comes out unchanged.
    void transferir(const std::string& linha, std::size_t bloco, const std::function<void(const char*, std::size_t)>& receber,
                    long long desde = 0, const std::function<void(long long)>& aoComecar = {});

    // The lines of a listing, in ASCII type, without their line ends.
    std::vector<std::string> linhas(const std::string& comando);

    void quit() { comandoConcluido("QUIT"); }

private:
    static Poco::Timespan limite(double segundos = 0);
    Poco::Timespan parada_ = limite();
    DeveParar parar_;
    double segundosDeParada() const { return static_cast<double>(parada_.totalMicroseconds()) / 1e6; }

    // An unconnected socket whose waits honour `parar_`.
    Poco::Net::StreamSocket novoSoquete() const;

    // A peer that has gone must not end the process with a signal: it is a failure like another.
    void enviarLinha(const std::string& texto);

    std::string linha();

    // One reply, multi-line replies joined with "\n"; 4xx and 5xx thrown as FtpReplyError.
    std::string resposta();

    // PASV, then the command. The data connection goes to the control connection's host, not to
    // the address in the reply: a server may not send the client elsewhere.
    // `desde` > 0 sends REST between the two; answers where the data starts.
    Poco::Net::StreamSocket abrirDados(const std::string& comando, long long desde = 0, long long* comeca = nullptr);
};

}  // namespace trevalo
