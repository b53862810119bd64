// Simulated machine. Values under HKEY_LOCAL_MACHINE.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Registry.h"

namespace trevalo::platform::sim {

class SimRegistry final : public Registry {
public:
    RegistryValue readLocalMachine(const std::string& key, const std::string& valueName) override;
    void setKey(const std::string& key);  // a key without values
    void setValue(const std::string& key, const std::string& valueName, RegistryValue value);
    void removeKey(const std::string& key);

private:
    std::mutex mutex_;
    std::map<std::string, std::map<std::string, RegistryValue>> chaves_;  // lower case
};

}  // namespace trevalo::platform::sim
