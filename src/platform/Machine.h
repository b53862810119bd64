// Portable. The machine the program runs on: the real Windows (win32) or a simulated one
// (sim). Installed once at start-up, or by a test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/Network.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Shares.h"
#include "platform/Shell.h"

namespace trevalo::platform {

// Who and what the run happened on, for the run log's header and the client's report.
struct MachineFacts {
    std::string computerName;
    std::string windowsVersion;  // "Windows 10 Pro 22H2 (10.0.19045)"
    std::string language;        // the user's language, "pt-BR"
    std::string userName;
    // %LOCALAPPDATA% as a Windows path ("C:\Users\ana\AppData\Local"); empty when unknown.
    std::string localAppData;
};

class Machine {
public:
    virtual ~Machine() = default;
    virtual Clock& clock() = 0;
    virtual Shell& shell() = 0;
    virtual FileSystem& files() = 0;
    virtual Network& network() = 0;
    virtual Shares& shares() = 0;
    virtual Registry& registry() = 0;
    virtual Processes& processes() = 0;
    virtual Desktop& desktop() = 0;

    // What the run log should note about how this machine was set up, such as an automation
    // library that is there but cannot be used and the backend taken instead; empty when there
    // is nothing to note. The platform writes no run log: start-up logs this.
    virtual std::string setupNote() { return {}; }

    // Facts a run names; what a machine cannot tell stays empty. Never throws.
    virtual MachineFacts facts() { return {}; }

    // The system's OEM code page: what console tools write (DISM) and how Windows' own zip tools
    // name entries without the UTF-8 flag. 850 on a Brazilian Windows, 437 on an English one; 850
    // unless a machine says otherwise.
    virtual unsigned oemCodePage() { return 850; }
    // Bytes in that page as UTF-8 (by default through the project's own tables for it).
    virtual std::string fromOemCodePage(std::string_view bytes);
};

// The installed machine; throws std::logic_error when none is.
Machine& machine();
bool hasMachine();
// Installs `m` (nullptr uninstalls). Not thread-safe: call before any run starts.
void installMachine(Machine* m);

// The absolute, link-resolved path of the running executable (of the host, whichever
// machine is installed).
std::filesystem::path executablePath();

}  // namespace trevalo::platform
