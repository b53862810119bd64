#include "office/RehearsalMachine.h"

#include "office/ProductModels.h"
#include "platform/Utf8Path.h"

#include <cstdlib>
#include <string>

namespace trevalo::office {

namespace fs = std::filesystem;

RehearsalMachine::RehearsalMachine(const Settings& s, const fs::path& pastaPrograma) : clock_(s.ACELERACAO) {
    const auto driveC = s.DRIVE_C.empty() ? pastaPrograma / "simulado" / "C" : platform::caminhoUtf8(s.DRIVE_C);
    fs::create_directories(driveC);
    machine_ = std::make_unique<platform::sim::SimMachine>(clock_, driveC);

    // The office's LAN: this machine, and a server whose "Atualiza" share is the folder
    // lan/SERVIDOR01/Atualiza beside drive C when a rehearsal has filled it.
    machine_->network().setLocal("CLIENTE-PC01", "192.168.10.57");
    const fs::path compartilhamento = driveC.parent_path() / "lan" / "SERVIDOR01" / "Atualiza";
    if (fs::is_directory(compartilhamento))
        machine_->network().addHost("192.168.10.2",
                                    {.nome = "SERVIDOR01", .compartilhamentos = {{"atualiza", compartilhamento}}});

    // A rehearsal of a session that is locked (or disconnected): no input reaches its desktop.
    if (const char* bloqueada = std::getenv("TREVALO_SESSAO_BLOQUEADA"); bloqueada && std::string(bloqueada) == "1")
        machine_->shell().setInputDesktopIsUsers(false);

    // The office's administrator account is the one the settings give.
    registrarProdutoSimulado(*machine_, {.usuario = s.PRODUCT_LOGIN_USER, .senha = s.PRODUCT_LOGIN_PASS});
}

}  // namespace trevalo::office
