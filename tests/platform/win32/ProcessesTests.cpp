// The process snapshot and child processes with both output pipes.
#include <gtest/gtest.h>

#include <future>

#include "Win32TestSupport.h"
#include "system/Processes.h"

namespace trevalo::test {
namespace {

using platform::ChildResult;

class ProcessesTest : public Win32MachineTest {
protected:
    // Runs the child program; a run that does not end within 60 s (a child blocked on a full
    // pipe) fails the test instead of hanging the whole run.
    ChildResult run(const std::vector<std::string>& argumentos, const std::function<void(std::string_view)>& saida) {
        auto futuro = std::async(std::launch::async,
                                 [&] { return machine().processes().run("trevalo_filho", argumentos, saida); });
        if (futuro.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            endProcessesNamed(L"trevalo_filho.exe");
            futuro.wait();
            ADD_FAILURE() << "o processo filho não terminou (leitura bloqueada?)";
            return {};
        }
        return futuro.get();
    }
};

TEST_F(ProcessesTest, TheSnapshotListsRunningProgramsByName) {
    TestProgram programa("trevalo_janelas.exe", {"janela", "Processo listado"});
    ASSERT_NE(programa.waitForWindow("Processo listado"), nullptr);
    const auto nomes = machine().processes().runningNames();
    EXPECT_NE(std::find(nomes.begin(), nomes.end(), "trevalo_janelas.exe"), nomes.end());
    EXPECT_TRUE(is_process_running("TREVALO_JANELAS"));
    EXPECT_FALSE(is_process_running("dbsrv16.exe"));
}

TEST_F(ProcessesTest, OutputInCodePage850ArrivesAsItsBytes) {
    std::string recebido;
    const ChildResult r = run({"cp850"}, [&](std::string_view pedaco) { recebido += pedaco; });
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(recebido,
              "[=  10.0%  ]\r[==== 45.0%  ]\r\nOpera\x87\xC6o conclu\xA1"
              "da: 100%\r\n");
    EXPECT_EQ(platform::win32::fromCodePage(recebido.substr(recebido.find("Opera")), 850),
              "Operação concluída: 100%\r\n");
    EXPECT_TRUE(r.errorOutput.empty());
}

TEST_F(ProcessesTest, ALargeErrorOutputIsDrainedWhileTheOutputIsRead) {
    std::string recebido;
    const std::size_t bytes = 2 * 1024 * 1024;
    const ChildResult r =
        run({"erros", std::to_string(bytes), "0xC0000135"}, [&](std::string_view pedaco) { recebido += pedaco; });
    EXPECT_EQ(recebido, "linha 1\r\nlinha 2\r\n");
    EXPECT_EQ(r.errorOutput.size(), bytes);
    EXPECT_EQ(r.errorOutput.find_first_not_of('e'), std::string::npos);
    EXPECT_EQ(r.exitCode, 0xC0000135u) << "o código de saída é o número sem sinal de 32 bits";
}

TEST_F(ProcessesTest, OutputIsHandedOnWhileTheChildStillRuns) {
    const std::wstring nome = L"trevalo-evento-" + std::to_wstring(GetCurrentProcessId());
    platform::win32::UniqueHandle evento(CreateEventW(nullptr, TRUE, FALSE, nome.c_str()));
    ASSERT_TRUE(evento);
    std::string recebido;
    run({"aos-poucos", platform::win32::toUtf8(nome)}, [&](std::string_view pedaco) {
        recebido += pedaco;
        // The child waits for this before its second line.
        if (recebido.find("um\r\n") != std::string::npos) SetEvent(evento.get());
    });
    EXPECT_EQ(recebido, "um\r\ndois\r\n");
}

TEST_F(ProcessesTest, ArgumentsReachTheChildAsTheyWere) {
    const std::vector<std::string> argumentos = {
        "argumentos",         "/Online",       "/FeatureName:NetFx3", "com espaço", "",
        "aspas \"internas\"", "barra final\\", "C:\\sem espaço\\"};
    std::string recebido;
    run(argumentos, [&](std::string_view pedaco) { recebido += pedaco; });
    EXPECT_EQ(recebido,
              "[/Online]\n[/FeatureName:NetFx3]\n[com espaço]\n[]\n[aspas \"internas\"]\n[barra final\\]\n"
              "[C:\\sem espaço\\]\n");
}

// A child that never ends is ended when its limit passes, and so is what it started (DISM's
// DismHost.exe holds DISM's pipes): the call returns, with what was written before, instead of
// waiting for ever. A small limit in real time, since the bound is the real runner's own.
TEST_F(ProcessesTest, AChildPastItsLimitIsEndedWithWhatItStarted) {
    std::string recebido;
    const DWORD antes = GetTickCount();
    auto futuro = std::async(std::launch::async, [&] {
        return machine().processes().run("trevalo_filho", {"parado"}, [&](std::string_view p) { recebido += p; }, 1.0);
    });
    if (futuro.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        endProcessesNamed(L"trevalo_filho.exe");
        futuro.wait();
        FAIL() << "o limite não encerrou o processo filho";
    }
    const ChildResult r = futuro.get();
    const DWORD passados = GetTickCount() - antes;
    EXPECT_TRUE(r.endedAtLimit);
    EXPECT_EQ(r.exitCode, static_cast<std::uint32_t>(ERROR_TIMEOUT));
    EXPECT_EQ(recebido, "começou\r\n");
    EXPECT_GE(passados, 1000u);
    EXPECT_LT(passados, 15000u);
    const auto nomes = machine().processes().runningNames();
    EXPECT_EQ(std::count(nomes.begin(), nomes.end(), "trevalo_filho.exe"), 0) << "o neto também foi encerrado";
    endProcessesNamed(L"trevalo_filho.exe");

    // A child that ends before its limit is not touched.
    const ChildResult cedo =
        machine().processes().run("trevalo_filho", {"erros", "10", "7"}, [](std::string_view) {}, 30.0);
    EXPECT_FALSE(cedo.endedAtLimit);
    EXPECT_EQ(cedo.exitCode, 7u);
}

TEST_F(ProcessesTest, AProgramThatCannotBeStartedIsAFailureOfTheCall) {
    try {
        machine().processes().run("trevalo-programa-inexistente", {}, [](std::string_view) {});
        FAIL() << "esperava WindowsCallError";
    } catch (const WindowsCallError& e) {
        EXPECT_EQ(e.call(), "CreateProcessW");
        EXPECT_EQ(e.code(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(ProcessesTest, AReaderThatFailsStillLetsTheChildFinish) {
    EXPECT_THROW(run({"erros", "100000", "0"}, [](std::string_view) { throw std::runtime_error("leitor"); }),
                 std::runtime_error);
}

}  // namespace
}  // namespace trevalo::test
