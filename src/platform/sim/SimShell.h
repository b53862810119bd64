// Simulated machine. The administrator answer, the elevation request and "open", which starts
// a simulated program when its file exists on the machine.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Shell.h"

namespace trevalo::platform::sim {

class SimMachine;

struct ShellExecuteCall {
    std::string verb, file, parameters, directory;
    int showCommand = 0;
};

class SimShell final : public Shell {
public:
    explicit SimShell(SimMachine& machine);
    bool isWindows() override { return windows_; }
    std::optional<bool> isUserAnAdmin() override;
    std::intptr_t shellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                               const std::string& directory, int showCommand,
                               unsigned long* windowsError = nullptr) override;
    void setConsoleTitle(const std::string& title) override;
    std::string universalPath(const std::string& path) override;
    void showError(const std::string& title, const std::string& text) override;
    void keepAwake(bool on) override;
    // A lock file on the simulated drive C, held with the host's file lock: two processes on one
    // simulated machine meet it, as two runs on one Windows meet the mutex.
    std::unique_ptr<MachineLock> lockMachine() override;
    bool inputDesktopIsUsers() override;
    void suppressErrorDialogs() override;

    // Settings of the simulated machine.
    void setWindows(bool windows) { windows_ = windows; }
    void setAdmin(std::optional<bool> admin) { admin_ = admin; }  // nullopt: IsUserAnAdmin missing
    void setAdminFailure(const std::string& message) { falhaAdmin_ = message; }
    void setRunasResult(std::intptr_t result) { resultadoRunas_ = result; }
    // "open" of this file (a Windows path, letter case aside) is refused from now on with the
    // Windows code `windowsError` (225: an antivirus blocked it; 53, 1326, 5...), answered as
    // ShellExecuteExW answers it; 0 lets it start again.
    void refuseStart(const std::string& windowsPath, unsigned long windowsError);
    // A mapped network drive: paths that begin with `prefix` (a drive such as "Z:", letter case
    // aside) live at `unc`.
    void mapDrive(const std::string& prefix, const std::string& unc);
    // The session locks (false) or is the user's again (true).
    void setInputDesktopIsUsers(bool users) { desktopDoUsuario_ = users; }
    bool errorDialogsSuppressed() const { return semDialogos_; }

    std::vector<ShellExecuteCall> calls();
    std::vector<std::string> titles();
    // The message boxes shown, "title: text" each.
    std::vector<std::string> messageBoxes();
    // Every keepAwake request in order (true: on).
    std::vector<bool> keepAwakeRequests();

private:
    SimMachine& machine_;
    std::mutex mutex_;
    bool windows_ = true;
    std::optional<bool> admin_ = true;
    std::optional<std::string> falhaAdmin_;
    std::intptr_t resultadoRunas_ = 42;
    std::vector<ShellExecuteCall> chamadas_;
    std::vector<std::string> titulos_;
    std::vector<std::string> caixas_;
    std::vector<bool> acordado_;
    std::vector<std::pair<std::string, std::string>> unidades_;
    std::vector<std::pair<std::string, unsigned long>> recusas_;  // lower-case path, code
    bool desktopDoUsuario_ = true;
    bool semDialogos_ = false;
};

}  // namespace trevalo::platform::sim
