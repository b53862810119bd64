// Windows only.
#include "platform/win32/Win32Machine.h"

#include "platform/win32/Win32Desktop.h"

namespace trevalo::platform::win32 {

Win32Machine::Win32Machine() = default;

Desktop& Win32Machine::desktop() {
    std::call_once(escolhaDoDesktop_, [this] { desktop_ = chooseDesktop(executablePath().parent_path(), clock_); });
    return *desktop_;
}

Win32Machine::~Win32Machine() = default;

}  // namespace trevalo::platform::win32
