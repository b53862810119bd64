// DISM's output: code page 850 bytes cut into lines as they arrive, the progress figure of each
// line, and that figure through the channel. The first byte of the input says where the rest is
// cut into the pieces that the pipe delivers.
// Properties: every line is well-formed UTF-8 without a line end; the lines do not depend on how
// the bytes were cut into pieces; a progress figure is written in its line; what the channel
// delivers is the figure (as a double carries it), never negative, on a total of 100.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "run/Channel.h"
#include "system/DismOutput.h"

using namespace trevalo;
using trevalo::fuzz::propriedade;

namespace {
std::vector<std::string> linhas(std::string_view bytes, std::size_t pedaco) {
    std::vector<std::string> r;
    ConsoleLines leitor([&](const std::string& l) { r.push_back(l); });
    for (std::size_t i = 0; i < bytes.size(); i += pedaco) leitor.receber(bytes.substr(i, pedaco));
    leitor.terminar();
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    if (tamanho == 0) return 0;
    const std::size_t pedaco = 1 + dados[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(dados) + 1, tamanho - 1);

    const auto inteiras = linhas(bytes, bytes.size() + 1);
    propriedade(linhas(bytes, pedaco) == inteiras, "the lines do not depend on the pieces");

    long long entregue = -1, total = -1;
    configure_ui_callbacks({}, [&](long long v, long long t) { entregue = v, total = t; }, {});
    for (const auto& linha : inteiras) {
        propriedade(fuzz::utf8Valido(linha), "a line is well-formed UTF-8");
        propriedade(linha.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
        const auto valor = progressoDaLinha(linha);
        if (!valor) continue;
        std::string semPorCento;
        for (const char c : linha)
            if (c != '%') semPorCento += c;
        propriedade(semPorCento.find(std::to_string(std::llabs(*valor))) != std::string::npos,
                    "the progress figure is written in its line (its '%' signs aside)");
        entregue = total = -1;
        _emit_progress(static_cast<double>(*valor), 100);
        // The channel carries doubles: a figure is exact up to 2^53; past it, it arrives as its
        // nearest double (within one part in 2^52).
        const long long esperado = std::max(0LL, *valor);
        const long long erro = esperado > entregue ? esperado - entregue : entregue - esperado;
        propriedade(entregue >= 0 && (esperado <= (1LL << 53) ? erro == 0 : erro <= (esperado >> 52)) && total == 100,
                    "the channel delivers the figure, never below 0");
    }
    configure_ui_callbacks();
    return 0;
}
