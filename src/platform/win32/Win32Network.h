// Windows only (no Windows header here). Name resolution through Winsock.
#pragma once

#include <atomic>

#include "platform/Clock.h"
#include "platform/Network.h"

namespace trevalo::platform::win32 {

class Win32Network final : public Network {
public:
    // The clock bounds the wait for automatic proxy configuration.
    explicit Win32Network(Clock& clock);
    ~Win32Network() override;
    Win32Network(const Win32Network&) = delete;
    Win32Network& operator=(const Win32Network&) = delete;

    std::string localHostName() override;
    std::string firstIpv4(const std::string& hostName) override;
    std::string reverseLookup(const std::string& ipv4) override;
    // GetAdaptersAddresses (iphlpapi.dll, loaded from the system folder when first asked).
    std::vector<NetworkAdapter> adapters() override;
    // WinHttpGetIEProxyConfigForCurrentUser, then WinHttpGetProxyForUrl for automatic
    // configuration (winhttp.dll, loaded from the system folder when first asked), which gets
    // limites::CONFIGURACAO_AUTOMATICA_DE_PROXY seconds of the clock to answer. One that does not
    // is not asked again by this object; the route of the fixed settings then carries a note
    // saying so, once.
    ProxyRoute proxyFor(const std::string& url) override;

private:
    Clock& clock_;
    bool winsock_ = false;
    std::atomic<bool> automaticaEsgotada_{false};
};

}  // namespace trevalo::platform::win32
