// Simulated machine: a Windows machine in a host folder, for tests (virtual time) and for
// rehearsals on Linux (real time, real HTTPS and FTP).
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimFileSystem.h"
#include "platform/sim/SimNetwork.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimRegistry.h"
#include "platform/sim/SimShares.h"
#include "platform/sim/SimShell.h"

namespace trevalo::platform::sim {

// Starts the simulated program behind a file that the shell opens; answers whether it did.
using Launcher = std::function<bool(const std::string& windowsPath, const std::string& parameters)>;

class SimMachine final : public Machine {
public:
    SimMachine(Clock& clock, std::filesystem::path driveC);

    Clock& clock() override { return clock_; }
    SimShell& shell() override { return shell_; }
    SimFileSystem& files() override { return files_; }
    SimNetwork& network() override { return network_; }
    SimShares& shares() override { return shares_; }
    SimRegistry& registry() override { return registry_; }
    SimProcesses& processes() override { return processes_; }
    SimDesktop& desktop() override { return desktop_; }
    std::string setupNote() override;
    void setSetupNote(std::string note);
    // The computer's name is the network's host name; the rest a test may change.
    MachineFacts facts() override;
    void setFacts(MachineFacts facts);
    // The OEM code page of this machine's Windows (437, 850 or 1252); 850 unless set.
    void setOemCodePage(unsigned codePage) { codePageOem_ = codePage; }
    unsigned oemCodePage() override { return codePageOem_; }

    // The folder behind "\\{host}\{share}": a share of this machine or of a LAN host.
    std::optional<std::filesystem::path> shareFolder(const std::string& host, const std::string& share);

    // "open" of the shell: 2 (file not found) when the file does not exist on the machine;
    // otherwise the first launcher that takes the file starts it, and the answer is 42.
    std::intptr_t launch(const std::string& windowsPath, const std::string& parameters);
    void addLauncher(Launcher launcher);

private:
    Clock& clock_;
    SimShell shell_;
    SimFileSystem files_;
    SimNetwork network_;
    SimShares shares_;
    SimRegistry registry_;
    SimProcesses processes_;
    SimDesktop desktop_;
    std::mutex mutex_;
    std::vector<Launcher> lancadores_;
    std::string notaDeMontagem_;
    MachineFacts fatos_{"", "Windows 10 Pro 22H2 (10.0.19045, simulado)", "pt-BR", "tecnico",
                        "C:\\Users\\tecnico\\AppData\\Local"};
    std::atomic<unsigned> codePageOem_{850};
};

}  // namespace trevalo::platform::sim
