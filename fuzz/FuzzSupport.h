// What the fuzz targets share: a property that does not hold stops the run (libFuzzer keeps the
// input), and a check of UTF-8 text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace trevalo::fuzz {

// A property of the target: when it fails, the input is a finding like a crash.
inline void propriedade(bool vale, const char* qual) {
    if (vale) return;
    std::fprintf(stderr, "property broken: %s\n", qual);
    std::abort();
}

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool utf8Valido(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        const char32_t minimo[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimo[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace trevalo::fuzz
