// Holds the lookups of a sweep of the simulated LAN (SimNetwork::setLookupGate): the first
// `retidas` wait until the test lets them go, and every lookup is counted. A held lookup waits at
// most `limite`; then the gate opens for good and says so. Only a broken search or window waits
// that long, and it fails its test instead of holding it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace trevalo::test {

class PortaoDaBusca {
public:
    explicit PortaoDaBusca(std::size_t retidas, std::chrono::seconds limite = std::chrono::minutes(2))
        : retidas_(retidas), limite_(limite) {}

    void operator()(const std::string&) {
        std::unique_lock lock(m_);
        const bool reter = ++pedidas_ <= retidas_;
        cv_.notify_all();
        if (!reter || liberado_) return;
        if (!cv_.wait_for(lock, limite_, [&] { return liberado_; })) {
            esgotou_ = liberado_ = true;
            cv_.notify_all();
        }
    }
    // Until `n` lookups have come (held ones included); false when only a hang would take so long.
    bool esperarPedidas(std::size_t n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::minutes(2), [&] { return pedidas_ >= n; });
    }
    void liberar() {
        std::lock_guard lock(m_);
        liberado_ = true;
        cv_.notify_all();
    }
    std::size_t pedidas() {
        std::lock_guard lock(m_);
        return pedidas_;
    }
    // A held lookup waited its whole limit: nobody let it go.
    bool esgotou() {
        std::lock_guard lock(m_);
        return esgotou_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t retidas_;
    std::chrono::seconds limite_;
    std::size_t pedidas_ = 0;
    bool liberado_ = false;
    bool esgotou_ = false;
};

}  // namespace trevalo::test
