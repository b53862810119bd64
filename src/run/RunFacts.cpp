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

namespace {

void anotar(FatoDaExecucao fato) {
    try {
        std::lock_guard lock(guarda);
        fatos.push_back(std::move(fato));
    } catch (...) {
        // The report is an addition: noting a fact never fails a step.
    }
}

}  // namespace

void _registrar_fato(std::string assunto, std::string texto, std::string arquivo, bool reinicio) {
    anotar({std::move(assunto), std::move(texto), std::move(arquivo), reinicio});
}

void _registrar_aviso(std::string assunto, std::string texto) {
    _emit_log("AVISO: " + texto);
    anotar({std::move(assunto), std::move(texto), {}, false, true});
}

std::vector<FatoDaExecucao> retirarFatos() {
    std::lock_guard lock(guarda);
    return std::exchange(fatos, {});
}

}  // namespace trevalo
