// Simulated machine. A small /24 LAN: this machine's name and address, and other hosts with
// their reverse names, an optional "Atualiza" share (a host folder) and a lookup delay.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/Network.h"

namespace trevalo::platform::sim {

struct SimHost {
    std::string nome;                               // what the reverse lookup answers
    double atrasoLookup = 0.0;                       // seconds the reverse lookup takes
    bool falhaDeResolvedor = false;                  // the lookup fails with a resolver error
    std::map<std::string, std::filesystem::path> compartilhamentos;  // share name (lower case) → folder
};

class SimNetwork final : public Network {
public:
    explicit SimNetwork(Clock& clock);

    std::string localHostName() override;
    std::string firstIpv4(const std::string& hostName) override;
    std::string reverseLookup(const std::string& ipv4) override;
    std::vector<NetworkAdapter> adapters() override;
    // None unless set: the search then takes the address the host name resolves to.
    void setAdapters(std::vector<NetworkAdapter> adapters);
    ProxyRoute proxyFor(const std::string& url) override;
    // The Internet settings' proxy ("host:port") for every URL; none set unless set.
    void setProxy(std::optional<std::string> proxy);
    // The route every URL gets (a PAC script's DIRECT, a note to log); NotSet unless set.
    void setProxyRoute(ProxyRoute route);

    void setLocal(const std::string& nome, const std::optional<std::string>& ipv4);
    // Adds or replaces the host at `ipv4`.
    void addHost(const std::string& ipv4, SimHost host);
    // Called with the address at the start of every reverse lookup, on the thread that looks it
    // up. A test blocks in it to decide in which order concurrent lookups end.
    void setLookupGate(std::function<void(const std::string& ipv4)> gate);
    // The folder behind "\\{host}\{share}" of a LAN host, matched by name without regard to case.
    std::optional<std::filesystem::path> hostShare(const std::string& host, const std::string& share);

private:
    Clock& clock_;
    std::mutex mutex_;
    std::string nomeLocal_ = "SERVIDOR";
    std::optional<std::string> ipLocal_ = "192.168.10.57";
    std::map<std::string, SimHost> hosts_;  // by dotted address
    std::function<void(const std::string&)> portao_;
    std::vector<NetworkAdapter> adaptadores_;
    ProxyRoute rota_;
};

}  // namespace trevalo::platform::sim
