// Windows only (no Windows header here). Reads under HKEY_LOCAL_MACHINE, 64-bit view.
#pragma once

#include "platform/Registry.h"

namespace trevalo::platform::win32 {

class Win32Registry final : public Registry {
public:
    RegistryValue readLocalMachine(const std::string& key, const std::string& valueName) override;
};

}  // namespace trevalo::platform::win32
