/*
 * Gives the Windows tests their common ground: temporary folders, file reading, child programs,
 * window lookup and a fixture that installs the real machine. The fixture points the run log at
 * its own folder, then creates and installs the machine; its TearDown undoes this in reverse,
 * closing the log first. Temporary folders and child programs are tied to objects, so leaving a
 * test by a failed ASSERT still cleans them up. Waiting for another process goes through one
 * polling function with a time limit.
 */
#include "Win32TestSupport.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "run/RunLog.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"

namespace trevalo::test {

namespace fs = std::filesystem;
using platform::win32::toUtf16;
using platform::win32::toUtf8;

// Taken from the executable's own path, so it does not depend on the current directory.
fs::path testBinDir() {
    return platform::win32::modulePath().parent_path();
}
fs::path fakeAutoItDir() {
    return testBinDir() / "autoitx";
}

bool eventually(const std::function<bool()>& condicao, double segundos) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundos);
    while (std::chrono::steady_clock::now() < fim) {
        if (condicao()) return true;
        Sleep(10);
    }
    // One last look after the deadline: the condition is tested at least once even with zero
    // seconds, and a change during the last sleep still counts.
    return condicao();
}

TempFolder::TempFolder() {
    // The process id separates test processes and the counter separates folders within one, even
    // across threads: process 1234 gets trevalo-teste-1234-0, then -1.
    static std::atomic<int> contador{0};
    wchar_t temp[MAX_PATH + 1]{};
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = fs::path(temp) /
            (L"trevalo-teste-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(contador++));
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    // With an error code remove_all reports failure without throwing, which a destructor needs; a
    // file still in use may leave the folder behind.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempFolder::windows(const std::string& relative) const {
    std::string base = toUtf8(path_.wstring());
    if (relative.empty()) return base;
    return base + "\\" + relative;
}

std::string readUtf8(const fs::path& file) {
    // A file that can't be opened gives an empty text and no error, so callers can poll for one
    // that isn't there yet.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> linhas;
    std::istringstream in(readUtf8(file));
    for (std::string linha; std::getline(in, linha);) {
        // Reading is binary, so the CR of a Windows line end is still there: "a\r\nb" gives "a"
        // and "b".
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        linhas.push_back(linha);
    }
    return linhas;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

TestProgram::TestProgram(const fs::path& exe, const std::vector<std::string>& arguments) {
    const fs::path programa = exe.is_absolute() ? exe : testBinDir() / exe;
    std::string linha = platform::win32::quoteWindowsArgument(toUtf8(programa.wstring()));
    for (const auto& a : arguments) linha += " " + platform::win32::quoteWindowsArgument(a);
    // CreateProcessW may write into the command line, so it needs a modifiable buffer of its own.
    std::wstring comando = toUtf16(linha);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, comando.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio, &info))
        throw platform::win32::callFailure("CreateProcessW");
    process_.reset(info.hProcess);
    CloseHandle(info.hThread);
    id_ = info.dwProcessId;
}

TestProgram::~TestProgram() {
    end();
}

void TestProgram::end() {
    if (running()) {
        // TerminateProcess returns before the process is gone, so the wait follows, at most 5
        // seconds.
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 5000);
    }
}

bool TestProgram::running() const {
    // A process handle is signalled once the process ends, so a timeout at zero wait means it is
    // still running.
    return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

// Returns null if no window with exactly this title appears in time; with visible false a hidden
// one is accepted too.
HWND TestProgram::waitForWindow(const std::string& title, bool visible) {
    HWND achada = nullptr;
    eventually([&] {
        for (HWND h : windowsOf(id_))
            if (titleOf(h) == title && (!visible || IsWindowVisible(h))) {
                achada = h;
                return true;
            }
        return false;
    });
    return achada;
}

std::vector<HWND> windowsOf(DWORD processId) {
    struct Busca {
        DWORD id;
        std::vector<HWND> janelas;
    } busca{processId, {}};
    // EnumWindows takes a plain function pointer, so the lambda can't capture and its state
    // travels through the LPARAM.
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* b = reinterpret_cast<Busca*>(p);
            DWORD dono = 0;
            GetWindowThreadProcessId(h, &dono);
            if (dono == b->id) b->janelas.push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&busca));
    return busca.janelas;
}

std::string titleOf(HWND window) {
    wchar_t t[512]{};
    GetWindowTextW(window, t, 512);
    return toUtf8(t);
}

// Counts the top-level windows above this one: 0 is the topmost, and a window not found gives the
// total.
std::size_t zOrderOf(HWND window) {
    struct Busca {
        HWND alvo;
        std::size_t i = 0;
    } busca{window};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* b = reinterpret_cast<Busca*>(p);
            if (w == b->alvo) return FALSE;
            ++b->i;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&busca));
    return busca.i;
}

void endProcessOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    platform::win32::UniqueHandle p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!p) return;
    TerminateProcess(p.get(), 1);
    WaitForSingleObject(p.get(), 5000);
}

void endProcessesNamed(const std::wstring& exeName) {
    platform::win32::UniqueHandle instantaneo(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the size is filled in beforehand.
    e.dwSize = sizeof e;
    for (BOOL ok = Process32FirstW(instantaneo.get(), &e); ok; ok = Process32NextW(instantaneo.get(), &e)) {
        if (_wcsicmp(e.szExeFile, exeName.c_str()) != 0) continue;
        platform::win32::UniqueHandle p(OpenProcess(PROCESS_TERMINATE, FALSE, e.th32ProcessID));
        if (p) TerminateProcess(p.get(), 1);
    }
}

void Win32MachineTest::SetUp() {
    fixarLocalDoLog(logFolder_.path());
    machine_ = std::make_unique<platform::win32::Win32Machine>();
    platform::installMachine(machine_.get());
}

void Win32MachineTest::TearDown() {
    // The run log is kept open; its folder goes with the test.
    fecharRunLog();
    // Uninstalled before it is destroyed, so the installed pointer never refers to a dead machine.
    platform::installMachine(nullptr);
    machine_.reset();
}

std::vector<std::string> Win32MachineTest::runLogMessages() const {
    std::vector<std::string> mensagens;
    for (const auto& linha : readLines(logFolder_.path() / LOG_FILE_NAME)) {
        // Drops everything up to the first space: "10:15:02 started as admin" becomes "started as
        // admin".
        const auto espaco = linha.find(' ');
        mensagens.push_back(espaco == std::string::npos ? linha : linha.substr(espaco + 1));
    }
    return mensagens;
}

::testing::AssertionResult emOrdem(const std::vector<std::string>& linhas, const std::vector<std::string>& esperadas) {
    // i is the next expected line. Other lines may lie between, but each line matches at most one
    // expectation, so a text expected twice must occur twice.
    std::size_t i = 0;
    for (const auto& l : linhas)
        if (i < esperadas.size() && l == esperadas[i]) ++i;
    if (i == esperadas.size()) return ::testing::AssertionSuccess();
    std::string todas;
    for (const auto& l : linhas) todas += "  " + l + "\n";
    return ::testing::AssertionFailure() << "faltou \"" << esperadas[i] << "\" (na ordem) em:\n" << todas;
}


}  // namespace trevalo::test
