// Portable. UTF-8 text to and from std::filesystem::path, the same on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace trevalo::platform {

inline std::filesystem::path caminhoUtf8(std::string_view texto) {
    return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}

inline std::string textoUtf8(const std::filesystem::path& caminho) {
    const std::u8string u = caminho.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace trevalo::platform
