// Portable, apart from executablePath, which asks the host.
#include "platform/Machine.h"

#include <stdexcept>

#include "base/CodePages.h"

#ifdef _WIN32
#include "platform/win32/WindowsSupport.h"
#endif

namespace trevalo::platform {

namespace {
// Holds the one pointer that installMachine sets and machine() and hasMachine() read. It does not
// own the machine, so the installed object must outlive its use.
Machine* instalada = nullptr;
}

Machine& machine() {
    if (!instalada) throw std::logic_error("nenhuma máquina instalada");
    return *instalada;
}

bool hasMachine() { return instalada != nullptr; }

void installMachine(Machine* m) { instalada = m; }

std::string Machine::fromOemCodePage(std::string_view bytes) { return deCodePage(bytes, oemCodePage()); }

std::filesystem::path executablePath() {
#ifdef _WIN32
    return win32::modulePath();
#else
    std::error_code ec;
    // The error_code overload reports a failed resolution as an empty path instead of throwing.
    auto p = std::filesystem::canonical("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : p;
#endif
}

}  // namespace trevalo::platform
