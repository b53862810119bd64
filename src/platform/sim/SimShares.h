// Simulated machine. The shares of this machine, as Windows keeps them.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Shares.h"

namespace trevalo::platform::sim {

class SimFileSystem;

struct SimShare {
    ShareInfo2 info;
    std::optional<ShareSecurity> security;  // none: the system's default permissions
};

class SimShares final : public Shares {
public:
    explicit SimShares(SimFileSystem& files);
    void netShareAdd(const ShareInfo2& share) override;
    void netShareSetSecurity(const std::string& netname, const ShareSecurity& security) override;
    std::string netSharePath(const std::string& netname) override;
    ShareReach reach() override;

    std::optional<SimShare> find(const std::string& netname);
    // Every later NetShareAdd fails with access denied (a user without the right to share).
    void refuseAdds(bool refuse) { recusar_ = refuse; }
    void refuseSecurity(bool refuse) { recusarSeguranca_ = refuse; }
    // The system's messages in another language (an English Windows), to show that nothing
    // depends on their wording.
    void setMessagesInEnglish(bool english) { ingles_ = english; }
    // What reach() answers; an office's well-set network by default (every answer false).
    void setReach(const ShareReach& reach);

private:
    SimFileSystem& files_;
    std::mutex mutex_;
    std::map<std::string, SimShare> shares_;  // by lower-case name
    bool recusar_ = false;
    bool recusarSeguranca_ = false;
    bool ingles_ = false;
    ShareReach alcance_{false, false, false};
};

}  // namespace trevalo::platform::sim
