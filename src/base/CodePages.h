// Portable. Text in the single-byte code pages that Windows uses beside Unicode: the OEM pages of
// console tools and old zip archives (850 on a Brazilian Windows, 437 on an English one), and the
// ANSI page 1252 in which Notepad saved "ANSI" files.
#pragma once

#include <string>
#include <string_view>

namespace trevalo {

// Whether deCodePage knows `codePage` (437, 850, 1252).
bool codePageConhecida(unsigned codePage);

// Bytes of `codePage` as UTF-8; a page it does not know is read as 850.
std::string deCodePage(std::string_view bytes, unsigned codePage);

// UTF-16 bytes (little-endian unless `bigEndian`) as UTF-8; an unpaired surrogate or a last odd
// byte gives U+FFFD.
std::string deUtf16(std::string_view bytes, bool bigEndian);

// A text file as Notepad saves it, in UTF-8: UTF-8 with or without its BOM, UTF-16 with its BOM
// ("Unicode", either byte order), or ANSI (code page 1252) when the bytes are no UTF-8.
std::string textoDeArquivo(std::string_view bytes);

// Whether `bytes` are well-formed UTF-8 (shortest forms, no surrogates, nothing past U+10FFFF).
bool ehUtf8Valido(std::string_view bytes);

}  // namespace trevalo
