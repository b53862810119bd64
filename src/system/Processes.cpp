// Portable.
#include "system/Processes.h"

#include "platform/Machine.h"

namespace trevalo {

namespace {
std::string minusculas(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

bool is_process_running(const std::string& process_name) {
    const std::string procurado = minusculas(process_name);
    for (const auto& nome : platform::machine().processes().runningNames())
        if (minusculas(nome).find(procurado) != std::string::npos) return true;
    return false;
}

}  // namespace trevalo
