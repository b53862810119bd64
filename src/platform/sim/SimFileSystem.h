// Simulated machine. Drive C: is a host folder; "\\host\share\..." reaches a share of this
// machine or a folder of a simulated LAN host. Windows is case-insensitive, so every component
// is matched without regard to letter case, as NTFS would.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/Text.h"
#include "platform/FileSystem.h"

namespace trevalo::platform::sim {

class SimMachine;

class SimFileSystem final : public FileSystem {
public:
    SimFileSystem(SimMachine& machine, std::filesystem::path driveC);

    std::filesystem::path native(const std::string& windowsPath) override;
    bool exists(const std::string& windowsPath) override;
    bool isDirectory(const std::string& windowsPath) override;
    std::vector<std::string> list(const std::string& windowsPath) override;
    void createDirectories(const std::string& windowsPath) override;

    const std::filesystem::path& driveC() const { return driveC_; }
    // Listing this folder (a Windows path) fails with access denied from now on.
    void denyListing(const std::string& windowsPath);

private:
    SimMachine& machine_;
    std::filesystem::path driveC_;
    std::mutex mutex_;
    std::set<std::string> negadas_;  // lower-case Windows paths
};

// "C:\a\b" → {"C:", "a", "b"}; "\\host\share\x" → {"\\\\host", "share", "x"}. Separators are
// "\" and "/"; empty components are dropped.
std::vector<std::string> windowsComponents(const std::string& windowsPath);

}  // namespace trevalo::platform::sim
