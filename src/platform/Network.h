// Portable. Name resolution as the network search and the share announcement need it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevalo::platform {

// A network adapter as the system lists it, with its first IPv4 address.
struct NetworkAdapter {
    std::string name;          // "Ethernet", "vEthernet (WSL)"
    std::string ipv4;          // dotted; empty when it has none
    bool up = false;           // operational
    bool isVirtual = false;    // Hyper-V, WSL, VirtualBox, VMware, a VPN or tunnel, loopback
    bool defaultRoute = false; // it has an IPv4 default gateway
    std::uint32_t metric = 0;  // its IPv4 interface metric: the lower, the more the system prefers it
};

// How Windows' Internet settings reach a URL.
struct ProxyRoute {
    enum class Kind {
        NotSet,  // no proxy set, or the settings could not be read: the process's own default
        Direct,  // a direct connection, as the settings say (a PAC script's "DIRECT", a bypassed host)
        Proxy,   // through `proxy`
    };
    Kind kind = Kind::NotSet;
    std::string proxy;  // "host:port" when kind is Proxy
    // What the run log should say about how the route was found (automatic configuration that
    // did not answer within its bound); empty when there is nothing to say.
    std::string note;
};

class Network {
public:
    virtual ~Network() = default;
    // The computer's network host name as the system reports it.
    virtual std::string localHostName() = 0;
    // The first IPv4 address (dotted) of a forward lookup. Throws HostNotFoundError when the
    // name has none, NetworkError for other resolver failures.
    virtual std::string firstIpv4(const std::string& hostName) = 0;
    // The primary name of a reverse lookup of a dotted address. Throws HostNotFoundError when
    // no name is known for the address, NetworkError for other resolver failures.
    virtual std::string reverseLookup(const std::string& ipv4) = 0;
    // The adapters in the system's order; empty when they cannot be listed.
    virtual std::vector<NetworkAdapter> adapters() = 0;
    // How Windows is set to reach `url`: the user's Internet settings, automatic configuration
    // (WPAD, PAC script) included.
    virtual ProxyRoute proxyFor(const std::string& url) = 0;
};

}  // namespace trevalo::platform
