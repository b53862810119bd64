// Simulated machine.
#include "platform/sim/SimRegistry.h"

#include "base/Errors.h"
#include "platform/sim/SimFileSystem.h"

namespace trevalo::platform::sim {

// Keeps a registry in memory as keys that hold named values, both stored under lower-case ASCII
// names so that lookups ignore case. A missing key and a missing value both fail with code 2, but
// each names a different call. One mutex guards the map and the observer.
RegistryValue SimRegistry::readLocalMachine(const std::string& key, const std::string& valueName) {
    std::lock_guard lock(mutex_);
    const auto chave = chaves_.find(minusculasAscii(key));
    if (chave == chaves_.end())
        throw WindowsCallError(2, "RegOpenKeyExW", "O sistema não pode encontrar o arquivo especificado.");
    const auto valor = chave->second.find(minusculasAscii(valueName));
    if (valor == chave->second.end())
        throw WindowsCallError(2, "RegQueryValueExW", "O sistema não pode encontrar o arquivo especificado.");
    return valor->second;
}

void SimRegistry::setKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // The lookup alone creates the key, empty; a key that exists keeps its values.
    chaves_[minusculasAscii(key)];
}

void SimRegistry::setValue(const std::string& key, const std::string& valueName, RegistryValue value) {
    ValueObserver observador;
    {
        std::lock_guard lock(mutex_);
        chaves_[minusculasAscii(key)][minusculasAscii(valueName)] = value;
        observador = observador_;
    }
    // Outside the lock: the observer may read this registry.
    if (observador) observador(key, valueName, value);
}

void SimRegistry::onValueSet(ValueObserver observer) {
    std::lock_guard lock(mutex_);
    observador_ = std::move(observer);
}

void SimRegistry::removeKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Removes this exact key only: a subkey is an entry of its own and stays. A missing key is no
    // error.
    chaves_.erase(minusculasAscii(key));
}

}  // namespace trevalo::platform::sim
