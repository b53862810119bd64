// Portable. Time is read and spent only through a Clock, so that tests run in virtual time.
#pragma once

#include <chrono>
#include <mutex>

namespace trevalo::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds with fractions since an arbitrary origin; never goes back.
    virtual double now() = 0;
    // Blocks the calling thread for `seconds`; a virtual clock moves forward instead.
    virtual void pause(double seconds) = 0;
    // Wall-clock time, for the run log's timestamps.
    virtual std::chrono::system_clock::time_point wallNow() = 0;
    // How many of this clock's seconds pass in a second of real time: a rehearsal's speed factor,
    // else 1 (virtual time included). A bound on the real network, which no factor speeds up, is
    // this many times longer on this clock.
    virtual double aceleracao() { return 1.0; }
};

// Real time. With a speed factor above 1 (rehearsals) every pause is shortened by it and
// `now` runs that much faster, so that time limits keep their meaning.
class RealClock final : public Clock {
public:
    explicit RealClock(double aceleracao = 1.0);
    double now() override;
    void pause(double seconds) override;
    std::chrono::system_clock::time_point wallNow() override;
    double aceleracao() override { return aceleracao_; }

private:
    double aceleracao_;
    std::chrono::steady_clock::time_point origem_;
};

// Virtual time: `pause` advances `now` at once. Safe to share between threads.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(std::chrono::system_clock::time_point inicio = std::chrono::system_clock::time_point{
                              std::chrono::seconds{1'767'225'600}});  // 2026-01-01T00:00:00Z
    double now() override;
    void pause(double seconds) override;
    std::chrono::system_clock::time_point wallNow() override;
    void advance(double seconds) { pause(seconds); }
    // The total of every pause since construction (equal to `now`).
    double elapsed() { return now(); }

private:
    std::mutex mutex_;
    double agora_ = 0.0;
    std::chrono::system_clock::time_point inicio_;
};

}  // namespace trevalo::platform
