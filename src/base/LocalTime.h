// Portable. The machine's local date and time of an instant, as text.
#pragma once

#include <chrono>
#include <string>

namespace trevalo {

// `formato` as strftime reads it, in the machine's time zone.
std::string horaLocal(std::chrono::system_clock::time_point instante, const char* formato);

}  // namespace trevalo
