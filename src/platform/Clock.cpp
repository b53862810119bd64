// Portable.
#include "platform/Clock.h"

#include <thread>

namespace trevalo::platform {

// A factor of zero, below zero or NaN becomes 1.0, so pause never divides by zero.
RealClock::RealClock(double aceleracao)
    : aceleracao_(aceleracao > 0 ? aceleracao : 1.0), origem_(std::chrono::steady_clock::now()) {}

double RealClock::now() {
    const std::chrono::duration<double> passado = std::chrono::steady_clock::now() - origem_;
    return passado.count() * aceleracao_;
}

// With a factor of 10, pause(5) sleeps about 0.5 s, in which now advances by 0.5 * 10 = 5.
void RealClock::pause(double seconds) {
    if (seconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / aceleracao_));
}

std::chrono::system_clock::time_point RealClock::wallNow() { return std::chrono::system_clock::now(); }

VirtualClock::VirtualClock(std::chrono::system_clock::time_point inicio) : inicio_(inicio) {}

double VirtualClock::now() {
    std::lock_guard lock(mutex_);
    return agora_;
}

void VirtualClock::pause(double seconds) {
    // Ignoring negative values keeps now from going back.
    if (seconds <= 0) return;
    std::lock_guard lock(mutex_);
    agora_ += seconds;
}

std::chrono::system_clock::time_point VirtualClock::wallNow() {
    std::lock_guard lock(mutex_);
    // The cast is needed because fractional seconds do not convert implicitly to the system
    // clock's whole ticks.
    return inicio_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                         std::chrono::duration<double>(agora_));
}

}  // namespace trevalo::platform
