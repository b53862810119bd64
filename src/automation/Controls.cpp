// Portable.
#include "automation/Controls.h"

#include "engine/RunLog.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {
// The folder part of a Windows path, for the launched program's working folder.
std::string pastaDe(const std::string& caminho) {
    const auto barra = caminho.find_last_of("\\/");
    return barra == std::string::npos ? std::string{} : caminho.substr(0, barra);
}
}  // namespace

void launchDetached(const std::string& caminho, const std::string& argumentos) {
    try {
        const auto resultado = platform::machine().shell().shellExecute("open", caminho, argumentos, pastaDe(caminho),
                                                                        platform::SW_SHOWNORMAL_);
        if (resultado <= 32)
            _debug_log("launchDetached: o Windows recusou abrir '" + caminho + "' (código " +
                       std::to_string(resultado) + ").");
    } catch (const std::exception& e) {
        _debug_log("launchDetached: falha ao abrir '" + caminho + "': " + e.what());
    }
}

}  // namespace trevalo
