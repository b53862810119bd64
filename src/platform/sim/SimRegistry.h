// Simulated machine. Values under HKEY_LOCAL_MACHINE.
#pragma once

#include <functional>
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
    // Called after each value is set, with the names as the caller spelt them (the map keeps
    // them in lower case): the product's stand-in under Windows copies them into the real
    // registry, where the product keeps its settings.
    using ValueObserver =
        std::function<void(const std::string& key, const std::string& valueName, const RegistryValue& value)>;
    void onValueSet(ValueObserver observer);

private:
    std::mutex mutex_;
    ValueObserver observador_;
    std::map<std::string, std::map<std::string, RegistryValue>> chaves_;  // lower case
};

}  // namespace trevalo::platform::sim
