// Simulated machine.
#include "platform/sim/SimPrograms.h"

#include "platform/sim/SimFileSystem.h"

namespace trevalo::platform::sim {

namespace {
// Turns a test on a file's path and a start function into a launcher of the machine. The machine
// asks its launchers in the order they were added and stops at the first that answers true, so an
// earlier program hides a later one that claims the same file.
std::string nomeDoArquivo(const std::string& caminho) {
    const auto barra = caminho.find_last_of("\\/");
    return minusculasAscii(barra == std::string::npos ? caminho : caminho.substr(barra + 1));
}
}  // namespace

void addProgram(SimMachine& machine, FileMatch match, ProgramStart start) {
    machine.addLauncher([&machine, match = std::move(match), start = std::move(start)](const std::string& windowsPath,
                                                                                       const std::string& parameters) {
        if (!match(windowsPath)) return false;
        start(machine.desktop(), parameters);
        return true;
    });
}

FileMatch fileNamed(const std::string& name) {
    return [nome = minusculasAscii(name)](const std::string& caminho) { return nomeDoArquivo(caminho) == nome; };
}

FileMatch fileNameLike(const std::string& prefix, const std::string& suffix) {
    return [p = minusculasAscii(prefix), s = minusculasAscii(suffix)](const std::string& caminho) {
        const auto nome = nomeDoArquivo(caminho);
        // The length test keeps prefix and suffix from overlapping: "ab" and "bc" need four
        // characters, so "abc" does not match.
        return nome.size() >= p.size() + s.size() && nome.compare(0, p.size(), p) == 0 &&
               nome.compare(nome.size() - s.size(), s.size(), s) == 0;
    };
}

}  // namespace trevalo::platform::sim
