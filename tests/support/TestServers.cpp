#include "support/TestServers.h"

#ifdef _WIN32
#include <cstdlib>

#include "platform/Utf8Path.h"
#include "platform/win32/WindowsSupport.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace trevalo::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* PYTHON = "/usr/bin/python3";

#ifndef _WIN32
std::vector<char*> argvC(const std::vector<std::string>& argv) {
    std::vector<char*> r;
    for (const auto& a : argv) r.push_back(const_cast<char*>(a.c_str()));
    r.push_back(nullptr);
    return r;
}

// fork + exec. The child dies with the test process, so that no server outlives a crash.
pid_t iniciar(const std::vector<std::string>& argv, int saida, bool silencioso) {
    auto args = argvC(argv);
    const pid_t pai = getpid();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork falhou");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != pai) _exit(127);
        if (saida >= 0) dup2(saida, STDOUT_FILENO);
        if (silencioso) {
            const int nulo = open("/dev/null", O_WRONLY);
            if (nulo >= 0) {
                if (saida < 0) dup2(nulo, STDOUT_FILENO);
                dup2(nulo, STDERR_FILENO);
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}
#endif

std::vector<std::string> linhas(const fs::path& arquivo) {
    std::vector<std::string> r;
    std::ifstream in(arquivo);
    std::string linha;
    while (std::getline(in, linha))
        if (!linha.empty()) r.push_back(linha);
    return r;
}

#ifdef _WIN32

int idDoProcesso() { return static_cast<int>(GetCurrentProcessId()); }

// "C:\users\..." as the Linux side sees it (Wine's own function); other texts unchanged.
std::string paraLinux(const std::string& texto) {
    const bool caminhoWindows = texto.size() >= 3 && std::isalpha(static_cast<unsigned char>(texto[0])) &&
                                texto[1] == ':' && (texto[2] == '\\' || texto[2] == '/');
    if (!caminhoWindows) {
        // A Linux path that std::filesystem extended with a Windows separator.
        if (texto.starts_with('/')) {
            std::string r = texto;
            std::replace(r.begin(), r.end(), '\\', '/');
            return r;
        }
        return texto;
    }
    using Conversor = char*(__cdecl*)(const wchar_t*);
    static const auto converter = reinterpret_cast<Conversor>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!converter) throw std::runtime_error("os servidores de teste precisam do Wine (wine_get_unix_file_name)");
    char* unix = converter(platform::win32::toUtf16(texto).c_str());
    if (!unix) throw std::runtime_error("caminho sem equivalente no Linux: " + texto);
    std::string r(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return r;
}

std::string json(const std::string& texto) {
    std::string r = "\"";
    for (const unsigned char c : texto) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            r += esc;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

// Sends one request to the launcher and answers the connection with its first reply line.
SOCKET pedirAoLancador(const std::vector<std::string>& argv, bool esperar, std::string& resposta) {
    static const bool iniciado = [] {
        WSADATA dados;
        return WSAStartup(MAKEWORD(2, 2), &dados) == 0;
    }();
    const char* porta = std::getenv("TREVALO_LANCADOR");
    if (!iniciado || !porta) throw std::runtime_error("TREVALO_LANCADOR não definido: rode scripts/test-windows");
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket falhou");
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_port = htons(static_cast<u_short>(std::atoi(porta)));
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        closesocket(s);
        throw std::runtime_error("o lançador dos servidores de teste não responde");
    }
    std::string pedido = "{\"esperar\": " + std::string(esperar ? "true" : "false") + ", \"argv\": [";
    for (std::size_t i = 0; i < argv.size(); ++i) pedido += (i ? ", " : "") + json(paraLinux(argv[i]));
    pedido += "]}\n";
    send(s, pedido.data(), static_cast<int>(pedido.size()), 0);
    // The answer comes when the program has ended (zip making a 48 MB archive on a loaded machine
    // takes its time) or the server listens: waited for as such, with a bound that only a hung
    // launcher reaches.
    DWORD limite = 10 * 60 * 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limite), sizeof limite);
    resposta.clear();
    char c = 0;
    int n = 0;
    while ((n = recv(s, &c, 1, 0)) == 1 && c != '\n') resposta += c;
    if (n < 0) {
        closesocket(s);
        throw std::runtime_error("o lançador dos servidores de teste não respondeu (" + argv.at(0) +
                                 "): verifique tests/support/server_launcher.py");
    }
    return s;
}

#else

int idDoProcesso() { return static_cast<int>(getpid()); }

#endif

fs::path registroNovo(const std::string& nome) {
    static int contador = 0;
    const fs::path p = fs::temp_directory_path() /
                       ("trevalo-" + nome + "-" + std::to_string(idDoProcesso()) + "-" + std::to_string(contador++) + ".log");
    std::ofstream(p, std::ios::trunc).close();
    return p;
}

}  // namespace

fs::path pastaDosServidores() { return fs::path(TREVALO_TEST_SUPPORT_DIR); }

#ifdef _WIN32
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int executar(const std::vector<std::string>& argv) {
    std::string resposta;
    closesocket(pedirAoLancador(argv, true, resposta));
    const auto pos = resposta.find("\"status\": ");
    return pos == std::string::npos ? -1 : std::atoi(resposta.c_str() + pos + 11);
}

ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
    std::string linha;
    conexao_ = static_cast<std::uintptr_t>(pedirAoLancador(argv, false, linha));
    if (linha.rfind("PORTA ", 0) != 0) {
        parar();
        throw std::runtime_error("o servidor de teste não iniciou: " + argv.at(1) + " (" + linha + ")");
    }
    porta_ = std::stoi(linha.substr(6));
}

ServerProcess::~ServerProcess() { parar(); }

// Our end of the connection closed stops the server; the launcher closes its end once the server
// has ended, so that a stopped server is gone when this returns.
void ServerProcess::parar() {
    if (conexao_ != ~std::uintptr_t{0}) {
        const auto s = static_cast<SOCKET>(conexao_);
        shutdown(s, SD_SEND);
        char resto[256];
        while (recv(s, resto, sizeof resto, 0) > 0) {
        }
        closesocket(s);
        conexao_ = ~std::uintptr_t{0};
    }
}
#else
int executar(const std::vector<std::string>& argv) {
    const pid_t pid = iniciar(argv, -1, true);
    int estado = 0;
    if (waitpid(pid, &estado, 0) < 0) return -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe falhou");
    pid_ = iniciar(argv, tubo[1], false);
    close(tubo[1]);
    saida_ = tubo[0];

    // The first line is "PORTA <n>". A server that dies says nothing and closes its end: that
    // ends the wait at once. The bound is for a hung one only: a Python server starting on a
    // machine whose two cores run a sanitizer build and Wine beside it took more than 20 s,
    // and failed the test that wanted it. As on Windows (the launcher's bound), ten minutes.
    std::string linha;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (linha.find('\n') == std::string::npos) {
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
        pollfd p{saida_, POLLIN, 0};
        if (resta <= 0 || poll(&p, 1, static_cast<int>(resta)) <= 0) break;
        char buf[256];
        const ssize_t n = read(saida_, buf, sizeof buf);
        if (n <= 0) break;
        linha.append(buf, static_cast<std::size_t>(n));
    }
    if (linha.rfind("PORTA ", 0) != 0) {
        parar();
        throw std::runtime_error("o servidor de teste não iniciou: " + argv.at(1));
    }
    porta_ = std::stoi(linha.substr(6));
}

ServerProcess::~ServerProcess() { parar(); }

void ServerProcess::parar() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int estado = 0;
        bool terminou = false;
        for (int i = 0; i < 500 && !terminou; ++i) {
            if (waitpid(pid_, &estado, WNOHANG) == pid_) terminou = true;
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!terminou) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &estado, 0);
        }
        pid_ = -1;
    }
    if (saida_ >= 0) {
        close(saida_);
        saida_ = -1;
    }
}
#endif

namespace {

// The server's key and certificate in `pasta`, for `nomes`, signed by the CA of `caPem` and `caChave`.
void assinarServidor(const fs::path& pasta, const fs::path& caPem, const fs::path& caChave, const std::string& nomes) {
    fs::create_directories(pasta);
    const auto p = [&](const char* nome) { return (pasta / nome).string(); };
    {
        std::ofstream ext(pasta / "ext.cnf");
        ext << "subjectAltName=" << nomes << "\n"
               "basicConstraints=critical,CA:FALSE\n"
               "keyUsage=critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\n";
    }
    const std::vector<std::vector<std::string>> passos = {
        {"/usr/bin/openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", p("servidor.key"), "-out",
         p("servidor.csr"), "-subj", "/CN=localhost"},
        {"/usr/bin/openssl", "x509", "-req", "-in", p("servidor.csr"), "-CA", caPem.string(), "-CAkey",
         caChave.string(), "-CAcreateserial", "-out", p("servidor.pem"), "-days", "30", "-extfile", p("ext.cnf")},
    };
    for (const auto& passo : passos)
        if (executar(passo) != 0) throw std::runtime_error("openssl falhou ao gerar o certificado de teste");
}

}  // namespace

TestCa gerarCaDeTeste(const fs::path& pasta) {
    fs::create_directories(pasta);
    const auto p = [&](const char* nome) { return (pasta / nome).string(); };
    // RSA, as the rehearsals' vendor. Under Wine the chain check that curl makes against a CA file
    // refuses an ECDSA signature one of whose two numbers is shorter than the curve (about one
    // signature in 128), with "CertGetCertificateChain error mask: 0x00000008": every download
    // of the suite that made such a certificate failed, and the next one made passed. An RSA
    // signature always has its key's length.
    if (executar({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out",
                  p("ca.pem"), "-days", "30", "-subj", "/CN=Trevalo CA de teste", "-addext",
                  "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) != 0)
        throw std::runtime_error("openssl falhou ao gerar a CA de teste");
    assinarServidor(pasta, pasta / "ca.pem", pasta / "ca.key", "DNS:localhost,IP:127.0.0.1");
    return {pasta / "ca.pem", pasta / "servidor.pem", pasta / "servidor.key"};
}

TestCa emitirCertificado(const TestCa& ca, const fs::path& pasta, const std::string& nomes) {
    assinarServidor(pasta, ca.ca, ca.ca.parent_path() / "ca.key", nomes);
    return {ca.ca, pasta / "servidor.pem", pasta / "servidor.key"};
}

HttpsServer::HttpsServer(const fs::path& raiz, const TestCa& ca)
    : registro_(registroNovo("https")),
      processo_({PYTHON, (pastaDosServidores() / "https_server.py").string(), "--raiz", raiz.string(), "--cert",
                 ca.cert.string(), "--chave", ca.chave.string(), "--registro", registro_.string()}) {}

HttpsServer::~HttpsServer() {
    processo_.parar();
    std::error_code ec;
    fs::remove(registro_, ec);
}

// curl with Schannel matches the certificate's DNS names only, not its IP address: on Windows the
// server is named by its DNS name, which the test certificate carries too.
#ifdef _WIN32
std::string HttpsServer::host() const { return "localhost:" + std::to_string(porta()); }
#else
std::string HttpsServer::host() const { return "127.0.0.1:" + std::to_string(porta()); }
#endif

std::vector<std::string> HttpsServer::pedidos() const { return linhas(registro_); }

namespace {

std::vector<std::string> argumentosDoProxy(const fs::path& registro, const fs::path& eventos, const OpcoesDoProxy& o) {
    std::vector<std::string> argv = {PYTHON, (pastaDosServidores() / "connect_proxy.py").string(), "--registro",
                                     registro.string(), "--eventos", eventos.string(), "--recusar",
                                     std::to_string(o.recusar)};
    if (!o.autenticacao.empty()) argv.insert(argv.end(), {"--autenticacao", o.autenticacao});
    if (o.recusarUsuario) argv.push_back("--recusar-usuario");
    if (!o.pac.empty()) argv.insert(argv.end(), {"--pac", o.pac.string()});
    if (o.pacMudo) argv.push_back("--pac-mudo");
    return argv;
}

}  // namespace

ConnectProxy::ConnectProxy(int recusar) : ConnectProxy(OpcoesDoProxy{recusar, {}, false, {}, false}) {}

ConnectProxy::ConnectProxy(const OpcoesDoProxy& opcoes)
    : registro_(registroNovo("proxy")),
      eventos_(registroNovo("proxy-eventos")),
      processo_(argumentosDoProxy(registro_, eventos_, opcoes)) {}

ConnectProxy::~ConnectProxy() {
    processo_.parar();
    std::error_code ec;
    fs::remove(registro_, ec);
    fs::remove(eventos_, ec);
}

std::string ConnectProxy::host() const { return "127.0.0.1:" + std::to_string(processo_.porta()); }

std::vector<std::string> ConnectProxy::alvos() const { return linhas(registro_); }

std::vector<std::string> ConnectProxy::eventos() const { return linhas(eventos_); }

FtpServer::FtpServer(const fs::path& raiz, const std::string& usuario, const std::string& senha,
                         const fs::path& config)
    : registro_(registroNovo("ftp")),
      processo_({PYTHON, (pastaDosServidores() / "ftp_server.py").string(), "--raiz", raiz.string(), "--usuario",
                 usuario, "--senha", senha, "--config", config.string(), "--registro", registro_.string()}) {}

FtpServer::~FtpServer() {
    processo_.parar();
    std::error_code ec;
    fs::remove(registro_, ec);
}

std::string FtpServer::host() const { return "127.0.0.1:" + std::to_string(porta()); }

std::vector<std::string> FtpServer::comandos() const { return linhas(registro_); }

void FtpServer::limparComandos() const { std::ofstream(registro_, std::ios::trunc).close(); }

}  // namespace trevalo::test
