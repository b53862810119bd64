// Portable.
#include "system/Processes.h"

#include "base/Text.h"
#include "platform/Machine.h"

namespace trevalo {

bool is_process_running(const std::string& process_name) {
    const std::string procurado = minusculasAscii(process_name);
    // The first match ends the search. An empty `process_name` matches whatever name is listed
    // first, since find gives 0 for it.
    for (const auto& nome : platform::machine().processes().runningNames())
        if (minusculasAscii(nome).find(procurado) != std::string::npos) return true;
    return false;
}

}  // namespace trevalo
