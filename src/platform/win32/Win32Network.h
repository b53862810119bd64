// Windows only (no Windows header here). Name resolution through Winsock.
#pragma once

#include "platform/Network.h"

namespace trevalo::platform::win32 {

class Win32Network final : public Network {
public:
    Win32Network();
    ~Win32Network() override;
    Win32Network(const Win32Network&) = delete;
    Win32Network& operator=(const Win32Network&) = delete;

    std::string localHostName() override;
    std::string firstIpv4(const std::string& hostName) override;
    std::string reverseLookup(const std::string& ipv4) override;
    // GetAdaptersAddresses (iphlpapi.dll, loaded from the system folder when first asked).
    std::vector<NetworkAdapter> adapters() override;
    // WinHttpGetIEProxyConfigForCurrentUser, then WinHttpGetProxyForUrl for automatic
    // configuration (winhttp.dll, loaded from the system folder when first asked).
    std::optional<std::string> proxyFor(const std::string& url) override;

private:
    bool winsock_ = false;
};

}  // namespace trevalo::platform::win32
