// Windows only.
#include "platform/win32/Win32Machine.h"

#include "platform/win32/Win32Desktop.h"
#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

Win32Machine::Win32Machine() = default;

Desktop& Win32Machine::desktop() {
    std::call_once(escolhaDoDesktop_, [this] {
        auto escolha = chooseDesktop(executablePath().parent_path(), clock_);
        desktop_ = std::move(escolha.desktop);
        notaDoDesktop_ = std::move(escolha.note);
    });
    return *desktop_;
}

std::string Win32Machine::setupNote() {
    desktop();
    return notaDoDesktop_;
}

std::string Win32Machine::fromOemCodePage(std::string_view bytes) { return fromCodePage(bytes, CP_OEMCP); }

Win32Machine::~Win32Machine() = default;

}  // namespace trevalo::platform::win32
