// Portable. Name resolution as the network search and the share announcement need it.
#pragma once

#include <string>

namespace trevalo::platform {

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
};

}  // namespace trevalo::platform
