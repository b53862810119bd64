// Simulated machine.
#include "platform/sim/SimShares.h"

#include "base/Errors.h"
#include "platform/sim/SimFileSystem.h"

namespace trevalo::platform::sim {

// Keeps the simulated machine's shares in one map keyed by lower-case name, so lookups ignore the
// letter case a caller used. A share enters through netShareAdd, may then receive permissions from
// netShareSetSecurity, and is read back by netSharePath and find. The mutex guards the map and the
// answer that reach gives.
SimShares::SimShares(SimFileSystem& files) : files_(files) {}

void SimShares::netShareAdd(const ShareInfo2& share) {
    if (recusar_) throw WindowsCallError(5, "NetShareAdd", "Acesso negado.");
    std::lock_guard lock(mutex_);
    const std::string chave = minusculasAscii(share.netname);
    // Tested before the folder: a name already taken, in whatever letter case, fails as a
    // duplicate even when the new path does not exist.
    if (shares_.count(chave))
        throw WindowsCallError(NERR_DUPLICATE_SHARE_, "NetShareAdd",
                               ingles_ ? "The share name is already in use on this server." : "O nome já foi compartilhado.");
    if (!files_.isDirectory(share.path))
        throw WindowsCallError(2116, "NetShareAdd", "O dispositivo ou diretório não existe.");
    // Permissions start out unset and stay so until netShareSetSecurity finds this entry by the
    // same key.
    shares_[chave] = SimShare{share, std::nullopt};
}

void SimShares::netShareSetSecurity(const std::string& netname, const ShareSecurity& security) {
    if (recusarSeguranca_) throw WindowsCallError(5, "NetShareSetInfo", "Acesso negado.");
    std::lock_guard lock(mutex_);
    const auto it = shares_.find(minusculasAscii(netname));
    if (it == shares_.end()) throw WindowsCallError(2310, "NetShareSetInfo", "Este recurso compartilhado não existe.");
    it->second.security = security;
}

std::string SimShares::netSharePath(const std::string& netname) {
    std::lock_guard lock(mutex_);
    const auto it = shares_.find(minusculasAscii(netname));
    if (it == shares_.end())
        throw WindowsCallError(2310, "NetShareGetInfo",
                               ingles_ ? "This shared resource does not exist." : "Este recurso compartilhado não existe.");
    return it->second.info.path;
}

std::optional<SimShare> SimShares::find(const std::string& netname) {
    std::lock_guard lock(mutex_);
    const auto it = shares_.find(minusculasAscii(netname));
    if (it == shares_.end()) return std::nullopt;
    // A copy, so the caller may keep reading it after the lock is released.
    return it->second;
}

ShareReach SimShares::reach() {
    std::lock_guard lock(mutex_);
    return alcance_;
}

void SimShares::setReach(const ShareReach& reach) {
    std::lock_guard lock(mutex_);
    alcance_ = reach;
}

}  // namespace trevalo::platform::sim
