// Windows only (no Windows header here). The shell: the administrator test, ShellExecuteW and
// the console title.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace trevalo::platform::win32 {

class Win32Shell final : public Shell {
public:
    bool isWindows() override { return true; }
    std::optional<bool> isUserAnAdmin() override;
    std::intptr_t shellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                               const std::string& directory, int showCommand,
                               unsigned long* windowsError = nullptr) override;
    void setConsoleTitle(const std::string& title) override;
    std::string universalPath(const std::string& path) override;
    void showError(const std::string& title, const std::string& text) override;
    void keepAwake(bool on) override;
    std::unique_ptr<MachineLock> lockMachine() override;
    bool inputDesktopIsUsers() override;
    void suppressErrorDialogs() override;
};

// From now on a DLL loaded by name comes from the system folder only, never from the program's
// folder or the current one (SetDefaultDllDirectories). Called before anything else runs: the
// DLLs that are no KnownDLLs are delay-loaded, at their first call, after this.
void restrictDllSearchToSystemFolder();

// IsUserAnAdmin looked up in `module` at run time under the name `function`: nullopt when the
// module lacks it; throws WindowsCallError when the module cannot be loaded.
std::optional<bool> askIsUserAnAdmin(const std::string& module, const std::string& function);

// The program's own path (GetModuleFileNameW) followed by its arguments, as the wide command line
// holds them (CommandLineToArgvW), in UTF-8. The C entry's argv passes through the ANSI code page,
// which cannot hold every name ("C:\Users\João", an argument in another script). When the
// command line cannot be read, the program's path alone.
std::vector<std::string> processArguments();

}  // namespace trevalo::platform::win32
