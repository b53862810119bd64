// Portable.
#include "base/LocalTime.h"

#include <ctime>

namespace trevalo {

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

}  // namespace trevalo
