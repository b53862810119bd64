// Portable.
#include "system/DismOutput.h"

#include "base/CodePages.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace trevalo {

namespace {

// White space as the tool's texts have it: ASCII blanks and controls, and the no-break space
// that code page 850 has at 0xFF (UTF-8 C2 A0 once decoded).
std::size_t larguraDeEspaco(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return 2;
    return 0;
}

// Splits at runs of white space, so no token is ever empty and a caller may take back() unchecked.
// The tokens are views into `s`, which must outlive them.
std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> r;
    std::size_t i = 0, inicio = 0;
    bool dentro = false;
    while (i < s.size()) {
        if (const auto w = larguraDeEspaco(s, i)) {
            if (dentro) r.push_back(s.substr(inicio, i - inicio));
            dentro = false;
            i += w;
        } else {
            if (!dentro) inicio = i;
            dentro = true;
            ++i;
        }
    }
    if (dentro) r.push_back(s.substr(inicio));
    return r;
}

}  // namespace

std::string cp850ParaUtf8(std::string_view bytes) {
    return deCodePage(bytes, 850);
}

ConsoleLines::ConsoleLines(std::function<void(const std::string&)> aoTerLinha,
                           std::function<std::string(std::string_view)> decodificar)
    : aoTerLinha_(std::move(aoTerLinha)), decodificar_(std::move(decodificar)) {
    // An empty std::function would throw when called, so the fallback is settled once here.
    if (!decodificar_) decodificar_ = cp850ParaUtf8;
}

void ConsoleLines::receber(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n' && depoisDeCr_) {
            depoisDeCr_ = false;  // the LF of a CR LF whose line is out already
            continue;
        }
        depoisDeCr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            // Bytes are decoded only once the line is complete, so a multi-byte character split
            // between two pieces stays whole. The buffer is emptied before the callback, so a line
            // whose callback throws is not delivered twice.
            std::string linha = decodificar_(pendente_);
            pendente_.clear();
            aoTerLinha_(linha);
        } else {
            pendente_ += c;
        }
    }
}

void ConsoleLines::terminar() {
    // After a line that had its end nothing is pending, so no extra empty line comes out.
    if (!pendente_.empty()) {
        std::string linha = decodificar_(pendente_);
        pendente_.clear();
        aoTerLinha_(linha);
    }
    depoisDeCr_ = false;
}

std::optional<long long> progressoDaLinha(std::string_view linha) {
    if (linha.find('%') == std::string_view::npos) return std::nullopt;
    std::string_view ultimo;
    bool achou = false;
    for (const auto t : tokens(linha))
        if (t.back() == '%') {
            ultimo = t;
            achou = true;
        }
    if (!achou) return std::nullopt;
    // For "40% 60%%" the last token is "60%%" and the number left is 60.
    std::string numero;
    for (const char c : ultimo)
        if (c != '%') numero += c;
    std::string_view v = numero;
    bool negativo = false;
    // from_chars takes no '+', so the sign is read here; the digit test below then refuses a
    // second one, as in "+-5%".
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negativo = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty() || v.front() < '0' || v.front() > '9') return std::nullopt;
    long long valor = 0;
    const auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), valor);
    // "12.5%" stops at the dot, short of the end, and a number too large for long long sets an
    // error: both give nothing.
    if (erro != std::errc{} || fim != v.data() + v.size()) return std::nullopt;
    return negativo ? -valor : valor;
}

}  // namespace trevalo
