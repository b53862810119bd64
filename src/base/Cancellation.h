// Portable. A request to stop, made on one thread and looked at on another: the checks before a
// run stop when the run starts or the window closes. A wait that blocks (a socket, a transfer, a
// sweep) asks between short slices, so that the request is seen within a fraction of a second.
#pragma once

#include <atomic>
#include <functional>

namespace trevalo {

class Cancellation {
public:
    void cancelar() noexcept { cancelado_.store(true); }
    bool cancelado() const noexcept { return cancelado_.load(); }

private:
    std::atomic<bool> cancelado_{false};
};

// What a wait asks between its slices: true when it must give up now (cancelled, or the time of
// the work as a whole is up). Empty: never. It then throws InterruptedError, or, for a search,
// returns what it found so far.
using DeveParar = std::function<bool()>;

}  // namespace trevalo
