// Portable.
#include "base/LocalTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace trevalo {

// Converts an instant to the machine's local calendar fields and formats them, using the
// thread-safe localtime variant of each platform. A result that does not fit in 64 bytes makes
// strftime return 0, which gives an empty string.
std::string horaLocal(std::chrono::system_clock::time_point instante, const char* formato) {
    const std::time_t t = std::chrono::system_clock::to_time_t(instante);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, formato, &local);
    return std::string(buf, n);
}

std::string dataIso8601(std::chrono::system_clock::time_point instante) {
    const std::time_t t = std::chrono::system_clock::to_time_t(instante);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
    const std::time_t comoUtc = _mkgmtime(&local);
#else
    localtime_r(&t, &local);
    const std::time_t comoUtc = timegm(&local);
#endif
    // The local fields read as UTC differ from t by the zone's offset: at three hours west, -10800
    // seconds become -180 minutes, written "-03:00".
    const long deslocamento = static_cast<long>(comoUtc - t) / 60;  // minutes east of UTC
    char data[32];
    const std::size_t n = std::strftime(data, sizeof data, "%Y-%m-%dT%H:%M:%S", &local);
    char zona[24];
    // The sign is written apart because the hours alone can lose it: -30 minutes gives "-00:30".
    std::snprintf(zona, sizeof zona, "%c%02ld:%02ld", deslocamento < 0 ? '-' : '+', std::labs(deslocamento) / 60,
                  std::labs(deslocamento) % 60);
    return std::string(data, n) + zona;
}

}  // namespace trevalo
