// Benchmark of the acquisition steps on loopback, side by side with the usual tools:
//   HTTPS: a 256 MiB installer by baixaArquivos (_download_stream_to_file) and by `curl -o`;
//   FTP:   a 256 MiB database by baixaBanco and by `curl ftp://…`;
//   zip:   extraction of a 256 MiB zip by extrairArquivo and by `7z x`.
// Each figure is the median of five runs, ours and the tool's taken in turn, so that the
// machine's other work weighs on both alike. Run it through bench/acquire [https] [ftp] [zip].
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "acquire/Archive.h"
#include "acquire/ClientDatabase.h"
#include "acquire/VendorDownload.h"
#include "run/Channel.h"
#include "run/RunLog.h"
#include "run/Settings.h"
#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"
#include "support/TestServers.h"

namespace fs = std::filesystem;
using namespace trevalo;
using namespace trevalo::test;

namespace {

constexpr std::size_t MIB = 1 << 20;
constexpr std::size_t TAMANHO = 256 * MIB;
constexpr int RODADAS = 5;

// Pseudo-random bytes; with `metade`, every other 4 KiB block is zero (a zip of it is about half
// its size, as database backups are).
void gerar(const fs::path& arquivo, std::size_t tamanho, bool metade) {
    fs::create_directories(arquivo.parent_path());
    std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> bloco(MIB / 8);
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t feito = 0; feito < tamanho; feito += MIB) {
        for (std::size_t i = 0; i < bloco.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            bloco[i] = (metade && (i / 512) % 2) ? 0 : x;
        }
        out.write(reinterpret_cast<const char*>(bloco.data()), static_cast<std::streamsize>(MIB));
    }
}

// One run of `f`, in seconds; `preparar` runs before it, outside the time.
double umaVez(const std::function<void()>& f, const std::function<void()>& preparar = {}) {
    if (preparar) preparar();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median time of `f`; `preparar` runs before each run, outside the time.
double segundos(const std::function<void()>& f, const std::function<void()>& preparar = {}) {
    std::vector<double> tempos;
    for (int i = 0; i < RODADAS; ++i) tempos.push_back(umaVez(f, preparar));
    return mediana(tempos);
}

// Ours and the reference in turn, RODADAS times: the median time of each.
struct Par {
    double nosso, referencia;
};
Par lado(const std::function<void()>& nosso, const std::function<void()>& prepararNosso,
         const std::function<void()>& referencia, const std::function<void()>& prepararReferencia = {}) {
    std::vector<double> n, r;
    for (int i = 0; i < RODADAS; ++i) {
        r.push_back(umaVez(referencia, prepararReferencia));
        n.push_back(umaVez(nosso, prepararNosso));
    }
    return {mediana(n), mediana(r)};
}

// Resets the peak resident size and answers it later, in bytes.
void zerarPico() { std::ofstream("/proc/self/clear_refs") << "5"; }
std::size_t pico() {
    std::ifstream in("/proc/self/status");
    std::string linha;
    while (std::getline(in, linha))
        if (linha.rfind("VmHWM:", 0) == 0) return std::stoull(linha.substr(6)) * 1024;
    return 0;
}
std::size_t residente() {
    std::ifstream in("/proc/self/status");
    std::string linha;
    while (std::getline(in, linha))
        if (linha.rfind("VmRSS:", 0) == 0) return std::stoull(linha.substr(6)) * 1024;
    return 0;
}

void exigir(bool ok, const std::string& oque) {
    if (!ok) {
        std::cerr << "bench: falhou: " << oque << "\n";
        std::exit(1);
    }
}

void linha(const std::string& nome, double valor, const char* unidade) {
    std::printf("%-44s %10.1f %s\n", nome.c_str(), valor, unidade);
}

}  // namespace

int main(int argc, char** argv) {
    // With arguments, only the parts named (https, ftp, zip).
    const auto parte = [&](const std::string& nome) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (nome == argv[i]) return true;
        return false;
    };
    const fs::path raiz = fs::temp_directory_path() / ("trevalo-bench-" + std::to_string(getpid()));
    fs::create_directories(raiz);
    struct Limpeza {
        fs::path p;
        ~Limpeza() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } limpeza{raiz};

    platform::RealClock relogio;
    platform::sim::SimMachine maquina(relogio, raiz / "C");
    fs::create_directories(raiz / "C");
    platform::installMachine(&maquina);
    fixarLocalDoLog(raiz / "app");
    fs::create_directories(raiz / "app");

    const double mib = static_cast<double>(TAMANHO) / MIB;
    std::printf("trevalo bench/acquire: %zu MiB per transfer, median of %d runs, loopback\n", TAMANHO / MIB, RODADAS);

    // HTTPS.
    if (parte("https")) {
        const TestCa ca = gerarCaDeTeste(raiz / "ca");
        const fs::path www = raiz / "www";
        gerar(www / "instalacao/contabil/9.9/Instala.exe", TAMANHO, false);
        std::ofstream(www / "instalacao/contabil/index.html") << "<a href=\"9.9/\">9.9/</a>";
        fs::create_directories(www / "atualizacao/contabil/9.9/atualizacoes");
        std::ofstream(www / "atualizacao/contabil/9.9/atualizacoes/index.html") << "<a href=\"../\">../</a>";
        HttpsServer servidor(www, ca);
        Settings s;
        s.DOWNLOAD_HOST = servidor.host();
        s.CA_FILE = ca.ca.string();
        definirSettings(s);
        maquina.files().createDirectories("C:\\Reruzire\\Atualiza");

        const std::size_t antes = residente();
        zerarPico();
        const auto [nosso, curl] = lado([&] { exigir(baixaArquivos(), "baixaArquivos"); }, {}, [&] {
            exigir(executar({"/usr/bin/curl", "-s", "-f", "--cacert", ca.ca.string(), "-o", (raiz / "curl.exe").string(),
                             "https://" + servidor.host() + "/instalacao/contabil/9.9/Instala.exe"}) == 0,
                   "curl https");
        });
        const double crescimento = static_cast<double>(pico() > antes ? pico() - antes : 0) / MIB;
        exigir(fs::file_size(raiz / "C/Reruzire/Atualiza/Instala.exe") == TAMANHO, "tamanho do instalador");

        linha("https _download_stream_to_file", mib / nosso, "MiB/s");
        linha("https curl -o", mib / curl, "MiB/s");
        linha("https ratio (goal >= 1.0)", (mib / nosso) / (mib / curl), "");
        linha("https peak memory growth (goal < 32)", crescimento, "MiB");
        fs::remove(raiz / "curl.exe");
        fs::remove_all(raiz / "C/Reruzire/Atualiza");
        fs::remove_all(www);
    }

    // FTP.
    if (parte("ftp")) {
        const fs::path ftp = raiz / "ftp";
        gerar(ftp / "clientes/temporario/BENCH/base.vrb", TAMANHO, false);
        const std::string senha = "bench-s3nha";
        FtpServer servidor(ftp, "bench", senha, raiz / "ftp.json");
        Settings s;
        s.FTP_HOST = servidor.host();
        s.FTP_DEFAULT_USER = "bench";
        s.FTP_DEFAULT_PASS = senha;
        definirSettings(s);

        const auto [nosso, curl] = lado([&] { exigir(baixaBanco("BENCH"), "baixaBanco"); },
                                        [&] { fs::remove_all(raiz / "C/Reruzire/Dados"); }, [&] {
            exigir(executar({"/usr/bin/curl", "-s", "-f", "-o", (raiz / "curl.vrb").string(),
                             "ftp://bench:" + senha + "@" + servidor.host() + "/clientes/temporario/BENCH/base.vrb"}) == 0,
                   "curl ftp");
        });
        exigir(fs::file_size(raiz / "C/Reruzire/Dados/base.vrb") == TAMANHO, "tamanho do banco");

        linha("ftp baixaBanco", mib / nosso, "MiB/s");
        linha("ftp curl ftp://", mib / curl, "MiB/s");
        linha("ftp ratio, run log written (goal >= 0.9)", (mib / nosso) / (mib / curl), "");
        // What one status line per 8 KiB block costs alone (the run log through its kept handle).
        const std::size_t entradas = TAMANHO / 8192;
        const double registro = segundos([&] {
            for (std::size_t i = 0; i < entradas; ++i)
                _emit_progress(static_cast<double>(i * 100 / entradas), 100,
                               "Download banco de dados: " + std::to_string(i * 100 / entradas) + "%");
        });
        std::printf("ftp of which %zu run-log entries alone: %.2f s of %.2f s (curl: %.2f s)\n", entradas, registro,
                    nosso, curl);
        // The same download with the run log's folder missing, so that no entry is written.
        fixarLocalDoLog(raiz / "sem-log");
        const double semLog = segundos([&] { exigir(baixaBanco("BENCH"), "baixaBanco"); },
                                       [&] { fs::remove_all(raiz / "C/Reruzire/Dados"); });
        fixarLocalDoLog(raiz / "app");
        linha("ftp baixaBanco without run-log writes", mib / semLog, "MiB/s");
        linha("ftp ratio without run-log writes", (mib / semLog) / (mib / curl), "");
        fs::remove(raiz / "curl.vrb");
        fs::remove_all(raiz / "C/Reruzire/Dados");
        fs::remove_all(ftp);
    }

    // Extraction.
    if (parte("zip")) {
        const fs::path fonte = raiz / "fonte";
        for (int i = 0; i < 4; ++i) gerar(fonte / ("parte" + std::to_string(i) + ".fdb"), 2 * TAMANHO / 4, true);
        const fs::path zip = raiz / "C/Reruzire/banco.zip";
        exigir(executar({"/usr/bin/env", "-C", fonte.string(), "/usr/bin/zip", "-q", "-1", "-r", zip.string(), "."}) == 0,
               "zip");
        fs::remove_all(fonte);
        const double tamanhoZip = static_cast<double>(fs::file_size(zip)) / MIB;

        const auto [nosso, seteZip] = lado(
            [&] { extrairArquivo("C:\\Reruzire\\banco.zip", "C:\\Reruzire\\Dados"); },
            [&] {
                fs::remove_all(raiz / "C/Reruzire/Dados");
                maquina.files().createDirectories("C:\\Reruzire\\Dados");
            },
            [&] {
                exigir(executar({"/usr/bin/7z", "x", "-y", "-bd", "-o" + (raiz / "7z").string(), zip.string()}) == 0,
                       "7z x");
            },
            [&] { fs::remove_all(raiz / "7z"); });
        std::printf("zip archive: %.0f MiB holding %.0f MiB\n", tamanhoZip, 2.0 * mib);
        linha("zip extrairArquivo", tamanhoZip / nosso, "MiB/s of archive");
        linha("zip 7z x", tamanhoZip / seteZip, "MiB/s of archive");
        linha("zip ratio (goal >= 1.5)", seteZip / nosso, "");
    }

    platform::installMachine(nullptr);
    return 0;
}
