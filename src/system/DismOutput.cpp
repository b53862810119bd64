// Portable.
#include "system/DismOutput.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

namespace trevalo {

namespace {

// Code points of the bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<std::uint16_t, 128> CP850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

void acrescentarUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// White space as the tool's texts have it: ASCII blanks and controls, and the no-break space
// that code page 850 has at 0xFF (UTF-8 C2 A0 once decoded).
std::size_t larguraDeEspaco(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return 2;
    return 0;
}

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
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        acrescentarUtf8(out, b < 0x80 ? b : CP850[b - 0x80]);
    }
    return out;
}

Cp850Lines::Cp850Lines(std::function<void(const std::string&)> aoTerLinha) : aoTerLinha_(std::move(aoTerLinha)) {}

void Cp850Lines::receber(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n' && depoisDeCr_) {
            depoisDeCr_ = false;  // the LF of a CR LF whose line is out already
            continue;
        }
        depoisDeCr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            std::string linha = cp850ParaUtf8(pendente_);
            pendente_.clear();
            aoTerLinha_(linha);
        } else {
            pendente_ += c;
        }
    }
}

void Cp850Lines::terminar() {
    if (!pendente_.empty()) {
        std::string linha = cp850ParaUtf8(pendente_);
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
    std::string numero;
    for (const char c : ultimo)
        if (c != '%') numero += c;
    std::string_view v = numero;
    bool negativo = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negativo = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty() || v.front() < '0' || v.front() > '9') return std::nullopt;
    long long valor = 0;
    const auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), valor);
    if (erro != std::errc{} || fim != v.data() + v.size()) return std::nullopt;
    return negativo ? -valor : valor;
}

}  // namespace trevalo
