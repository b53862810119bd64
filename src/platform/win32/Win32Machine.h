// Windows only (no Windows header here). The real Windows machine the program runs on.
#pragma once

#include <memory>
#include <mutex>

#include "platform/Machine.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Network.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Shares.h"
#include "platform/win32/Win32Shell.h"

namespace trevalo::platform::win32 {

class Win32Machine final : public Machine {
public:
    Win32Machine();
    ~Win32Machine() override;

    Clock& clock() override { return clock_; }
    Shell& shell() override { return shell_; }
    FileSystem& files() override { return files_; }
    Network& network() override { return network_; }
    Shares& shares() override { return shares_; }
    Registry& registry() override { return registry_; }
    Processes& processes() override { return processes_; }
    // AutoItX when its library is beside the executable, else the native backend; chosen at the
    // first use.
    Desktop& desktop() override;
    // Chooses the desktop when not done yet; the note says when the library was unusable.
    std::string setupNote() override;
    MachineFacts facts() override;
    // GetOEMCP's code page, through the system's own conversion.
    std::string fromOemCodePage(std::string_view bytes) override;
    unsigned oemCodePage() override;

private:
    RealClock clock_;
    Win32Shell shell_;
    Win32FileSystem files_;
    Win32Network network_{clock_};
    Win32Shares shares_;
    Win32Registry registry_;
    Win32Processes processes_;
    std::once_flag escolhaDoDesktop_;
    std::unique_ptr<Desktop> desktop_;
    std::string notaDoDesktop_;
};

}  // namespace trevalo::platform::win32
