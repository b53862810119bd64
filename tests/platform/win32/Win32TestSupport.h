// What the win32 tests share: the folder of the test programs, starting one and waiting for its
// window, polling with a bound, temporary folders, and an installed Win32Machine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32Machine.h"
#include "platform/win32/WindowsSupport.h"
#include "support/TestServers.h"

namespace trevalo::test {

// The folder of the test executable and of the test programs beside it.
std::filesystem::path testBinDir();
// The folder of the stand-in AutoItX library.
std::filesystem::path fakeAutoItDir();

// underWine() comes with the test servers' support.

// What only a hang reaches: the waits below wait for their event and end as soon as it comes; on
// a loaded machine under Wine and Xvfb a window or a process may take many seconds.
inline constexpr double LIMITE_DE_TRAVAMENTO = 120.0;

// Polls `condicao` every 10 ms until it holds or `segundos` have passed; answers the last test.
bool eventually(const std::function<bool()>& condicao, double segundos = LIMITE_DE_TRAVAMENTO);

// `esperadas` appear in `linhas` in this order, with other lines between them allowed.
::testing::AssertionResult emOrdem(const std::vector<std::string>& linhas, const std::vector<std::string>& esperadas);

// A folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // As the program names Windows paths: UTF-8 text.
    std::string windows(const std::string& relative = {}) const;

private:
    std::filesystem::path path_;
};

std::string readUtf8(const std::filesystem::path& file);
std::vector<std::string> readLines(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

// A test program started by the test itself (not through the code under test), ended when the
// object goes.
class TestProgram {
public:
    // `exe` is a name in testBinDir(), or an absolute path.
    TestProgram(const std::filesystem::path& exe, const std::vector<std::string>& arguments);
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    // The program's top-level window with exactly this title; nullptr when none shows within
    // LIMITE_DE_TRAVAMENTO.
    HWND waitForWindow(const std::string& title, bool visible = true);
    bool running() const;
    // Ends the program now and waits for it.
    void end();
    DWORD id() const { return id_; }

private:
    platform::win32::UniqueHandle process_;
    DWORD id_ = 0;
};

// Top-level windows of a process.
std::vector<HWND> windowsOf(DWORD processId);
std::string titleOf(HWND window);
// Where a top-level window stands in the system's enumeration (z) order, 0 at the top.
std::size_t zOrderOf(HWND window);
// Ends the process that owns the window.
void endProcessOf(HWND window);
// Ends every running process of that executable name (a hung test's leftovers).
void endProcessesNamed(const std::wstring& exeName);

// A test with the real Windows machine installed, and the run log in a temporary folder.
class Win32MachineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    platform::win32::Win32Machine& machine() { return *machine_; }
    std::vector<std::string> runLogMessages() const;

    TempFolder logFolder_;

private:
    std::unique_ptr<platform::win32::Win32Machine> machine_;
};

}  // namespace trevalo::test
