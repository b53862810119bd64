// Portable.
#include "run/RunFacts.h"

#include "run/Channel.h"

#include <mutex>
#include <utility>

namespace trevalo {

namespace {
std::mutex guarda;
std::vector<FatoDaExecucao> fatos;
}  // namespace

void _registrar_fato(std::string assunto, std::string texto, std::string arquivo, bool reinicio) {
    try {
        std::lock_guard lock(guarda);
        fatos.push_back({std::move(assunto), std::move(texto), std::move(arquivo), reinicio});
    } catch (...) {
        // The report is an addition: noting a fact never fails a step.
    }
}

void _registrar_aviso(std::string assunto, std::string texto) {
    _emit_log("AVISO: " + texto);
    try {
        std::lock_guard lock(guarda);
        fatos.push_back({std::move(assunto), std::move(texto), {}, false, true});
    } catch (...) {
    }
}

std::vector<FatoDaExecucao> retirarFatos() {
    std::lock_guard lock(guarda);
    return std::exchange(fatos, {});
}

}  // namespace trevalo
