// Portable. Network shares: NetShareAdd at level 2, the share's security descriptor, and the
// folder of a share that exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevalo::platform {

inline constexpr std::uint32_t STYPE_DISKTREE_ = 0;
inline constexpr std::int32_t SHI_USES_UNLIMITED_ = -1;
inline constexpr std::uint32_t GENERIC_ALL_ = 0x10000000;
// NetShareAdd's answer when a share of that name exists (NERR_DuplicateShare), whatever the
// language of the system's message.
inline constexpr unsigned long NERR_DUPLICATE_SHARE_ = 2118;

// SHARE_INFO_2.
struct ShareInfo2 {
    std::string netname;
    std::uint32_t type = STYPE_DISKTREE_;
    std::string remark;
    std::uint32_t permissions = 0;
    std::int32_t maxUses = SHI_USES_UNLIMITED_;
    std::uint32_t currentUses = 0;
    std::string path;
    std::optional<std::string> passwd;
};

struct AccessAllowedAce {
    std::string sid;  // string form, "S-1-1-0"
    std::uint32_t accessMask = 0;
    std::uint8_t flags = 0;
};

// A security descriptor without owner, group or system ACL.
struct ShareSecurity {
    bool daclPresent = true;
    bool daclDefaulted = false;
    std::vector<AccessAllowedAce> dacl;
};

// What a workstation meets when it opens a share of this machine, as far as Windows tells; each
// nullopt when it could not be read.
struct ShareReach {
    // A connected network whose profile is Public, where Windows blocks file sharing.
    std::optional<bool> publicNetwork;
    // The firewall on for the current profile with its File and Printer Sharing rules off.
    std::optional<bool> sharingRuleOff;
    // A workgroup machine with password-protected sharing on: a workstation needs an account of
    // this machine to open the share.
    std::optional<bool> passwordInWorkgroup;
};

class Shares {
public:
    virtual ~Shares() = default;
    // NetShareAdd on the local server. Throws WindowsCallError (status, "NetShareAdd", message).
    virtual void netShareAdd(const ShareInfo2& share) = 0;
    // NetShareSetInfo with a record that carries the descriptor alone. Throws WindowsCallError.
    virtual void netShareSetSecurity(const std::string& netname, const ShareSecurity& security) = 0;
    // The folder an existing share of the local server publishes (NetShareGetInfo, level 2), as
    // the system keeps it. Throws WindowsCallError (2310 when there is no such share).
    virtual std::string netSharePath(const std::string& netname) = 0;
    // The network profile, the firewall and the sharing settings; never throws.
    virtual ShareReach reach() = 0;
};

}  // namespace trevalo::platform
