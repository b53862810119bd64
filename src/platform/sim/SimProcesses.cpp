// Simulated machine. Child processes are real host processes: `run` spawns the program that
// stands for a Windows command, with both output pipes, and reads them in one poll loop.
#include "platform/sim/SimProcesses.h"

#include <cstdlib>
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/Errors.h"
#include "platform/Utf8Path.h"
#include "platform/sim/SimFileSystem.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace trevalo::platform::sim {

namespace {

std::string semExe(std::string nome) {
    nome = minusculasAscii(std::move(nome));
    if (nome.size() > 4 && nome.ends_with(".exe")) nome.resize(nome.size() - 4);
    return nome;
}

#ifndef _WIN32

// A Windows exit code is 32 bits wide, a POSIX exit status 8. The stand-in programs write
// their full exit code to this descriptor before they exit; without it the status counts.
constexpr int DESCRITOR_CODIGO = 3;

class Descritor {
public:
    Descritor() = default;
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() { fechar(); }
    Descritor(Descritor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Descritor& operator=(Descritor&& o) noexcept {
        if (this != &o) {
            fechar();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    void fechar() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Cano {
    Descritor leitura, escrita;
};

// Both ends close on exec, so that a child spawned meanwhile by another thread does not keep
// our pipes open; dup2 in the child clears the flag on the copies it needs.
Cano novoCano() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw WindowsCallError(static_cast<unsigned long>(errno), "CreatePipe", std::strerror(errno));
    return Cano{Descritor(fds[0]), Descritor(fds[1])};
}

std::uint32_t codigoDeSaida(int status, const std::string& relatado) {
    if (WIFEXITED(status)) {
        std::uint32_t codigo = 0;
        const auto* fim = relatado.data() + relatado.size();
        if (!relatado.empty() && std::from_chars(relatado.data(), fim, codigo).ptr == fim) return codigo;
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    }
    // A child ended by a signal failed; the shell's convention keeps the signal visible.
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 1u;
}
#endif

}  // namespace

SimProcesses::SimProcesses(Clock& clock) : relogio_(clock) {}

std::vector<std::string> SimProcesses::runningNames() {
    std::lock_guard lock(mutex_);
    return nomes_;
}

void SimProcesses::start(const std::string& name) {
    std::lock_guard lock(mutex_);
    nomes_.push_back(name);
}

void SimProcesses::stop(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(nomes_.begin(), nomes_.end(), name);
    if (it != nomes_.end()) nomes_.erase(it);
}

void SimProcesses::setHostRunner(Processes* runner) {
    std::lock_guard lock(mutex_);
    anfitriao_ = runner;
}

void SimProcesses::registerCommand(const std::string& command, std::filesystem::path hostProgram,
                                   std::map<std::string, std::string> environment) {
    std::lock_guard lock(mutex_);
    comandos_[semExe(command)] = Command{std::move(hostProgram), std::move(environment)};
}

void SimProcesses::stall(const std::string& command, std::string output) {
    std::lock_guard lock(mutex_);
    parados_[semExe(command)] = std::move(output);
}

ChildResult SimProcesses::run(const std::string& program, const std::vector<std::string>& arguments,
                              const std::function<void(std::string_view)>& onOutput, double limitSeconds) {
    Command comando;
    std::optional<std::string> parado;
    {
        std::lock_guard lock(mutex_);
        const auto it = comandos_.find(semExe(program));
        if (it == comandos_.end())
            throw WindowsCallError(2, "CreateProcessW", "O sistema não pode encontrar o arquivo especificado.");
        comando = it->second;
        if (const auto p = parados_.find(semExe(program)); p != parados_.end()) parado = p->second;
    }
    if (parado) {
        if (!(limitSeconds > 0))
            throw std::logic_error("'" + program + "' parou e foi executado sem limite de tempo: nunca terminaria.");
        if (!parado->empty()) onOutput(*parado);
        relogio_.pause(limitSeconds);
        ChildResult encerrado;
        encerrado.exitCode = 1460;  // ERROR_TIMEOUT, as the Windows runner ends it
        encerrado.endedAtLimit = true;
        return encerrado;
    }

    Processes* anfitriao = nullptr;
    {
        std::lock_guard lock(mutex_);
        anfitriao = anfitriao_;
    }
    if (anfitriao) {
        // The child inherits our environment with the command's values over it; the values are
        // set around its start and put back after, one start at a time.
        static std::mutex ambienteMutex;
        std::lock_guard ambienteLock(ambienteMutex);
        std::vector<std::pair<std::string, std::optional<std::string>>> anteriores;
        const auto definir = [](const std::string& nome, const std::optional<std::string>& valor) {
#ifdef _WIN32
            _putenv_s(nome.c_str(), valor ? valor->c_str() : "");
#else
            if (valor) ::setenv(nome.c_str(), valor->c_str(), 1);
            else ::unsetenv(nome.c_str());
#endif
        };
        for (const auto& [nome, valor] : comando.ambiente) {
            const char* antes = std::getenv(nome.c_str());
            anteriores.emplace_back(nome, antes ? std::optional<std::string>(antes) : std::nullopt);
            definir(nome, valor);
        }
        struct Restaurar {
            std::vector<std::pair<std::string, std::optional<std::string>>>& anteriores;
            decltype(definir)& repor;
            ~Restaurar() {
                for (const auto& [nome, valor] : anteriores) repor(nome, valor);
            }
        } restaurar{anteriores, definir};
        return anfitriao->run(textoUtf8(comando.programa), arguments, onOutput, limitSeconds);
    }
#ifdef _WIN32
    throw WindowsCallError(2, "CreateProcessW", "Nenhum executor de programas do hospedeiro: '" +
                                                    textoUtf8(comando.programa) + "'");
#else
    // The child's environment: ours, with the command's own values over it.
    std::map<std::string, std::string> ambiente;
    for (char** e = environ; e && *e; ++e) {
        const std::string par(*e);
        const auto igual = par.find('=');
        if (igual != std::string::npos) ambiente[par.substr(0, igual)] = par.substr(igual + 1);
    }
    for (const auto& [nome, valor] : comando.ambiente) ambiente[nome] = valor;
    ambiente["TREVALO_SIM_EXIT_FD"] = std::to_string(DESCRITOR_CODIGO);
    std::vector<std::string> pares;
    for (const auto& [nome, valor] : ambiente) pares.push_back(nome + "=" + valor);
    std::vector<char*> envp;
    for (auto& p : pares) envp.push_back(p.data());
    envp.push_back(nullptr);

    const std::string caminho = comando.programa.string();
    std::vector<std::string> textos{caminho};
    textos.insert(textos.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& t : textos) argv.push_back(t.data());
    argv.push_back(nullptr);

    Cano saida = novoCano(), erro = novoCano(), codigo = novoCano();

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acoes, saida.escrita.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&acoes, erro.escrita.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&acoes, codigo.escrita.get(), DESCRITOR_CODIGO);
    pid_t pid = -1;
    const int falha = ::posix_spawn(&pid, caminho.c_str(), &acoes, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&acoes);
    if (falha != 0)
        throw WindowsCallError(falha == ENOENT ? 2 : static_cast<unsigned long>(falha), "CreateProcessW",
                               std::string(std::strerror(falha)) + ": '" + caminho + "'");
    saida.escrita.fechar();
    erro.escrita.fechar();
    codigo.escrita.fechar();

    // One loop reads all three pipes until each ends, so that the child never waits on a
    // full pipe. A failing consumer stops the deliveries but not the reading: the child is
    // always drained and waited for, never killed, and the failure is rethrown afterwards.
    ChildResult resultado;
    std::string codigoRelatado;
    std::exception_ptr falhaDoConsumidor;
    std::array<char, 4096> bloco{};
    std::array<pollfd, 3> fds{pollfd{saida.leitura.get(), POLLIN, 0}, pollfd{erro.leitura.get(), POLLIN, 0},
                              pollfd{codigo.leitura.get(), POLLIN, 0}};
    int abertos = 3;
    while (abertos > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;  // nothing sensible left to wait on; the child is still reaped below
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, bloco.data(), bloco.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --abertos;
                continue;
            }
            const std::string_view pedaco(bloco.data(), static_cast<std::size_t>(n));
            if (i == 0) {
                if (!falhaDoConsumidor) {
                    try {
                        onOutput(pedaco);
                    } catch (...) {
                        falhaDoConsumidor = std::current_exception();
                    }
                }
            } else if (i == 1) {
                resultado.errorOutput.append(pedaco);
            } else if (codigoRelatado.size() < 32) {
                codigoRelatado.append(pedaco);
            }
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    resultado.exitCode = codigoDeSaida(status, codigoRelatado);
    if (falhaDoConsumidor) std::rethrow_exception(falhaDoConsumidor);
    return resultado;
#endif
}

}  // namespace trevalo::platform::sim
