// The client's database archive (zip, rar, 7z), extracted on a simulated machine whose drive C is
// a throw-away folder, and which behaves as a small drive: 20 MiB, with 256 KiB free above its
// reserve (2 MiB, a tenth of the drive).
// Properties: nothing is written outside the data folder (looked for in the whole scratch folder,
// and a write anywhere else, which scripts/fuzz's read-only mount refuses, is a finding too); a
// link in it points down from where it is; the drive keeps its reserve; an extraction stopped by
// the reserve leaves the folder as it was (empty); what was extracted can be listed and removed
// (scripts/fuzz runs the target as a user without privileges).
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "acquire/Archive.h"
#include "base/Errors.h"
#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"

using namespace trevalo;
using trevalo::fuzz::propriedade;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t TOTAL = 20u << 20, RESERVA = TOTAL / 10, LIVRE = RESERVA + (256u << 10);

struct Maquina {
    // scripts/fuzz runs the target where only its scratch folder, its TMPDIR, can be written (and
    // the corpus and findings that libFuzzer writes). The target looks over the whole scratch
    // folder after each input; the drive sits eight levels below a folder of its own there, so that
    // an entry climbing out of the data folder, even far, lands where it is seen with its name.
    fs::path caixa = fs::temp_directory_path();
    fs::path vigiada = caixa / ("trevalo-fuzz-archive-" + std::to_string(getpid()));
    fs::path raiz = vigiada / "1" / "2" / "3" / "4" / "5" / "6" / "7" / "8";
    fs::path driveC = raiz / "C";
    fs::path dados = driveC / "Reruzire" / "Dados";
    // What the scratch folder held before the first input is not looked into: a TMPDIR shared
    // with others when the target is run by hand (scripts/fuzz gives it an empty one).
    std::set<fs::path> jaHavia;
    platform::VirtualClock relogio;
    std::unique_ptr<platform::sim::SimMachine> sim;
    Maquina() {
        fs::remove_all(vigiada);
        for (const auto& e : fs::directory_iterator(caixa)) jaHavia.insert(e.path());
        fs::create_directories(dados);
        sim = std::make_unique<platform::sim::SimMachine>(relogio, driveC);
        platform::installMachine(sim.get());
    }
    ~Maquina() {
        platform::installMachine(nullptr);
        std::error_code ec;
        fs::remove_all(vigiada, ec);
    }
};

Maquina& maquina() {
    static Maquina m;
    return m;
}

// A link's target, as written: relative, no drive, no ".." segment.
bool apontaParaBaixo(const fs::path& alvo) {
    const std::string t = alvo.string();
    if (t.empty() || t[0] == '/' || t.find(':') != std::string::npos) return false;
    for (const auto& parte : alvo)
        if (parte == "..") return false;
    return true;
}

// Empties the data folder; what the last input extracted must let itself be listed and removed.
void esvaziar(const fs::path& dados) {
    std::error_code ec;
    for (fs::directory_iterator it(dados, ec), fim; !ec && it != fim; it.increment(ec)) {
        fs::remove_all(it->path(), ec);
        propriedade(!ec, "what was extracted can be removed");
    }
    propriedade(!ec, "what was extracted can be listed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t tamanho) {
    Maquina& m = maquina();
    esvaziar(m.dados);
    {
        std::ofstream(m.driveC / "banco.zip", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(tamanho));
    }
    m.sim->files().simulateDriveC(TOTAL, LIVRE);

    bool semEspaco = false;
    errno = 0;
    try {
        extrairArquivo("C:\\banco.zip", "C:\\Reruzire\\Dados");
    } catch (const ArchiveError& e) {
        semEspaco = std::string(e.what()).rfind("Espaço insuficiente", 0) == 0;
    }
    // Beyond the scratch folder every file system is read-only: a write there fails, and the
    // extraction turns it into an error like any other. Nothing the extraction may write lies there.
    propriedade(errno != EROFS, "nothing is written outside the data folder (a write met the read-only mount)");

    // The scratch folder holds the data folder's parents and the archive; anything else was
    // written outside the data folder.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(m.caixa, ec), fim; !ec && it != fim; it.increment(ec)) {
        const fs::path& p = it->path();
        if (it.depth() == 0 && m.jaHavia.count(p)) {
            it.disable_recursion_pending();
            continue;
        }
        const auto relativo = p.lexically_relative(m.dados);
        const bool dentro = !relativo.empty() && *relativo.begin() != "..";
        const auto acima = m.dados.lexically_relative(p);
        const bool esperado = (!acima.empty() && *acima.begin() != ".." && acima != ".") || p == m.driveC / "banco.zip";
        propriedade(dentro || esperado, "nothing is written outside the data folder");
        if (it->is_symlink()) {
            propriedade(dentro, "a link is only made inside the data folder");
            propriedade(apontaParaBaixo(fs::read_symlink(p)), "a link points down from where it is");
        }
    }
    propriedade(!ec, "what was extracted can be listed");
    propriedade(m.sim->files().diskSpace("C:\\Reruzire\\Dados").available >= RESERVA, "the drive keeps its reserve");
    if (semEspaco) propriedade(fs::is_empty(m.dados), "an extraction stopped by the reserve removes what it wrote");
    return 0;
}
