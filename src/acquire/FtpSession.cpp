// Portable.
#include "acquire/FtpSession.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocketImpl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <regex>

#include "base/Errors.h"
#include "base/TimeLimits.h"

namespace trevalo {

namespace {

// Talks to an FTP server over one control connection, on which each command must be matched with
// its own reply before the next is sent. Plain commands take one reply; a transfer opens a passive
// data socket, waits for the opening reply, drains the data and then takes a closing reply.
// Connecting leaves the greeting unread, so it must be read before the login or the replies would
// lag one command behind. The stall limit and the stop callback given at connection also govern
// the later data sockets.
constexpr std::size_t LEITURA_DE_DADOS = 64 * 1024;
// A reply of more lines than fit here, or a listing longer than this, is no answer of an FTP
// server, and is not held in memory.
// The fuzz build sets a small one, so that its inputs of a few KiB reach the bound.
#ifdef TREVALO_FTP_RESPOSTA_MAXIMA
constexpr std::size_t RESPOSTA_MAXIMA = TREVALO_FTP_RESPOSTA_MAXIMA;
#else
constexpr std::size_t RESPOSTA_MAXIMA = 64 * 1024;
#endif
constexpr std::size_t LISTAGEM_MAXIMA = 16u << 20;
constexpr std::size_t LINHA_MAXIMA = 8192;

// A reply that is neither an error nor what the command expects (a 3xx where a 2xx belongs).
class RespostaInesperada : public std::runtime_error {
public:
    explicit RespostaInesperada(const std::string& resposta)
        : std::runtime_error("Resposta inesperada do servidor FTP: " + resposta) {}
};

// Runs `f`, turning Poco's socket failures into the program's own; `segundos` is the bound a
// timeout reached.
template <typename F>
auto naRede(F&& f, double segundos = limiteTransferenciaParada()) -> decltype(f()) {
    // The specific handlers must precede Poco::Exception, their base, or a missing host and a
    // timeout would come out as a plain NetworkError. What is not a Poco exception passes through
    // unchanged.
    try {
        return f();
    } catch (const Poco::Net::HostNotFoundException& e) {
        throw HostNotFoundError(e.displayText());
    } catch (const Poco::Net::NoAddressFoundException& e) {
        throw HostNotFoundError(e.displayText());
    } catch (const Poco::TimeoutException&) {
        throw NetworkError("A conexão FTP ficou " + std::to_string(std::lround(segundos)) +
                           " s sem transferir nenhum byte.");
    } catch (const Poco::Exception& e) {
        throw NetworkError(e.displayText());
    }
}


// A socket that waits for the connection and for each read in slices, asking between them
// whether it must stop: a blocked read would otherwise hold its thread for the whole bound.
class SoqueteInterrompivel final : public Poco::Net::StreamSocketImpl {
public:
    explicit SoqueteInterrompivel(DeveParar parar) : parar_(std::move(parar)) {}
    using StreamSocketImpl::connect;
    using StreamSocketImpl::receiveBytes;

    void connect(const Poco::Net::SocketAddress& endereco, const Poco::Timespan& limite) override {
        connectNB(endereco);
        esperar(limite, SELECT_WRITE | SELECT_ERROR);
        // The wait also ends when the connection is refused, so only the socket's error code tells
        // success from failure. Blocking mode comes back afterwards because connectNB turned it
        // off.
        if (const int erro = socketError()) error(erro, endereco.toString());
        setBlocking(true);
    }

    int receiveBytes(void* buffer, int length, int flags) override {
        // A receive timeout of zero means no deadline here: the wait then ends only with data, a
        // socket error or a request to stop.
        esperar(getReceiveTimeout(), SELECT_READ | SELECT_ERROR);
        return StreamSocketImpl::receiveBytes(buffer, length, flags);
    }

private:
    void esperar(const Poco::Timespan& limite, int modo) {
        const Poco::Timespan passo(static_cast<Poco::Timespan::TimeDiff>(limites::VERIFICACAO_PASSO * 1e6));
        const auto fim = std::chrono::steady_clock::now() + std::chrono::microseconds(limite.totalMicroseconds());
        for (;;) {
            if (parar_()) throw InterruptedError("A conexão FTP foi interrompida.");
            const auto resta = std::chrono::duration_cast<std::chrono::microseconds>(fim - std::chrono::steady_clock::now());
            if (limite.totalMicroseconds() > 0 && resta.count() <= 0) throw Poco::TimeoutException();
            // The last slice is cut to what remains: with 50 ms left and a longer step, it waits
            // 50 ms, so the deadline is not overrun by a whole step.
            const Poco::Timespan fatia = limite.totalMicroseconds() > 0 ? std::min(passo, Poco::Timespan(resta.count())) : passo;
            if (poll(fatia, modo)) return;
        }
    }

    DeveParar parar_;
};

}  // namespace

std::unique_ptr<FtpSession> FtpSession::conectar(const std::string& host, std::uint16_t porta, double segundos,
                                                 DeveParar parar) {
    const Poco::Timespan parada = limite(segundos);
    if (parar && parar()) throw InterruptedError("A conexão FTP foi interrompida.");
    return naRede([&] {
        Poco::Net::StreamSocket socket = parar ? Poco::Net::StreamSocket(new SoqueteInterrompivel(parar))
                                               : Poco::Net::StreamSocket();
        // An interruptible socket must go through the connect that takes a limit, since that is
        // the one it overrides; the plain one would block without asking `parar`. The address is
        // built inside naRede so that a failed name lookup is translated too.
        if (segundos > 0 || parar) socket.connect(Poco::Net::SocketAddress(host, porta), parada);
        else socket.connect(Poco::Net::SocketAddress(host, porta));
        socket.setReceiveTimeout(parada);
        socket.setSendTimeout(parada);
        auto s = std::make_unique<FtpSession>(socket);
        s->setTimeout(parada);
        s->parada_ = parada;
        // Moved only now, because the socket above needed its own copy.
        s->parar_ = std::move(parar);
        return s;
    }, static_cast<double>(parada.totalMicroseconds()) / 1e6);
}

Poco::Net::StreamSocket FtpSession::novoSoquete() const {
    if (parar_) return Poco::Net::StreamSocket(new SoqueteInterrompivel(parar_));
    return Poco::Net::StreamSocket();
}

void FtpSession::login(const std::string& usuario, const std::string& senha) {
    std::string r = enviar("USER " + usuario);
    // Indexing r[0] relies on resposta, which returns only text starting with three digits. A 2xx
    // to USER ends the login without a password; 331 leads to PASS, and a further 3xx to an empty
    // ACCT.
    if (r[0] == '3') r = enviar("PASS " + senha);
    if (r[0] == '3') r = enviar("ACCT ");
    if (r[0] != '2') throw RespostaInesperada(r);
}

std::string FtpSession::pwd() {
    const std::string r = comandoConcluido("PWD");
    // Another 2xx gives an empty path instead of a failure; error replies have already been
    // thrown.
    if (r.compare(0, 3, "257") != 0) return {};
    return extractPath(r);
}

void FtpSession::cwd(const std::string& pasta) {
    if (pasta == "..") {
        try {
            comandoConcluido("CDUP");
            return;
        } catch (const FtpReplyError& e) {
            // Only 500, a command the server does not know, falls through to "CWD .."; a 550 means
            // the move itself was refused and goes to the caller.
            if (e.code() != 500) throw;
        }
    }
    comandoConcluido("CWD " + (pasta.empty() ? std::string(".") : pasta));
}

std::string FtpSession::enviar(const std::string& linha) {
    // A line end inside the text would make two commands out of one, and the extra reply would be
    // taken for that of the next command.
    if (linha.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("Um comando FTP não pode conter quebra de linha.");
    naRede([&] { enviarLinha(linha + "\r\n"); }, segundosDeParada());
    return resposta();
}

std::string FtpSession::comandoConcluido(const std::string& linha) {
    const std::string r = enviar(linha);
    if (r[0] != '2') throw RespostaInesperada(r);
    return r;
}

void FtpSession::transferir(const std::string& linha, std::size_t bloco, const std::function<void(const char*, std::size_t)>& receber,
                            long long desde, const std::function<void(long long)>& aoComecar) {
    long long comeca = 0;
    Poco::Net::StreamSocket dados = abrirDados(linha, desde, &comeca);
    std::vector<char> buf(std::max<std::size_t>(bloco, LEITURA_DE_DADOS));
    bool nosso = true;  // a failure of our own side, not of the network
    try {
        if (aoComecar) aoComecar(comeca);
        for (;;) {
            nosso = false;
            const int n = naRede([&] { return dados.receiveBytes(buf.data(), static_cast<int>(buf.size())); },
                                 segundosDeParada());
            // Zero is the server closing the data connection, which in this mode marks the end of
            // the data. A broken transfer can look the same, so only the closing reply read below
            // confirms that it completed.
            if (n <= 0) break;
            nosso = true;
            // With blocks of 8192, a read of 20000 bytes is handed over as 8192, 8192 and 3616.
            // `bloco` must be above zero, or `i` would not advance.
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); i += bloco)
                receber(buf.data() + i, std::min(bloco, static_cast<std::size_t>(n) - i));
        }
    } catch (...) {
        if (!nosso) throw;
        // Our side stopped the transfer: the server answers its end (426 or 226) at once, and
        // that reply must not be taken for the next command's.
        const auto falha = std::current_exception();
        // The reply is read only to keep the control connection in step. A 426 makes resposta
        // throw, and that must not replace the failure being reported.
        try {
            dados.close();
            resposta();
        } catch (...) {
        }
        std::rethrow_exception(falha);
    }
    naRede([&] { dados.close(); }, segundosDeParada());
    const std::string r = resposta();
    if (r[0] != '2') throw RespostaInesperada(r);
}

std::vector<std::string> FtpSession::linhas(const std::string& comando) {
    // The type stays in force on the connection after the listing, so a later binary transfer has
    // to set its own.
    comandoConcluido("TYPE A");
    std::vector<std::string> r;
    std::string atual;
    std::size_t total = 0;
    bool aberta = false;
    transferir(comando, BLOCO_FTP, [&](const char* p, std::size_t n) {
        total += n;
        // The total spans all the blocks and counts line ends too. Throwing from here counts as a
        // failure of our side, so transferir still reads the closing reply.
        if (total > LISTAGEM_MAXIMA) throw NetworkError("A listagem do servidor FTP é grande demais.");
        for (std::size_t i = 0; i < n; ++i) {
            aberta = true;
            if (p[i] == '\n') {
                // The carriage return is looked for in the gathered line, not in the block,
                // because it may have arrived at the end of the previous one.
                if (!atual.empty() && atual.back() == '\r') atual.pop_back();
                r.push_back(std::move(atual));
                atual.clear();
                aberta = false;
            } else {
                atual += p[i];
                if (atual.size() > LINHA_MAXIMA) throw NetworkError("Linha longa demais na listagem do servidor FTP.");
            }
        }
    });
    // Keeps a last line without a line end: "a\r\nb" gives "a" and "b", while "a\r\n" gives just
    // "a".
    if (aberta) r.push_back(atual);
    return r;
}

Poco::Timespan FtpSession::limite(double segundos) {
    return Poco::Timespan(
        static_cast<Poco::Timespan::TimeDiff>((segundos > 0 ? segundos : limiteTransferenciaParada()) * 1e6));
}

void FtpSession::enviarLinha(const std::string& texto) {
#if defined(MSG_NOSIGNAL)
    const int flags = MSG_NOSIGNAL;
#else
    const int flags = 0;
#endif
    std::size_t enviado = 0;
    // One send may take only part of the text, so the rest is sent from where it stopped.
    while (enviado < texto.size()) {
        const int n = _pControlSocket->sendBytes(texto.data() + enviado, static_cast<int>(texto.size() - enviado), flags);
        if (n <= 0) throw FtpConnectionClosed();
        enviado += static_cast<std::size_t>(n);
    }
}

std::string FtpSession::linha() {
    std::string l;
    if (!naRede([&] { return _pControlSocket->receiveMessage(l); }, segundosDeParada())) throw FtpConnectionClosed();
    return l;
}

std::string FtpSession::resposta() {
    std::string r = linha();
    if (r.size() >= 4 && r[3] == '-') {
        const std::string codigo = r.substr(0, 3);
        for (;;) {
            const std::string l = linha();
            r += "\n" + l;
            if (r.size() > RESPOSTA_MAXIMA) throw NetworkError("Resposta longa demais do servidor FTP.");
            // A reply opened by "211-" ends at "211 End" or a bare "211"; inner lines starting
            // with another code or with "211-" again do not end it.
            if (l.size() >= 3 && l.compare(0, 3, codigo) == 0 && (l.size() == 3 || l[3] != '-')) break;
        }
    }
    // A reply starts with its three-digit code: "40 Ocupado" is no error reply 40, which would be
    // neither temporary nor permanent, but no reply at all.
    const auto digito = [&](std::size_t i) { return i < r.size() && std::isdigit(static_cast<unsigned char>(r[i])); };
    if (!digito(0) || !digito(1) || !digito(2)) throw RespostaInesperada(r);
    const char c = r[0];
    if (c == '1' || c == '2' || c == '3') return r;
    // The digits were checked above, so '5', '5', '0' becomes 550.
    if (c == '4' || c == '5') throw FtpReplyError((r[0] - '0') * 100 + (r[1] - '0') * 10 + (r[2] - '0'), r);
    throw RespostaInesperada(r);
}

Poco::Net::StreamSocket FtpSession::abrirDados(const std::string& comando, long long desde, long long* comeca) {
    const std::string r = enviar("PASV");
    if (r.compare(0, 3, "227") != 0) throw RespostaInesperada(r);
    static const std::regex numeros(R"((\d+),(\d+),(\d+),(\d+),(\d+),(\d+))");
    std::smatch m;
    // At most three digits are let through to stoi, which would otherwise throw its own exception
    // on a number too large for an int.
    if (!std::regex_search(r, m, numeros) || m[5].length() > 3 || m[6].length() > 3) throw RespostaInesperada(r);
    const int alto = std::stoi(m[5]), baixo = std::stoi(m[6]);
    if (alto > 255 || baixo > 255) throw RespostaInesperada(r);
    // The port comes in two bytes: 19,136 gives 19 * 256 + 136 = 5000.
    const auto porta = static_cast<std::uint16_t>(alto * 256 + baixo);
    Poco::Net::StreamSocket dados = naRede([&] {
        Poco::Net::StreamSocket s = novoSoquete();
        s.connect(Poco::Net::SocketAddress(_pControlSocket->peerAddress().host(), porta), parada_);
        s.setReceiveTimeout(parada_);
        return s;
    }, segundosDeParada());
    if (desde > 0) {
        // REST right before the command it is for. Only 350 continues; a refusal sends the file
        // from its start.
        try {
            const std::string rest = enviar("REST " + std::to_string(desde));
            if (rest.compare(0, 3, "350") != 0) throw RespostaInesperada(rest);
            // Set only after the 350: with `desde` at 1000 the data starts at 1000, while a
            // refusal leaves the caller's 0, and the receiver must then take the file from its
            // start.
            if (comeca) *comeca = desde;
        } catch (const FtpReplyError& e) {
            if (!e.permanent() && !e.temporary()) throw;
        }
    }
    std::string resp = enviar(comando);
    // A 2xx before the data is not the end of the transfer: it is dropped, and the next reply must
    // be the 1xx that opens it.
    if (resp[0] == '2') resp = resposta();
    if (resp[0] != '1') throw RespostaInesperada(resp);
    // The closing reply is still to come on the control connection; transferir has to read it
    // before another command goes out.
    return dados;
}

}  // namespace trevalo
