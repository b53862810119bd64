/*
 * Exercises the simulated machine's process table and command runner. One test starts and stops
 * named processes and queries them through is_process_running; the others call run, which hands
 * standard output to a callback and returns the error output and exit code. Tests that need
 * /bin/sh or waitpid are left out on Windows.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "support/SimMachineTest.h"
#include "system/Processes.h"

namespace trevalo::test {
namespace {

using ProcessList = SimMachineTest;
using ChildProcess = SimMachineTest;

TEST_F(ProcessList, NameIsFoundAnywhereInAProcessNameIgnoringCase) {
    sim().processes().start("DBSRV16.EXE");
    sim().processes().start("Agente_comunicacao.exe");
    struct Caso {
        const char* procurado;
        bool esperado;
    };
    // "srv16" matches inside DBSRV16.EXE, while "dbsrv17.exe" differs by one digit and must not.
    const std::vector<Caso> casos = {
        {"dbsrv16.exe", true},   {"DBSRV16.exe", true}, {"srv16", true},
        {"dbsrv17.exe", false},  {"AGENTE_COMUNICACAO.EXE", true},
        {"AgenteExecucaoAssistenteVirtual.exe", false},
    };
    for (const auto& c : casos) EXPECT_EQ(is_process_running(c.procurado), c.esperado) << c.procurado;
    sim().processes().stop("DBSRV16.EXE");
    EXPECT_FALSE(is_process_running("dbsrv16.exe"));
}

// The host program here is the POSIX shell; in the Windows cross-build the simulated machine
// starts its stand-ins through the real process runner, which the win32 tests prove.
#ifndef _WIN32
TEST_F(ChildProcess, CommandIsFoundWithOrWithoutExeAndItsOutputArrivesInPieces) {
    sim().processes().registerCommand("eco", "/bin/sh");
    std::string saida;
    // Output may be split at any point, so the pieces are appended and only the whole is compared.
    const auto r = sim().processes().run("ECO.exe", {"-c", "printf 'um\\r\\ndois'; printf erro >&2; exit 3"},
                                         [&](std::string_view p) { saida += p; });
    EXPECT_EQ(saida, "um\r\ndois");
    EXPECT_EQ(r.errorOutput, "erro");
    EXPECT_EQ(r.exitCode, 3u);
}
#endif

TEST_F(ChildProcess, UnknownCommandFailsAsWindowsWould) {
    try {
        sim().processes().run("NaoExiste", {}, [](std::string_view) {});
        FAIL() << "started";
    } catch (const WindowsCallError& e) {
        // 2 is ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(e.code(), 2u);
        EXPECT_EQ(e.call(), "CreateProcessW");
    }
}

#ifndef _WIN32
TEST_F(ChildProcess, FailingConsumerStillLetsTheChildFinishAndIsReaped) {
    sim().processes().registerCommand("eco", "/bin/sh");
    int chamadas = 0;
    // The loop prints 2000 lines, 20,890 bytes, so output can still be pending when the first
    // piece throws.
    EXPECT_THROW(sim().processes().run("eco", {"-c", "i=0; while [ $i -lt 2000 ]; do echo linha $i; i=$((i+1)); done"},
                                       [&](std::string_view) {
                                           ++chamadas;
                                           throw std::runtime_error("consumidor falhou");
                                       }),
                 std::runtime_error);
    // After throwing once, the consumer must not be called again.
    EXPECT_EQ(chamadas, 1);
    int status = 0;
    // With WNOHANG, 0 would mean a child still running and a positive pid an unreaped one; only -1
    // with ECHILD means none remain.
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a child was left behind";
    EXPECT_EQ(errno, ECHILD);
}
#endif

}  // namespace
}  // namespace trevalo::test
