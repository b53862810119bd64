// The run log's cost per entry, side by side in one run: 32,768 entries (one status per 8 KiB
// block of a 256 MiB database) written as the program did before, opening, appending and closing
// the file for every entry, and through the run log as it is (one handle kept open). Built natively
// and with MinGW-w64, so that it also runs under Wine: bench/runlog [--windows].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "run/RunLog.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace trevalo;

namespace {

constexpr int ENTRADAS = 32768;
constexpr int RODADAS = 3;

std::string comFimDeLinhaWindows(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size() + 8);
    for (char c : texto) {
        if (c == '\n') saida += '\r';
        saida += c;
    }
    return saida;
}

// The reference: an entry as the run log wrote it before, the file opened and closed for it.
void porEntrada(const fs::path& log, std::string_view msg) {
    std::string entrada = formatarTimestamp(std::chrono::system_clock::now());
    entrada += ' ';
    entrada += msg;
    entrada += '\n';
    entrada = comFimDeLinhaWindows(entrada);
#ifdef _WIN32
    std::FILE* f = _wfopen(log.c_str(), L"ab");
    if (!f) return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::fwrite(entrada.data(), 1, entrada.size(), f);
    std::fclose(f);
#else
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (std::size_t feito = 0; feito < entrada.size();) {
        const ssize_t n = ::write(fd, entrada.data() + feito, entrada.size() - feito);
        if (n <= 0) break;
        feito += static_cast<std::size_t>(n);
    }
    ::close(fd);
#endif
}

std::string status(int i) { return "STATUS: Download banco de dados: " + std::to_string(i * 100 / ENTRADAS) + "%"; }

double medirSegundos(const std::function<void(int)>& escrever) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < ENTRADAS; ++i) escrever(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long linhas(const fs::path& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const fs::path pasta = fs::temp_directory_path() / ("trevalo-bench-runlog-" + std::to_string(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(pasta / "antes");
    fs::create_directories(pasta / "depois");
    const fs::path logAntes = pasta / "antes" / LOG_FILE_NAME;
    fixarLocalDoLog(pasta / "depois");

    std::vector<double> antes, depois;
    bool inteiros = true;
    for (int r = 0; r < RODADAS; ++r) {
        fs::remove(logAntes);
        fs::remove(LOG_PATH());
        antes.push_back(medirSegundos([&](int i) { porEntrada(logAntes, status(i)); }));
        depois.push_back(medirSegundos([&](int i) { _debug_log(status(i)); }));
        fecharRunLog();
        // Both files must hold every entry, or the figures compare nothing.
        inteiros = inteiros && linhas(logAntes) == ENTRADAS && linhas(LOG_PATH()) == ENTRADAS;
    }
    const double a = mediana(antes), d = mediana(depois);
#ifdef _WIN32
    const char* onde = "Windows runtime";
#else
    const char* onde = "Linux";
#endif
    std::printf("trevalo bench/runlog (%s): %d entries, median of %d runs\n", onde, ENTRADAS, RODADAS);
    std::printf("%-40s %8.3f s %8.2f us/entry\n", "open, append, close per entry (before)", a, a / ENTRADAS * 1e6);
    std::printf("%-40s %8.3f s %8.2f us/entry\n", "one handle kept open (run log)", d, d / ENTRADAS * 1e6);
    std::printf("%-40s %8.1f x (goal >= 10 under Wine)\n", "before / after", a / d);
    std::error_code ec;
    fs::remove_all(pasta, ec);
    if (!inteiros) {
        std::fprintf(stderr, "bench: a log lacks entries\n");
        return 1;
    }
    return 0;
}
