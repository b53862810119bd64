// Real servers on loopback for the acquisition tests, the benchmark and rehearsals: an HTTPS
// server (https_server.py) with a test CA made here by openssl, and an FTP server
// (ftp_server.py, pyftpdlib). Each runs as a child process of Debian's Python on a port that
// the system chooses, and is stopped when its object goes.
//
// In the Windows cross-build the tests run under Wine, which cannot start Linux programs: there
// the servers and tools are started by tests/support/server_launcher.py on the Linux side, whose port
// TREVALO_LANCADOR names, and Windows paths are handed to it as their Linux paths.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif
#include <cstdint>

#include <filesystem>
#include <string>
#include <vector>

namespace trevalo::test {

// The folder that holds the server scripts.
std::filesystem::path pastaDosServidores();

#ifdef _WIN32
// Whether this Windows is Wine (whose Schannel accepts any certificate, for one).
bool underWine();
#endif

// Runs a program to its end with its output discarded; returns its exit status (-1 when it could
// not be started or was killed).
int executar(const std::vector<std::string>& argv);

// A child process that prints "PORTA <n>" once it listens.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& argv);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int porta() const { return porta_; }
    // Stops the server now (SIGTERM, then SIGKILL); later calls do nothing.
    void parar();

private:
#ifdef _WIN32
    std::uintptr_t conexao_ = ~std::uintptr_t{0};  // the launcher's connection: the server lives as long
#else
    pid_t pid_ = -1;
    int saida_ = -1;
#endif
    int porta_ = 0;
};

// A CA of its own and a server certificate that it signed, for "localhost" and 127.0.0.1.
struct TestCa {
    std::filesystem::path ca;     // the CA certificate (PEM): what the client is told to trust
    std::filesystem::path cert;   // the server's certificate (PEM)
    std::filesystem::path chave;  // the server's key (PEM)
};
// Makes a new one in `pasta` with openssl. Throws std::runtime_error when openssl fails.
TestCa gerarCaDeTeste(const std::filesystem::path& pasta);
// A server certificate and key in `pasta`, signed by `ca`'s CA, for `nomes` (openssl's
// subjectAltName, "DNS:outro.invalid"): a trusted CA's certificate for another host.
TestCa emitirCertificado(const TestCa& ca, const std::filesystem::path& pasta, const std::string& nomes);

class HttpsServer {
public:
    // Serves `raiz`; rules in raiz/_regras.json (see https_server.py); requests are recorded.
    HttpsServer(const std::filesystem::path& raiz, const TestCa& ca);
    ~HttpsServer();
    // "127.0.0.1:<porta>", as DOWNLOAD_HOST takes it.
    std::string host() const;
    int porta() const { return processo_.porta(); }
    // The requests so far, one JSON text per request (caminho, cookie, porta_cliente).
    std::vector<std::string> pedidos() const;
    void parar() { processo_.parar(); }

private:
    std::filesystem::path registro_;
    ServerProcess processo_;
};

// How the stand-in proxy behaves (connect_proxy.py).
struct OpcoesDoProxy {
    int recusar = 0;             // every CONNECT answered with this status (403, 407...) when not 0
    std::string autenticacao;    // "NTLM", "Negotiate,NTLM", "Basic": a CONNECT without it gets 407
    bool recusarUsuario = false; // the NTLM handshake's last message gets 407 again
    std::filesystem::path pac;   // a GET (any path) answers with this file, read at each request
    bool pacMudo = false;        // a GET gets no answer while the proxy runs
};

// An HTTP CONNECT proxy (connect_proxy.py) that tunnels to loopback targets, or refuses every
// CONNECT with `recusar` (403, 407...) when it is not 0.
class ConnectProxy {
public:
    explicit ConnectProxy(int recusar = 0);
    explicit ConnectProxy(const OpcoesDoProxy& opcoes);
    ~ConnectProxy();
    std::string host() const;  // "127.0.0.1:<porta>"
    int porta() const { return processo_.porta(); }
    // The targets of the CONNECTs tunnelled or refused so far ("localhost:8443").
    std::vector<std::string> alvos() const;
    // Every request so far: "<connection> <method> <target> <authorization>", the authorization
    // "-" when none came, "NTLM 1", "NTLM 3 usuario=ana", "Basic".
    std::vector<std::string> eventos() const;

private:
    std::filesystem::path registro_;
    std::filesystem::path eventos_;
    ServerProcess processo_;
};

class FtpServer {
public:
    // Serves `raiz` to one account. Odd replies come from the JSON file `config` (see
    // ftp_server.py), read again at every command, so that a test can change it at any time.
    FtpServer(const std::filesystem::path& raiz, const std::string& usuario, const std::string& senha,
                const std::filesystem::path& config);
    ~FtpServer();
    std::string host() const;  // "127.0.0.1:<porta>", as FTP_HOST takes it
    int porta() const { return processo_.porta(); }
    // The commands received so far, "CMD arg" (PASS arguments masked), across all sessions.
    std::vector<std::string> comandos() const;
    void limparComandos() const;
    void parar() { processo_.parar(); }

private:
    std::filesystem::path registro_;
    ServerProcess processo_;
};

}  // namespace trevalo::test
