// Portable. Small operations on UTF-8 text that several units need.
#pragma once

#include <string>
#include <string_view>

namespace trevalo {

// `texto` without leading and trailing white space.
std::string aparar(std::string_view texto);

// ASCII letters in lower case; every other byte as it is.
std::string minusculasAscii(std::string texto);

// For comparisons without regard to letter case, as Windows makes them for names of files and
// folders: ASCII and the accented Latin-1 letters written in UTF-8 ("Utilitários", "Comunicação").
std::string dobrarCaixa(std::string texto);

}  // namespace trevalo
