// A test on a fresh simulated machine: virtual clock, drive C in a new folder, the run log
// beside it, and every message, status and progress of the channel recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"

namespace trevalo::test {

// A folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& content);
std::string readFile(const std::filesystem::path& file);

class SimMachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::sim::SimMachine& sim() { return *machine_; }
    platform::VirtualClock& clock() { return clock_; }
    // Host path of a Windows path on drive C ("C:\Reruzire\Dados").
    std::filesystem::path onDriveC(const std::string& windowsPath) { return machine_->files().native(windowsPath); }

    // The run log file's bytes, and its entries' messages without their timestamps.
    std::string runLogBytes() const;
    std::vector<std::string> runLogMessages() const;

    // What reached the channel's callbacks, in order: "log: …", "status: …", "progress: v/t".
    std::vector<std::string> events;
    std::vector<std::string> logs() const;      // the log texts alone
    std::vector<std::string> statuses() const;  // the status texts alone

    TempDir root_;
    std::filesystem::path driveC_;

private:
    platform::VirtualClock clock_;
    std::unique_ptr<platform::sim::SimMachine> machine_;
};

}  // namespace trevalo::test
