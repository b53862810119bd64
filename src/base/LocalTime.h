// Portable. The machine's local date and time of an instant, as text.
#pragma once

#include <chrono>
#include <string>

namespace trevalo {

// `formato` as strftime reads it, in the machine's time zone.
std::string horaLocal(std::chrono::system_clock::time_point instante, const char* formato);

// ISO 8601 in the machine's time zone, with its offset: "2026-12-18T04:35:58-03:00". (strftime's
// %z names the zone on some Windows run-times instead of giving the offset.)
std::string dataIso8601(std::chrono::system_clock::time_point instante);

}  // namespace trevalo
