// Simulated machine.
#include "platform/sim/SimNetwork.h"

#include "base/Errors.h"
#include "platform/sim/SimFileSystem.h"

namespace trevalo::platform::sim {

// Answers name, address, proxy and share queries from tables that the setters fill. One mutex
// guards this state, and the queries hand out copies. The reverse lookup alone takes time: it
// passes the gate, reads the host, then waits out that host's delay on the clock, with the mutex
// free during both gate and wait.
SimNetwork::SimNetwork(Clock& clock) : clock_(clock) {}

std::string SimNetwork::localHostName() {
    std::lock_guard lock(mutex_);
    return nomeLocal_;
}

std::vector<NetworkAdapter> SimNetwork::adapters() {
    std::lock_guard lock(mutex_);
    return adaptadores_;
}

void SimNetwork::setAdapters(std::vector<NetworkAdapter> adapters) {
    std::lock_guard lock(mutex_);
    adaptadores_ = std::move(adapters);
}

ProxyRoute SimNetwork::proxyFor(const std::string&) {
    std::lock_guard lock(mutex_);
    return rota_;
}

void SimNetwork::setProxy(std::optional<std::string> proxy) {
    ProxyRoute rota;
    // Without a proxy the default-built route is stored, which clears any route set before.
    if (proxy) rota = {ProxyRoute::Kind::Proxy, *proxy, {}};
    setProxyRoute(std::move(rota));
}

void SimNetwork::setProxyRoute(ProxyRoute route) {
    std::lock_guard lock(mutex_);
    rota_ = std::move(route);
}

std::string SimNetwork::firstIpv4(const std::string& hostName) {
    std::lock_guard lock(mutex_);
    if (minusculasAscii(hostName) == minusculasAscii(nomeLocal_)) {
        // The local name is settled here: without a local address the lookup fails, even if a LAN
        // host has the same name.
        if (!ipLocal_) throw HostNotFoundError("[Errno 11001] getaddrinfo failed: nenhum endereço IPv4 para '" + hostName + "'");
        return *ipLocal_;
    }
    for (const auto& [ip, host] : hosts_)
        if (minusculasAscii(host.nome) == minusculasAscii(hostName)) return ip;
    throw HostNotFoundError("[Errno 11001] getaddrinfo failed: host desconhecido '" + hostName + "'");
}

std::string SimNetwork::reverseLookup(const std::string& ipv4) {
    std::function<void(const std::string&)> portao;
    {
        std::lock_guard lock(mutex_);
        portao = portao_;
    }
    if (portao) portao(ipv4);
    SimHost host;
    {
        std::lock_guard lock(mutex_);
        // Searched only after the gate, so a host added or replaced while the gate blocks still
        // counts.
        const auto it = hosts_.find(ipv4);
        if (it == hosts_.end()) {
            // A host registered at the local address comes first; only without one does the
            // machine's own name answer, with no delay.
            if (ipLocal_ && ipv4 == *ipLocal_) return nomeLocal_;
            throw HostNotFoundError("[Errno 11004] host not found: " + ipv4);
        }
        host = it->second;
    }
    clock_.pause(host.atrasoLookup);
    if (host.falhaDeResolvedor) throw NetworkError("[Errno 11002] falha temporária do resolvedor: " + ipv4);
    return host.nome;
}

void SimNetwork::setLocal(const std::string& nome, const std::optional<std::string>& ipv4) {
    std::lock_guard lock(mutex_);
    nomeLocal_ = nome;
    ipLocal_ = ipv4;
}

void SimNetwork::addHost(const std::string& ipv4, SimHost host) {
    std::lock_guard lock(mutex_);
    hosts_[ipv4] = std::move(host);
}

void SimNetwork::setLookupGate(std::function<void(const std::string& ipv4)> gate) {
    std::lock_guard lock(mutex_);
    portao_ = std::move(gate);
}

std::optional<std::filesystem::path> SimNetwork::hostShare(const std::string& host, const std::string& share) {
    std::lock_guard lock(mutex_);
    for (const auto& [ip, h] : hosts_) {
        if (minusculasAscii(h.nome) != minusculasAscii(host)) continue;
        // Only the queried name is lowered; addHost stores share keys as given, so they must
        // already be lower case.
        const auto it = h.compartilhamentos.find(minusculasAscii(share));
        if (it != h.compartilhamentos.end()) return it->second;
    }
    return std::nullopt;
}

}  // namespace trevalo::platform::sim
