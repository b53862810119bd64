/*
 * Builds a simulated machine in a temporary folder for each test and takes it down again, with
 * helpers to read back what the test left. SetUp creates the machine over its drive folder,
 * installs it globally, points the run log to a sibling folder and routes the channel into events.
 * TearDown undoes the global parts before the machine is destroyed. The readers then split the log
 * file into messages or pick events by their prefix.
 */
#include "support/SimMachineTest.h"

#ifdef _WIN32
#include "platform/win32/Win32Processes.h"
#endif

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>

#include "run/Channel.h"
#include "run/RunLog.h"

namespace trevalo::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> contador{0};
    std::random_device rd;
    // The random number keeps processes running at the same time apart, the counter the folders
    // within one process.
    path_ = fs::temp_directory_path() /
            ("trevalo-test-" + std::to_string(rd()) + "-" + std::to_string(contador++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which matters in a destructor; the
    // folder then stays behind.
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void SimMachineTest::SetUp() {
    driveC_ = root_.path() / "C";
    fs::create_directories(driveC_);
    machine_ = std::make_unique<platform::sim::SimMachine>(clock_, driveC_);
    machine_->processes().registerCommand(platform::sim::DISM_DO_SISTEMA, TREVALO_DISM_SIM);
#ifdef _WIN32
    // Under Wine the stand-ins are Windows programs, started by the real process runner.
    static platform::win32::Win32Processes executor;
    // The runner is static because the machine keeps using the pointer after SetUp returns.
    machine_->processes().setHostRunner(&executor);
#endif
    platform::installMachine(machine_.get());
    fixarLocalDoLog(root_.path() / "app");
    fs::create_directories(root_.path() / "app");
    configure_ui_callbacks([this](const std::string& t) { events.push_back("log: " + t); },
                           [this](long long v, long long t) {
                               events.push_back("progress: " + std::to_string(v) + "/" + std::to_string(t));
                           },
                           [this](const std::string& t) { events.push_back("status: " + t); });
}

void SimMachineTest::TearDown() {
    configure_ui_callbacks();
    // The run log is kept open; its folder goes with the test (Windows removes no folder that
    // holds an open file).
    fecharRunLog();
    // Uninstalled before the reset, so that the global pointer never refers to a destroyed
    // machine.
    platform::installMachine(nullptr);
    machine_.reset();
}

std::string SimMachineTest::runLogBytes() const { return readFile(LOG_PATH()); }

std::vector<std::string> SimMachineTest::runLogMessages() const {
    // Entries begin with "YYYY-MM-DDTHH:MM:SS[.ffffff] "; continuation lines are joined back.
    std::vector<std::string> mensagens;
    std::string texto = runLogBytes();
    std::string linha;
    std::istringstream in(texto);
    while (std::getline(in, linha)) {
        // The file is read as bytes, so a CRLF ending leaves its CR here.
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        // The shortest stamp has 19 characters plus a space, hence 20; the size test also keeps
        // the indexes in range.
        const bool novaEntrada = linha.size() >= 20 && linha[4] == '-' && linha[7] == '-' && linha[10] == 'T' &&
                                 linha[13] == ':' && linha[16] == ':';
        if (novaEntrada) {
            // The first space ends the stamp, at index 19 without a fraction and 26 with one.
            const auto espaco = linha.find(' ');
            mensagens.push_back(linha.substr(espaco + 1));
        } else if (!mensagens.empty()) {
            // Lines before the first entry are dropped, having no message to join.
            mensagens.back() += "\n" + linha;
        }
    }
    return mensagens;
}

std::vector<std::string> SimMachineTest::logs() const {
    std::vector<std::string> r;
    for (const auto& e : events)
        if (e.rfind("log: ", 0) == 0) r.push_back(e.substr(5));
    return r;
}

std::vector<std::string> SimMachineTest::statuses() const {
    std::vector<std::string> r;
    for (const auto& e : events)
        if (e.rfind("status: ", 0) == 0) r.push_back(e.substr(8));
    return r;
}

}  // namespace trevalo::test
