// Simulated machine.
#include "platform/sim/SimShell.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include "base/Errors.h"
#include "base/Text.h"
#include "platform/sim/SimMachine.h"

namespace trevalo::platform::sim {

// Answers the program's shell calls from settings made beforehand and keeps a record of them for
// later inspection. shellExecute is the centre: it notes the call, then answers "runas" with a
// preset result, while "open" must pass the refusals and the held-file check before the machine
// launches the program. The records grow under the mutex and are handed out as copies. lockMachine
// stands apart, since it takes a real lock on a host file.
SimShell::SimShell(SimMachine& machine) : machine_(machine) {}

std::optional<bool> SimShell::isUserAnAdmin() {
    if (falhaAdmin_) throw WindowsCallError(1, "IsUserAnAdmin", *falhaAdmin_);
    return admin_;
}

namespace {

// ShellExecuteExW's SE_ERR_* answer for a refusal with this Windows code.
std::intptr_t respostaDaRecusa(unsigned long codigo) {
    // Each refusal must come back as 32 or less, the range shellExecute's callers read as failure;
    // the exact Windows code travels separately through windowsError.
    if (codigo == 32 || codigo == 33) return 26;  // SE_ERR_SHARE
    if (codigo == 1223) return 5;                 // cancelled: SE_ERR_ACCESSDENIED
    // Small codes pass unchanged, so 5 stays 5, while 225 or 1326 becomes 31.
    return codigo <= 32 ? static_cast<std::intptr_t>(codigo) : 31;  // else SE_ERR_NOASSOC
}

}  // namespace

void SimShell::refuseStart(const std::string& windowsPath, unsigned long windowsError) {
    std::lock_guard lock(mutex_);
    const std::string caminho = minusculasAscii(windowsPath);
    // Dropping the old entry first leaves at most one code per path, and makes a code of 0 simply
    // lift the refusal.
    std::erase_if(recusas_, [&](const auto& r) { return r.first == caminho; });
    if (windowsError != 0) recusas_.emplace_back(caminho, windowsError);
}

std::intptr_t SimShell::shellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                                     const std::string& directory, int showCommand, unsigned long* windowsError) {
    std::optional<unsigned long> recusa;
    {
        // The lock covers only the record and the search. It is released before the launch below,
        // because the mutex is not recursive and a started program that called this shell on the
        // same thread would block.
        std::lock_guard lock(mutex_);
        // Recorded before the outcome is known, so refused calls show up in calls() too.
        chamadas_.push_back({verb, file, parameters, directory, showCommand});
        for (const auto& [caminho, codigo] : recusas_)
            if (caminho == minusculasAscii(file)) recusa = codigo;
    }
    const auto recusar = [&](unsigned long codigo) {
        if (windowsError) *windowsError = codigo;
        return respostaDaRecusa(codigo);
    };
    if (verb == "runas") {
        // The code is written only for a failing result; with the initial 42 the caller's variable
        // stays untouched. Refusals set by refuseStart do not apply to "runas".
        if (windowsError && resultadoRunas_ <= 32) *windowsError = static_cast<unsigned long>(resultadoRunas_);
        return resultadoRunas_;
    }
    if (verb == "open") {
        if (recusa) return recusar(*recusa);
        try {
            machine_.files().checkNotHeld(file, "ShellExecuteW");
        } catch (const WindowsCallError& e) {
            // A held file is refused with the code of the exception, through the same mapping:
            // code 32 returns 26 and leaves 32 in windowsError.
            return recusar(e.code());
        }
        const auto resultado = machine_.launch(file, parameters);
        // A launch result up to 32 is taken as a Windows code and mapped like any refusal; a
        // larger one goes back as it is.
        return resultado <= 32 ? recusar(static_cast<unsigned long>(resultado)) : resultado;
    }
    return recusar(1155);  // ERROR_NO_ASSOCIATION
}

void SimShell::setConsoleTitle(const std::string& title) {
    std::lock_guard lock(mutex_);
    titulos_.push_back(title);
}

std::string SimShell::universalPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    // The first mapping that matches wins, in the order they were added. With "Z:" mapped to
    // "\\srv\dados", "z:\a.txt" becomes "\\srv\dados\a.txt": only the prefix is replaced, and the
    // rest keeps its letter case.
    for (const auto& [prefixo, unc] : unidades_)
        if (path.size() >= prefixo.size() && minusculasAscii(path.substr(0, prefixo.size())) == minusculasAscii(prefixo))
            return unc + path.substr(prefixo.size());
    return path;
}

void SimShell::mapDrive(const std::string& prefix, const std::string& unc) {
    std::lock_guard lock(mutex_);
    unidades_.emplace_back(prefix, unc);
}

void SimShell::showError(const std::string& title, const std::string& text) {
    std::lock_guard lock(mutex_);
    caixas_.push_back(title + ": " + text);
}

void SimShell::keepAwake(bool on) {
    std::lock_guard lock(mutex_);
    acordado_.push_back(on);
}

namespace {

// The lock file, open and locked; closing it lets go, and so does the process's end.
class TravaDoArquivo final : public MachineLock {
public:
    explicit TravaDoArquivo(int fd) : fd_(fd) {}
    ~TravaDoArquivo() override {
#ifdef _WIN32
        _close(fd_);
#else
        ::close(fd_);
#endif
    }
    // A copy would close the same descriptor twice and let the lock go while the other object
    // still stood for it.
    TravaDoArquivo(const TravaDoArquivo&) = delete;
    TravaDoArquivo& operator=(const TravaDoArquivo&) = delete;

private:
    int fd_;
};

}  // namespace

std::unique_ptr<MachineLock> SimShell::lockMachine() {
    auto& arquivos = machine_.files();
    // Opening the lock file can create the file but not its folder, so the folder has to exist
    // first.
    arquivos.createDirectories("C:\\ProgramData\\Trevalo");
    const std::filesystem::path caminho = arquivos.native("C:\\ProgramData\\Trevalo\\Trevalo.trava");
#ifdef _WIN32
    // Opened without sharing: a second opener is refused until this one closes.
    int fd = -1;
    if (_wsopen_s(&fd, caminho.c_str(), _O_RDWR | _O_CREAT, _SH_DENYRW, _S_IREAD | _S_IWRITE) != 0) return nullptr;
#else
    // O_CLOEXEC keeps a program started through exec from inheriting the descriptor, which would
    // hold the lock after this process let go.
    const int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw IoError("Não foi possível abrir a trava da máquina: " + caminho.string());
    // LOCK_NB refuses at once instead of waiting. The lock belongs to this opening of the file, so
    // a second call within the same process gets nullptr as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
#endif
    return std::make_unique<TravaDoArquivo>(fd);
}

bool SimShell::inputDesktopIsUsers() { return desktopDoUsuario_; }

void SimShell::suppressErrorDialogs() { semDialogos_ = true; }

std::vector<bool> SimShell::keepAwakeRequests() {
    std::lock_guard lock(mutex_);
    return acordado_;
}

std::vector<std::string> SimShell::messageBoxes() {
    std::lock_guard lock(mutex_);
    return caixas_;
}

std::vector<ShellExecuteCall> SimShell::calls() {
    std::lock_guard lock(mutex_);
    return chamadas_;
}

std::vector<std::string> SimShell::titles() {
    std::lock_guard lock(mutex_);
    return titulos_;
}

}  // namespace trevalo::platform::sim
