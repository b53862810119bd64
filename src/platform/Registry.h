// Portable. Read access to HKEY_LOCAL_MACHINE in the 64-bit view.
#pragma once

#include <cstdint>
#include <string>

namespace trevalo::platform {

struct RegistryValue {
    enum class Type { Dword, String, Other };
    Type type = Type::Other;
    std::uint32_t dword = 0;
    std::string text;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Throws WindowsCallError when the key or the value is missing or cannot be read.
    virtual RegistryValue readLocalMachine(const std::string& key, const std::string& valueName) = 0;
};

}  // namespace trevalo::platform
