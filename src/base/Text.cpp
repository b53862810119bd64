// Portable.
#include "base/Text.h"

namespace trevalo {

// Trims text and folds its letter case byte by byte, without consulting the locale; dobrarCaixa
// builds on minusculasAscii and adds the accented letters.
std::string aparar(std::string_view texto) {
    constexpr std::string_view brancos = " \t\r\n\v\f";
    const auto inicio = texto.find_first_not_of(brancos);
    // Empty or all-blank text stops here; substr would throw on npos.
    if (inicio == std::string_view::npos) return {};
    const auto fim = texto.find_last_not_of(brancos);
    return std::string(texto.substr(inicio, fim - inicio + 1));
}

std::string minusculasAscii(std::string texto) {
    for (char& c : texto)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return texto;
}

std::string dobrarCaixa(std::string texto) {
    texto = minusculasAscii(std::move(texto));
    // Latin-1 capitals in UTF-8 are C3 80..9E (C3 97 is the multiplication sign).
    for (std::size_t i = 0; i + 1 < texto.size(); ++i) {
        if (static_cast<unsigned char>(texto[i]) != 0xC3) continue;
        const auto d = static_cast<unsigned char>(texto[i + 1]);
        // "É" is C3 89 and becomes C3 A9, "é". 9F, "ß", is left out, being lower case already.
        if (d >= 0x80 && d <= 0x9E && d != 0x97) texto[i + 1] = static_cast<char>(d + 0x20);
        ++i;
    }
    return texto;
}

}  // namespace trevalo
