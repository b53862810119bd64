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
    // The proxy that Windows is set to use for `url` ("host:port"): the user's Internet settings,
    // automatic configuration (WPAD, PAC script) included; nothing when it goes direct or when
    // no proxy is set.
    virtual std::optional<std::string> proxyFor(const std::string& url) = 0;
};

}  // namespace trevalo::platform
