// Portable. The Windows shell as the program uses it: the administrator test, ShellExecuteW
// and the console title.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trevalo::platform {

inline constexpr int SW_SHOWNORMAL_ = 1;

// Held while this process is the machine's one run of Trevalo; let go when destroyed.
class MachineLock {
public:
    virtual ~MachineLock() = default;
};

class Shell {
public:
    virtual ~Shell() = default;
    // False on a machine that is not Windows: elevation has nothing to do there.
    virtual bool isWindows() = 0;
    // IsUserAnAdmin of shell32: nullopt when the function is missing from shell32; throws
    // platform Error on any other failure of the call.
    virtual std::optional<bool> isUserAnAdmin() = 0;
    // ShellExecuteW with no owner window; returns its result as a number (> 32 is success). On a
    // refusal, `windowsError` (when given) gets the system's own code, which tells more than the
    // result: 225 an antivirus blocked the program, 53 a network path that does not answer, 1326
    // a refused logon, 5 access denied, 2 and 3 not found.
    virtual std::intptr_t shellExecute(const std::string& verb, const std::string& file,
                                       const std::string& parameters, const std::string& directory,
                                       int showCommand, unsigned long* windowsError = nullptr) = 0;
    // The command interpreter's built-in `title`, waited for; its outcome is ignored.
    virtual void setConsoleTitle(const std::string& title) = 0;
    // A path on a mapped network drive ("Z:\\Trevalo\\Trevalo.exe") as its UNC path
    // ("\\\\servidor\\programas\\Trevalo\\Trevalo.exe"), which an elevated process also sees (drive
    // mappings belong to the logon session that made them); any other path as it is.
    virtual std::string universalPath(const std::string& path) = 0;
    // A message box with an error icon, waited for: what the technician must see before any
    // window exists (a refused elevation). Its outcome is ignored.
    virtual void showError(const std::string& title, const std::string& text) = 0;
    // While on, neither the machine sleeps nor its display turns off (a locked screen would take
    // the keystrokes' target away): SetThreadExecutionState, which holds for the calling thread,
    // so both calls come from the thread that runs. Its outcome is ignored.
    virtual void keepAwake(bool on) = 0;
    // The machine-wide lock of one run of Trevalo at a time (a named mutex in "Global\" on
    // Windows, which every session sees): held until the result is destroyed; nothing when another
    // process holds it.
    virtual std::unique_ptr<MachineLock> lockMachine() = 0;
    // Whether the desktop that receives input is the user's own: false while the session is
    // locked, shows the UAC secure desktop or is disconnected, when keystrokes and clicks reach
    // nothing.
    virtual bool inputDesktopIsUsers() = 0;
    // No dialog of Windows' own for this process and its children (a missing disk, a crashed
    // program): an unattended run must never wait on one (SetErrorMode).
    virtual void suppressErrorDialogs() = 0;
};

}  // namespace trevalo::platform
