#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <limits>
#include <thread>

#ifdef __linux__
#include <unistd.h>
#endif

#include "run/Channel.h"
#include "run/RunLog.h"
#include "platform/Utf8Path.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

using RunLog = SimMachineTest;

namespace {
// How many handles of this process have the log open: on Linux counted from the system's own
// list of descriptors; elsewhere only whether the run log says it is open.
int handlesDoLog() {
#ifdef __linux__
    int n = 0;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code erro;
        if (std::filesystem::read_symlink(fd.path(), erro) == LOG_PATH()) ++n;
    }
    return n;
#else
    return runLogAberto() ? 1 : 0;
#endif
}
}  // namespace

TEST_F(RunLog, EntriesAreTimestampedUtf8WithWindowsLineEnds) {
    _debug_log("primeira linha\nsegunda ção");
    _debug_log("termina com quebra\n");
    const std::string bytes = runLogBytes();
    // The virtual clock starts at a whole second: no fraction in the first two timestamps.
    const std::string ts = formatarTimestamp(clock().wallNow());
    EXPECT_EQ(bytes, ts + " primeira linha\r\nsegunda ção\r\n" + ts + " termina com quebra\r\n\r\n");
    EXPECT_EQ(bytes.find("\xEF\xBB\xBF"), std::string::npos);
}

TEST_F(RunLog, TimestampCarriesMicrosecondsUnlessTheyAreZero) {
    const auto base = clock().wallNow();
    const std::string inteiro = formatarTimestamp(base);
    ASSERT_EQ(inteiro.size(), 19u);
    EXPECT_EQ(inteiro[10], 'T');
    EXPECT_EQ(formatarTimestamp(base + std::chrono::microseconds(123)), inteiro + ".000123");
    EXPECT_EQ(formatarTimestamp(base + std::chrono::microseconds(999999)), inteiro + ".999999");
}

TEST_F(RunLog, ProgressIsClampedAndTruncatedAndOnlyItsStatusReachesTheFile) {
    struct Caso {
        double valor, total;
        const char* status;
        std::vector<std::string> eventos;
    };
    const Caso casos[] = {
        {-5, 0, "", {"progress: 0/1"}},
        {99.9, 100, "", {"progress: 99/100"}},
        {-0.5, 100, "", {"progress: 0/100"}},
        {50, 100, "", {"progress: 50/100"}},
        {50, 100, "Baixando: 50%", {"progress: 50/100", "status: Baixando: 50%"}},
        // Beyond a long long's range the value stays at its end; what is no finite number is 0.
        {1e300, 1e300, "", {"progress: 9223372036854775807/9223372036854775807"}},
        {9223372036854775808.0, 100, "", {"progress: 9223372036854775807/100"}},
        {-1e300, -1e300, "", {"progress: 0/1"}},
        {std::numeric_limits<double>::infinity(), 100, "", {"progress: 0/100"}},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), "", {"progress: 0/1"}},
        {4294967346.0, 100, "", {"progress: 4294967346/100"}},
    };
    for (const auto& caso : casos) {
        events.clear();
        _emit_progress(caso.valor, caso.total, caso.status);
        EXPECT_EQ(events, caso.eventos) << caso.valor << " " << caso.total;
    }
    EXPECT_EQ(runLogMessages(), std::vector<std::string>{"STATUS: Baixando: 50%"});
}

TEST_F(RunLog, PrintJoinsItsArgumentsIntoOneEntry) {
    _ui_print("a", 1, "b");
    _ui_print();
    _ui_print_sep("-", "x", 2.5);
    EXPECT_EQ(runLogMessages(), (std::vector<std::string>{"a 1 b", "", "x-2.5"}));
    EXPECT_EQ(logs(), (std::vector<std::string>{"a 1 b", "", "x-2.5"}));
}

TEST_F(RunLog, StatusWithoutCallbacksReachesTheFileOnly) {
    configure_ui_callbacks();
    _emit_status("Ativando");
    _emit_log("mensagem");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(runLogMessages(), (std::vector<std::string>{"STATUS: Ativando", "mensagem"}));
}

TEST_F(RunLog, AnUnwritableLogNeverFailsTheCallerAndCallbacksStillRun) {
    // A folder where the file should be cannot be opened for appending, even by root.
    std::filesystem::create_directories(LOG_PATH());
    EXPECT_NO_THROW(_emit_log("x"));
    EXPECT_NO_THROW(_emit_status("y"));
    EXPECT_NO_THROW(_emit_progress(10, 100, "z"));
    EXPECT_EQ(events, (std::vector<std::string>{"log: x", "status: y", "progress: 10/100", "status: z"}));
}

// A technician's program folder may carry accents ("C:\Users\João\..."): on Windows the name
// must reach the file system as UTF-16, never through the ANSI code page.
TEST_F(RunLog, ALogInAFolderWithAccentsIsWrittenThere) {
    const auto pasta = root_.path() / platform::caminhoUtf8("Usuários/João Ção/Área de Trabalho");
    std::filesystem::create_directories(pasta);
    fixarLocalDoLog(pasta);
    _debug_log("linha com ç");
    ASSERT_EQ(LOG_PATH().parent_path(), pasta);
    const std::string bytes = readFile(pasta / "Trevalo.LOG");
    EXPECT_NE(bytes.find(" linha com ç\r\n"), std::string::npos) << bytes;
}

// One handle while entries come, not one open and close per entry; the file is let go at the end
// of each step and after a second (of the machine's clock) without an entry.
TEST_F(RunLog, OneHandleServesTheEntriesUntilAStepEndsOrASecondPassesWithoutOne) {
    for (int i = 0; i < 50; ++i) {
        _emit_status("Download banco de dados: " + std::to_string(i) + "%");
        ASSERT_EQ(handlesDoLog(), 1) << i;
    }
    fecharRunLog();
    EXPECT_EQ(handlesDoLog(), 0);

    _emit_log("depois da etapa");
    EXPECT_EQ(handlesDoLog(), 1);
    clock().advance(0.9);
    fecharRunLogSeOcioso();
    EXPECT_EQ(handlesDoLog(), 1) << "fechado antes de um segundo sem entrada";
    _emit_log("ainda dentro do segundo");
    clock().advance(0.9);
    fecharRunLogSeOcioso();
    EXPECT_EQ(handlesDoLog(), 1) << "o segundo conta da última entrada";
    clock().advance(0.1);
    fecharRunLogSeOcioso();
    EXPECT_EQ(handlesDoLog(), 0);

    const auto mensagens = runLogMessages();
    ASSERT_EQ(mensagens.size(), 52u);
    EXPECT_EQ(mensagens.front(), "STATUS: Download banco de dados: 0%");
    EXPECT_EQ(mensagens[49], "STATUS: Download banco de dados: 49%");
    EXPECT_EQ(mensagens[50], "depois da etapa");
    EXPECT_EQ(mensagens[51], "ainda dentro do segundo");
}

// A technician may move, delete or replace the log while a run goes (the file is shared for
// that): an entry a tenth of a second later goes where the log belongs, not into the moved or
// vanishing file. That is well inside the quiet second, so it is not a reopening after one that
// finds it.
TEST_F(RunLog, ALogMovedOrDeletedDuringARunIsWrittenAgainWhereItBelongs) {
    namespace fs = std::filesystem;
    struct Caso {
        const char* nome;
        std::function<void(const fs::path& log, const fs::path& movido)> mexer;
        bool guardaOAntigo;  // whether the moved file is still there to hold the first entry
    };
    const Caso casos[] = {
        {"movido", [](const fs::path& log, const fs::path& movido) { fs::rename(log, movido); }, true},
        {"apagado", [](const fs::path& log, const fs::path&) { fs::remove(log); }, false},
        {"trocado por um vazio",
         [](const fs::path& log, const fs::path& movido) {
             fs::rename(log, movido);
             writeFile(log, "");
         },
         true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const fs::path pasta = root_.path() / caso.nome;
        fs::create_directories(pasta);
        fixarLocalDoLog(pasta);
        const fs::path movido = pasta / "Trevalo-antigo.LOG";
        _emit_log("antes");
        ASSERT_TRUE(fs::exists(LOG_PATH()));
        caso.mexer(LOG_PATH(), movido);
        std::error_code ec;
        if (!caso.guardaOAntigo && fs::exists(LOG_PATH(), ec) && readFile(LOG_PATH()).find(" antes\r\n") != std::string::npos) {
            // Wine deletes no file that another handle holds open: DeleteFileW answers success
            // and the file stays, whole and readable. Windows marks it for deletion (or removes
            // its name at once), which is what this case is about.
            std::cout << "[ SKIPPED  ] " << caso.nome << ": o arquivo aberto não foi apagado (Wine)\n";
            continue;
        }
        clock().advance(0.1);
        _emit_log("depois");
        _emit_status("e mais");
        EXPECT_EQ(runLogMessages(), (std::vector<std::string>{"depois", "STATUS: e mais"}));
        if (caso.guardaOAntigo) {
            EXPECT_NE(readFile(movido).find(" antes\r\n"), std::string::npos);
            EXPECT_EQ(readFile(movido).find("depois"), std::string::npos);
        }
    }
}

TEST_F(RunLog, ConcurrentWritersLeaveEveryEntryWhole) {
    const std::string longa(5000, 'x');
    auto escrever = [&](char marca) {
        for (int i = 0; i < 200; ++i) _debug_log(std::string(1, marca) + longa + std::string(1, marca));
    };
    std::thread a(escrever, 'A'), b(escrever, 'B');
    a.join();
    b.join();
    const auto mensagens = runLogMessages();
    ASSERT_EQ(mensagens.size(), 400u);
    for (const auto& m : mensagens) {
        ASSERT_EQ(m.size(), longa.size() + 2);
        EXPECT_EQ(m.front(), m.back());
        EXPECT_EQ(m.substr(1, longa.size()), longa);
    }
}

// A folder that cannot be written (here: one that cannot even exist, under a file; on a real
// machine a protected stick or a folder under Program Files) sends the log to the user's local
// application data folder on drive C; a writable folder keeps it.
TEST_F(RunLog, AnUnwritableProgramFolderSendsTheLogToLocalAppData) {
    const auto arquivo = root_.path() / "um-arquivo";
    writeFile(arquivo, "x");
    escolherLocalDoLog(arquivo / "programa");
    EXPECT_TRUE(logNaPastaAlternativa());
    EXPECT_EQ(BASE_DIR(), arquivo / "programa");
    EXPECT_EQ(LOG_PATH(), onDriveC("C:\\Users\\tecnico\\AppData\\Local\\Trevalo") / "Trevalo.LOG");
    _debug_log("chegou");
    EXPECT_EQ(runLogMessages(), std::vector<std::string>{"chegou"});

    const auto gravavel = root_.path() / "gravavel";
    std::filesystem::create_directories(gravavel);
    escolherLocalDoLog(gravavel);
    EXPECT_FALSE(logNaPastaAlternativa());
    EXPECT_EQ(LOG_PATH(), gravavel / "Trevalo.LOG");
    // The probe leaves nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(gravavel));
}

// With no fallback either (the machine knows no local application data folder), the log stays
// where it belongs.
TEST_F(RunLog, WithoutAFallbackTheLogStaysInTheProgramFolder) {
    auto fatos = sim().facts();
    fatos.localAppData.clear();
    sim().setFacts(fatos);
    const auto arquivo = root_.path() / "um-arquivo";
    writeFile(arquivo, "x");
    escolherLocalDoLog(arquivo / "programa");
    EXPECT_FALSE(logNaPastaAlternativa());
    EXPECT_EQ(LOG_PATH(), arquivo / "programa" / "Trevalo.LOG");
}

}  // namespace trevalo::test
