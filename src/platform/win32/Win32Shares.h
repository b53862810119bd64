// Windows only (no Windows header here). Network shares of the local server.
#pragma once

#include <vector>

#include "platform/Shares.h"

namespace trevalo::platform::win32 {

class Win32Shares final : public Shares {
public:
    void netShareAdd(const ShareInfo2& share) override;
    void netShareSetSecurity(const std::string& netname, const ShareSecurity& security) override;
    std::string netSharePath(const std::string& netname) override;
    ShareReach reach() override;
};

// The security descriptor of `security` in self-relative form (no owner, no group, no system
// ACL; the DACL holds the access-allowed ACEs in order). Throws WindowsCallError.
std::vector<unsigned char> shareSecurityDescriptor(const ShareSecurity& security);

}  // namespace trevalo::platform::win32
