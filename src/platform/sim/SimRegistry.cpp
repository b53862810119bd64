// Simulated machine.
#include "platform/sim/SimRegistry.h"

#include "engine/Errors.h"
#include "platform/sim/SimFileSystem.h"

namespace trevalo::platform::sim {

RegistryValue SimRegistry::readLocalMachine(const std::string& key, const std::string& valueName) {
    std::lock_guard lock(mutex_);
    const auto chave = chaves_.find(lowerAscii(key));
    if (chave == chaves_.end())
        throw WindowsCallError(2, "RegOpenKeyExW", "O sistema não pode encontrar o arquivo especificado.");
    const auto valor = chave->second.find(lowerAscii(valueName));
    if (valor == chave->second.end())
        throw WindowsCallError(2, "RegQueryValueExW", "O sistema não pode encontrar o arquivo especificado.");
    return valor->second;
}

void SimRegistry::setKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    chaves_[lowerAscii(key)];
}

void SimRegistry::setValue(const std::string& key, const std::string& valueName, RegistryValue value) {
    std::lock_guard lock(mutex_);
    chaves_[lowerAscii(key)][lowerAscii(valueName)] = std::move(value);
}

void SimRegistry::removeKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    chaves_.erase(lowerAscii(key));
}

}  // namespace trevalo::platform::sim
