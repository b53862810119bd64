// Portable. What DISM's exit code means to a technician: the code in hexadecimal as Microsoft's
// pages and DISM's own log give it (0x800F081F), what it means and what to do.
#pragma once

#include <cstdint>
#include <string>

namespace trevalo {

struct CodigoDoDism {
    std::string hexa;        // "0x800F081F"
    std::string significado; // "os arquivos de origem do .NET Framework 3.5 não foram encontrados"; empty when unknown
    std::string oQueFazer;   // a whole sentence, never empty
};

// `comOrigem`: DISM was given DOTNET_ORIGEM's folder instead of Windows Update.
CodigoDoDism explicarCodigoDoDism(std::uint32_t codigo, bool comOrigem);

// What to do after DISM was ended at its time limit, as whole sentences.
std::string oQueFazerQuandoODismParou(bool comOrigem);

}  // namespace trevalo
