// A whole server run on the simulated machine in virtual time, against a local vendor (HTTPS and
// FTP on loopback): the real time it takes, against the sum of the pauses its scripts make and
// the virtual time that passed (pauses, the desktop's own cost per operation, and the time the
// simulated programs take).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/Channel.h"
#include "run/CurrentClient.h"
#include "engine/Flows.h"
#include "run/RunLog.h"
#include "run/Settings.h"
#include "office/ProductModels.h"
#include "platform/Clock.h"
#include "platform/sim/SimMachine.h"
#include "support/SimMachineTest.h"
#include "support/TestServers.h"

using namespace trevalo;

namespace {

// The machine as the scripts see it, with a clock that adds up the pauses they make; the
// desktop's own cost per operation goes to the inner clock and is not counted.
class ContaPausas final : public platform::Clock {
public:
    explicit ContaPausas(platform::Clock& inner) : inner_(inner) {}
    double now() override { return inner_.now(); }
    void pause(double s) override {
        if (s > 0) soma += s;
        inner_.pause(s);
    }
    std::chrono::system_clock::time_point wallNow() override { return inner_.wallNow(); }
    double soma = 0;

private:
    platform::Clock& inner_;
};

class Maquina final : public platform::Machine {
public:
    Maquina(platform::sim::SimMachine& m, ContaPausas& c) : m_(m), c_(c) {}
    platform::Clock& clock() override { return c_; }
    platform::Shell& shell() override { return m_.shell(); }
    platform::FileSystem& files() override { return m_.files(); }
    platform::Network& network() override { return m_.network(); }
    platform::Shares& shares() override { return m_.shares(); }
    platform::Registry& registry() override { return m_.registry(); }
    platform::Processes& processes() override { return m_.processes(); }
    platform::Desktop& desktop() override { return m_.desktop(); }

private:
    platform::sim::SimMachine& m_;
    ContaPausas& c_;
};

}  // namespace

int main() {
    test::TempDir dir;
    const auto raiz = dir.path();
    const std::string comando = "/usr/bin/python3 " + std::string(TREVALO_SOURCE_DIR) +
                                "/scripts/vendor/make-sample-data.py '" + (raiz / "fornecedor").string() + "' 12345";
    if (std::system(comando.c_str()) != 0) {
        std::fprintf(stderr, "whole-run: could not make the sample data\n");
        return 1;
    }
    const auto ca = test::gerarCaDeTeste(raiz / "ca");
    test::HttpsServer https(raiz / "fornecedor" / "https", ca);
    test::FtpServer ftp(raiz / "fornecedor" / "ftp", "bench", "senha-bench", raiz / "ftp.json");

    Settings s = Settings::carregar(std::string(TREVALO_SOURCE_DIR) + "/Trevalo.ini", [](const char*) { return std::nullopt; });
    s.DOWNLOAD_HOST = https.host();
    s.FTP_HOST = ftp.host();
    s.FTP_DEFAULT_USER = "bench";
    s.FTP_DEFAULT_PASS = "senha-bench";
    s.CA_FILE = ca.ca.string();
    definirSettings(s);

    platform::VirtualClock virtual_;
    std::filesystem::create_directories(raiz / "C");
    platform::sim::SimMachine sim(virtual_, raiz / "C");
    office::registrarProdutoSimulado(sim, {.usuario = s.PRODUCT_LOGIN_USER, .senha = s.PRODUCT_LOGIN_PASS});
    ContaPausas pausas(virtual_);
    Maquina maquina(sim, pausas);
    platform::installMachine(&maquina);
    fixarLocalDoLog(raiz);

    definir_codigo_cliente("12345");
    const auto inicio = std::chrono::steady_clock::now();
    int concluidas = 0;
    for (const auto& etapa : _fluxo_servidor("12345")) {
        if (!etapa.func()) {
            std::fprintf(stderr, "whole-run: step failed: %s\n", etapa.nome.c_str());
            return 1;
        }
        ++concluidas;
    }
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    platform::installMachine(nullptr);

    std::printf("whole simulated server run, %d steps\n", concluidas);
    std::printf("real time                          %8.3f s\n", real);
    std::printf("sum of the scripts' pauses         %8.3f s (virtual)\n", pausas.soma);
    std::printf("virtual time that passed           %8.3f s\n", virtual_.now());
    std::printf("ratio real / scripted pauses       %8.4f\n", real / pausas.soma);
    return 0;
}
