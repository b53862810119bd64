// Portable. Whether a tool of the product already runs.
#pragma once

#include <string>

namespace trevalo {

// True when some running process's name contains `process_name`, ignoring letter case.
bool is_process_running(const std::string& process_name);

}  // namespace trevalo
