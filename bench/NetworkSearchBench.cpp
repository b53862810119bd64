// The network search in real time: every reverse lookup of the simulated LAN takes 200 ms, as
// a slow resolver would. Prints the pooled searches against the bound of three waves, and a
// sweep of the same probes one after another.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "acquire/NetworkSearch.h"
#include "run/Channel.h"
#include "run/RunLog.h"
#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"

namespace {

using namespace trevalo;
namespace fs = std::filesystem;

constexpr double ATRASO = 0.200;
constexpr int SONDAS = 254;
constexpr int POOL = 100;

template <typename F>
double cronometrar(F&& f) {
    const auto inicio = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool semSequencial = argc > 1 && std::strcmp(argv[1], "--no-sequential") == 0;

    const fs::path raiz = fs::temp_directory_path() / ("trevalo-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(raiz / "C");
    fixarLocalDoLog(raiz);

    platform::RealClock relogio;
    platform::sim::SimMachine maquina(relogio, raiz / "C");
    platform::installMachine(&maquina);
    maquina.network().setLocal("ESTACAO", "192.168.10.57");
    const auto rede = Ipv4Network::contendo("192.168.10.57");
    // Every address has a host; one of them, early in the range, shares the installer and an update.
    for (const auto& ip : rede.enderecos()) {
        const std::string nome = "PC" + ip.substr(ip.rfind('.') + 1);
        const fs::path pasta = raiz / "lan" / nome;
        fs::create_directories(pasta);
        maquina.network().addHost(ip, {.nome = nome, .atrasoLookup = ATRASO, .compartilhamentos = {{"atualiza", pasta}}});
    }
    for (const char* arquivo : {"Instala.exe", "Atualizacao_01.exe"})
        std::fclose(std::fopen((raiz / "lan" / "PC12" / arquivo).c_str(), "w"));

    const double limite = std::ceil(static_cast<double>(SONDAS) / POOL) * ATRASO;
    std::optional<std::string> achado;
    std::optional<std::pair<std::string, std::string>> achadoAtualizacao;
    const double diretorio = cronometrar([&] { achado = scan_network_for_directory(rede); });
    const double arquivo = cronometrar([&] { achadoAtualizacao = scan_network_for_file(rede); });

    // The installer probe's own work, one address after another.
    double sequencial = SONDAS * ATRASO;
    if (!semSequencial) {
        sequencial = cronometrar([&] {
            for (const auto& ip : rede.enderecos()) {
                const auto nome = maquina.network().reverseLookup(ip);
                (void)maquina.files().exists("\\\\" + nome + "\\Atualiza\\Instala.exe");
            }
        });
    }

    std::printf("Network search: %d probes, each reverse lookup %.0f ms, at most %d at once\n", SONDAS, ATRASO * 1000,
                POOL);
    std::printf("  %-28s %8s %10s %12s\n", "", "measured", "bound", "sequential");
    std::printf("  %-28s %7.3fs %9.3fs %11.3fs%s\n", "scan_network_for_directory", diretorio, limite, sequencial,
                semSequencial ? " (computed)" : "");
    std::printf("  %-28s %7.3fs %9.3fs\n", "scan_network_for_file", arquivo, limite);
    std::printf("  bound = ceil(%d/%d) x %.0f ms; answers: %s, %s\n", SONDAS, POOL, ATRASO * 1000,
                achado.value_or("(none)").c_str(),
                achadoAtualizacao ? (achadoAtualizacao->first + "\\" + achadoAtualizacao->second).c_str() : "(none)");

    platform::installMachine(nullptr);
    std::error_code ec;
    fs::remove_all(raiz, ec);
    return achado && achadoAtualizacao ? 0 : 1;
}
