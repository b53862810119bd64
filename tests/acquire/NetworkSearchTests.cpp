/*
 * Exercises the LAN sweep that looks for an installer or an update on other hosts' shares, and the
 * acquisition phase built on it, against a simulated machine. The search tests steer probe threads
 * through a lookup gate: the gate holds one address's name lookup while the search's completion
 * callback reports others as done, so the order of answers is fixed by the test and not by the
 * scheduler. The phase tests follow one path, from local folder to network search to download to
 * start, and compare the returned result with the log lines and the shell's open calls. Files,
 * shares, network and clock all come from the fixture, so a test has to arrange them before it
 * calls the search or the phase.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acquire/NetworkSearch.h"
#include "automation/scripts/AcquisitionPhase.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "support/LookupGate.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;
using platform::sim::SimHost;

// Lets a probe's lookup wait until other probes have completed, so that a test decides the
// completion order. Waits are bounded so that a broken search fails instead of hanging.
class Ordem {
public:
    // Records the address under the lock before notifying, so a woken waiter finds it in the set.
    // It is called from the search's completion callback, possibly by many probe threads at once.
    void concluiu(const std::string& ip) {
        {
            std::lock_guard lock(mutex_);
            concluidas_.insert(ip);
        }
        cv_.notify_all();
    }
    // Returns true at once if the address has already completed, so a completion that comes before
    // the wait is not lost. False means the limit ran out first.
    bool esperar(const std::string& ip, std::chrono::milliseconds limite = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, limite, [&] { return concluidas_.count(ip) > 0; });
    }
    // Counts distinct addresses, not calls, because the set drops duplicates: 254 means that each
    // address of the /24 has reported.
    std::size_t quantas() {
        std::lock_guard lock(mutex_);
        return concluidas_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::set<std::string> concluidas_;
};

class BuscaNaRede : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        sim().network().setLocal("ESTACAO", "192.168.10.57");
    }
    void TearDown() override {
        // Gates capture locals of the test body by reference, and those are gone once TearDown
        // runs, so the gate is dropped before the base class takes the rest down.
        sim().network().setLookupGate({});
        SimMachineTest::TearDown();
    }
    // A LAN host at `ip` whose "Atualiza" share holds `arquivos`.
    fs::path host(const std::string& ip, const std::string& nome, const std::vector<std::string>& arquivos) {
        // The folder is keyed by address, so a second call for the same address adds to the files
        // already there instead of starting empty.
        const fs::path pasta = root_.path() / "lan" / ip / "Atualiza";
        fs::create_directories(pasta);
        for (const auto& a : arquivos) writeFile(pasta / a, "x");
        sim().network().addHost(ip, SimHost{.nome = nome, .compartilhamentos = {{"atualiza", pasta}}});
        return pasta;
    }
    void local(const std::vector<std::string>& arquivos) {
        fs::create_directories(driveC_ / "Reruzire" / "Atualiza");
        for (const auto& a : arquivos) writeFile(driveC_ / "Reruzire" / "Atualiza" / a, "x");
    }
    // Collects the files of the shell's "open" calls in call order. Refused attempts count too, so
    // a start that had to be retried shows up more than once.
    std::vector<std::string> iniciados() {
        std::vector<std::string> r;
        for (const auto& c : sim().shell().calls())
            if (c.verb == "open") r.push_back(c.file);
        return r;
    }
    static Ipv4Network rede() { return Ipv4Network::contendo("192.168.10.57"); }
};

TEST(RedeIpv4Teste, HostAddressesOfTheSlash24InAscendingOrder) {
    const auto enderecos = Ipv4Network::contendo("192.168.10.57").enderecos();
    // 254 addresses: .0 and .255 are left out, so index i holds host i + 1, and index 56 is .57.
    ASSERT_EQ(enderecos.size(), 254u);
    EXPECT_EQ(enderecos.front(), "192.168.10.1");
    EXPECT_EQ(enderecos[56], "192.168.10.57");
    EXPECT_EQ(enderecos.back(), "192.168.10.254");
    // An address ending in .255 is accepted as input, since it merely selects the /24; index 9 is
    // then 10.0.0.10.
    EXPECT_EQ(Ipv4Network::contendo("10.0.0.255").enderecos()[9], "10.0.0.10");
    // Covers missing, extra and empty octets, values above 255, letters, a sign, four digits and
    // surrounding spaces. None may be trimmed or repaired into an address.
    for (const char* ruim : {"", "192.168.10", "192.168.10.", "256.1.1.1", "1.2.3.4.5", "a.b.c.d", "1..2.3", " 1.2.3.4",
                             "1.2.3.4 ", "1234.1.1.1", "-1.2.3.4"})
        EXPECT_THROW(Ipv4Network::contendo(ruim), NetworkError) << "'" << ruim << "'";
}

TEST_F(BuscaNaRede, EveryAddressIsProbedOnceByExactlyAHundredThreads) {
    // The first hundred lookups hold until a hundred are inside at once: a smaller pool never
    // gets there (and the count below shows it), a larger one brings more threads.
    std::mutex m;
    std::condition_variable cv;
    std::multiset<std::string> sondados;
    std::set<std::thread::id> threads;
    // Counts arrivals and is not lowered when a lookup leaves. With a pool of 50, the first 50
    // time out after five seconds, the next 50 bring the count to 100 and open the gate, and the
    // test then fails on 50 thread ids instead of hanging.
    int dentro = 0;
    bool liberado = false;
    sim().network().setLookupGate([&](const std::string& ip) {
        std::unique_lock lock(m);
        sondados.insert(ip);
        threads.insert(std::this_thread::get_id());
        if (!liberado && ++dentro >= 100) liberado = true;
        cv.notify_all();
        // Once the gate is open the predicate is already true, so the remaining 154 lookups pass
        // without waiting.
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return liberado; });
    });
    host("192.168.10.9", "PC9", {"Instala.exe"});
    EXPECT_EQ(scan_network_for_directory(rede()), "PC9");
    EXPECT_EQ(threads.size(), 100u);
    // The multiset keeps repeats. A total of 254 together with a count of one per address rules
    // out both skipped and doubled probes.
    EXPECT_EQ(sondados.size(), 254u);
    for (const auto& ip : rede().enderecos()) EXPECT_EQ(sondados.count(ip), 1u) << ip;
}

TEST_F(BuscaNaRede, FirstProbeToCompleteWinsNotTheLowestAddress) {
    struct Caso {
        std::string primeiro, segundo, vencedor;
    };
    // Both orders are run, so a search that favours the lowest or the highest address fails one of
    // the two cases.
    const std::vector<Caso> casos = {
        {"192.168.10.200", "192.168.10.20", "PC200"},
        {"192.168.10.20", "192.168.10.200", "PC20"},
    };
    host("192.168.10.20", "PC20", {"Instala.exe", "Atualizacao_20.exe"});
    host("192.168.10.200", "PC200", {"Instala.exe", "Atualizacao_200.exe"});
    for (const auto& c : casos) {
        for (bool atualizacao : {false, true}) {
            Ordem ordem;
            // The gate is set anew in each round because it refers to that round's Ordem. Holding
            // the second address blocks one thread, while the others go on to reach the first.
            sim().network().setLookupGate([&](const std::string& ip) {
                if (ip == c.segundo) {
                    EXPECT_TRUE(ordem.esperar(c.primeiro));
                }
            });
            const auto aoConcluir = [&](const std::string& ip) { ordem.concluiu(ip); };
            if (atualizacao) {
                const auto achado = scan_network_for_file(rede(), aoConcluir);
                ASSERT_TRUE(achado);
                EXPECT_EQ(achado->first, c.vencedor);
                // The second member is the bare entry name, without share or path.
                EXPECT_EQ(achado->second, c.vencedor == "PC20" ? "Atualizacao_20.exe" : "Atualizacao_200.exe");
            } else {
                EXPECT_EQ(scan_network_for_directory(rede(), aoConcluir), c.vencedor);
            }
        }
    }
}

TEST_F(BuscaNaRede, EarlyAnswerStillWaitsForEveryProbe) {
    host("192.168.10.5", "PC5", {"Instala.exe"});
    Ordem ordem;
    std::mutex m;
    std::condition_variable cv;
    bool retornou = false;
    sim().network().setLookupGate([&](const std::string& ip) {
        if (ip != "192.168.10.254") return;
        // The last probe is held, once the answer is in, until the search returns: a search that
        // returned on its first answer is back while this probe still runs, whenever its thread
        // gets the processor. A search that waits for every probe cannot return; only then does
        // the hold end at its bound, two seconds, which no thread's wait for the processor
        // reaches.
        ASSERT_TRUE(ordem.esperar("192.168.10.5", std::chrono::minutes(2)));
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(2), [&] { return retornou; });
    });
    const auto r = scan_network_for_directory(rede(), [&](const std::string& ip) { ordem.concluiu(ip); });
    // Must be read before retornou is set. Setting it frees the held probe, which could then
    // complete and raise the count, hiding an early return.
    const auto concluidasAoRetornar = ordem.quantas();
    {
        std::lock_guard lock(m);
        retornou = true;
    }
    cv.notify_all();
    EXPECT_EQ(r, "PC5");
    // The callback also fires for addresses with no host, so a full sweep reports all 254, the
    // held one included.
    EXPECT_EQ(concluidasAoRetornar, 254u);
}

// Told to stop (the checks before a run were cancelled, or their time is up) while a hundred
// lookups are under way: the search takes no further address, and a probe whose lookup answers
// after that does not reach for the host's share, which on a real network may hold it for long.
TEST_F(BuscaNaRede, OnceToldToStopTheSearchTakesNoAddressAndReachesForNoShare) {
    // PC9 lies among the first hundred addresses and PC200 beyond them. The first would answer if
    // shares were still read after the stop, the second could if further addresses were taken.
    host("192.168.10.9", "PC9", {"Instala.exe"});
    host("192.168.10.200", "PC200", {"Instala.exe"});
    PortaoDaBusca portao(100);
    sim().network().setLookupGate([&](const std::string& ip) { portao(ip); });
    std::atomic<bool> parar{false};
    // The search needs its own thread because this one works the gate. Without launch::async the
    // call could be deferred until get(), and the hundred lookups would not begin.
    auto busca = std::async(std::launch::async, [&] {
        return scan_network_for_directory(rede(), {}, [&] { return parar.load(); });
    });
    ASSERT_TRUE(portao.esperarPedidas(100));
    // The flag goes up before the lookups are released. In the reverse order a freed probe could
    // read its share, or take another address, before seeing the stop.
    parar = true;
    portao.liberar();
    ASSERT_EQ(busca.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_EQ(busca.get(), std::nullopt) << "PC9's lookup answered after the stop";
    // Still one hundred lookups: the threads that were released asked for no new address.
    EXPECT_EQ(portao.pedidas(), 100u);
    EXPECT_FALSE(portao.esgotou());
}

TEST_F(BuscaNaRede, ProbeFailureEndsTheSearchUnlessAnAnswerCompletedFirst) {
    const std::string negado = "192.168.10.30", comResposta = "192.168.10.100";
    // Both hosts hold a matching update, so the result depends on which probe completes first. The
    // denial is set on the UNC path by host name, and it is met when the file search lists the
    // share.
    host(negado, "PC30", {"Atualizacao_30.exe"});
    sim().files().denyListing("\\\\PC30\\Atualiza");
    host(comResposta, "PC100", {"Atualizacao_100.exe"});
    struct Caso {
        std::string primeiro, segundo;
        bool falha;
    };
    for (const auto& c : std::vector<Caso>{{negado, comResposta, true}, {comResposta, negado, false}}) {
        Ordem ordem;
        sim().network().setLookupGate([&](const std::string& ip) {
            if (ip == c.segundo) {
                    EXPECT_TRUE(ordem.esperar(c.primeiro));
                }
        });
        const auto aoConcluir = [&](const std::string& ip) { ordem.concluiu(ip); };
        if (c.falha) {
            try {
                scan_network_for_file(rede(), aoConcluir);
                ADD_FAILURE() << "the denied listing did not end the search";
            } catch (const WindowsCallError& e) {
                // 5 is the Windows code for access denied.
                EXPECT_EQ(e.code(), 5u);
            }
            EXPECT_EQ(ordem.quantas(), 254u) << "the failure waits for every probe too";
        } else {
            // Here the denied probe finishes after the answer, and its failure is dropped instead
            // of replacing the result.
            const auto achado = scan_network_for_file(rede(), aoConcluir);
            ASSERT_TRUE(achado);
            EXPECT_EQ(achado->first, "PC100");
        }
    }
}

TEST_F(BuscaNaRede, ResolverFailureCountsAsNoNameForItsAddressOnly) {
    // The failing resolver sits at .40, right before the host that answers. Unlike a denied
    // listing, it must not end either kind of search.
    host("192.168.10.41", "PC41", {"Instala.exe", "Atualizacao_41.exe"});
    sim().network().addHost("192.168.10.40", SimHost{.nome = "PC40", .falhaDeResolvedor = true});
    EXPECT_EQ(scan_network_for_directory(rede()), "PC41");
    const auto achado = scan_network_for_file(rede());
    ASSERT_TRUE(achado);
    EXPECT_EQ(achado->first, "PC41");
}

TEST_F(BuscaNaRede, ReverseNameThatIsNoHostNameGivesNoAnswer) {
    // PC60 holds the installer one folder down only. A reverse name with separators would make
    // "\\{name}\Atualiza\Instala.exe" reach into it.
    const auto pasta = host("192.168.10.60", "PC60", {});
    writeFile(pasta / "sub" / "Atualiza" / "Instala.exe", "x");
    // Proves that the path built from the bad name does lead to a file, so the empty results below
    // come from the name being rejected and not from a missing installer.
    ASSERT_TRUE(sim().files().exists("\\\\PC60\\Atualiza\\sub\\Atualiza\\Instala.exe"));
    for (const char* nome : {"PC60\\Atualiza\\sub", "PC60/Atualiza/sub"}) {
        sim().network().addHost("192.168.10.61", SimHost{.nome = nome});
        EXPECT_EQ(scan_network_for_directory(rede()), std::nullopt) << nome;
    }
}

TEST_F(BuscaNaRede, UpdateEntryRuleCountsCharactersBeforeTheLastExtension) {
    struct Caso {
        const char* nome;
        bool conta;
    };
    // The name before the last extension needs at least eight characters: "Instala" has 7,
    // "Atualiza.tar" has 12. Leading dots start no extension, so ".gitignore" counts whole, while
    // "....x.y" leaves "....x", 5. "Versão1" has 7 characters but 8 bytes in UTF-8, so counting
    // bytes would wrongly accept it.
    const std::vector<Caso> casos = {
        {"Instala.exe", false},       {"desktop.ini", false},       {"Atualizacao_01.exe", true},
        {"1234567.exe", false},       {"12345678.exe", true},       {"12345678", true},
        {"Atualiza.tar.gz", true},    {".gitignore", true},         {"........", true},
        {"....x.y", false},           {"Versão1.exe", false},       {"Versão12.exe", true},
        {"Atualiza", true},           {"Atualiz", false},           {"", false},
    };
    for (const auto& c : casos) EXPECT_EQ(eh_entrada_de_atualizacao(c.nome), c.conta) << c.nome;
}

TEST_F(BuscaNaRede, LocalUpdateIsTheFirstMatchingEntryInListingOrder) {
    // A missing folder is an ordinary "nothing found", whereas a folder that exists but cannot be
    // listed throws, as the last check shows.
    EXPECT_EQ(find_local_file(), std::nullopt) << "no folder";
    local({"Instala.exe", "desktop.ini"});
    EXPECT_EQ(find_local_file(), std::nullopt);
    // Created with b first, so the expected A shows that creation order does not decide. The
    // directory added next has a 20-character name, which meets the length rule too, yet the file
    // is the answer.
    local({"b_atualizacao.exe", "A_atualizacao.exe"});
    fs::create_directories(driveC_ / "Reruzire" / "Atualiza" / "Atualizacoes_antigas");
    EXPECT_EQ(find_local_file(), "A_atualizacao.exe");
    sim().files().denyListing("C:\\Reruzire\\Atualiza");
    EXPECT_THROW(find_local_file(), WindowsCallError);
}

// The phase, for each of the three step kinds.
struct Etapa {
    Acquisition aquisicao;
    const char* arquivoNaRede;  // what a host's share offers
    // What the fake download leaves in the local folder. For updates it differs from the network
    // file, so the path started tells which source was used.
    const char* arquivoBaixado;
    // Logged when the local folder has no match and the network search begins.
    const char* busca;
    // Logged when the search ends without an answer, before the download is called.
    const char* semRede;
    // Returned in falha, and logged behind "Ocorreu um erro: ", when the download brings no usable
    // file either.
    const char* falha;
};

const std::vector<Etapa> ETAPAS = {
    {Acquisition::InstaladorServidor, "Instala.exe", "Instala.exe", "Localizando o arquivo de instalação na rede...",
     "O arquivo de instalação não foi encontrado na rede. Baixando para esta máquina...",
     "Não foi possível localizar/baixar o arquivo de instalação."},
    {Acquisition::InstaladorEstacao, "Instala.exe", "Instala.exe", "Localizando o arquivo de instalação na rede...",
     "O arquivo de instalação não foi encontrado na rede. Baixando arquivos para esta máquina...",
     "O arquivo de instalação não foi encontrado localmente nem na rede."},
    {Acquisition::Atualizacao, "Atualizacao_07.exe", "Atualizacao_08.exe", "Localizando o arquivo de atualização na rede...",
     "O arquivo de atualização não foi encontrado na rede. Baixando arquivos para esta máquina...",
     "O arquivo de atualização não foi encontrado localmente nem na rede."},
};

using FaseDeAquisicao = BuscaNaRede;

TEST_F(FaseDeAquisicao, FileInTheLocalFolderIsStartedWithoutSearchOrDownload) {
    // Both files lie in the folder, yet each step must pick its own: "Instala" is too short for
    // the update rule.
    local({"Instala.exe", "Atualizacao_01.exe"});
    int downloads = 0;
    // The comma expression counts the call and reports success; the count must stay at zero.
    const auto baixar = [&] { return ++downloads, true; };
    const auto instalador = _obter_e_iniciar(Acquisition::InstaladorEstacao, baixar);
    const auto atualizacao = _obter_e_iniciar(Acquisition::Atualizacao, baixar);
    EXPECT_TRUE(instalador.iniciado);
    EXPECT_TRUE(atualizacao.iniciado);
    EXPECT_EQ(iniciados(), (std::vector<std::string>{"C:\\Reruzire\\Atualiza\\Instala.exe",
                                                     "C:\\Reruzire\\Atualiza\\Atualizacao_01.exe"}));
    // Not even the search message appears, because a local hit ends the phase before the search is
    // announced.
    EXPECT_TRUE(logs().empty());
    EXPECT_EQ(downloads, 0);
}

TEST_F(FaseDeAquisicao, FileOnAnotherHostsShareIsStartedFromThere) {
    for (const auto& e : ETAPAS) {
        events.clear();
        local({"Instala.exe"});  // never an update, and ignored by the update step alone
        // The installer steps would start this local copy and skip the network, so it is removed
        // for them. The update step keeps it and must pass over it.
        if (e.aquisicao != Acquisition::Atualizacao) fs::remove(driveC_ / "Reruzire" / "Atualiza" / "Instala.exe");
        host("192.168.10.23", "pc23.escritorio.local", {e.arquivoNaRede});
        // Calling the download at all fails the test; the false after the comma just satisfies the
        // return type.
        const auto r = _obter_e_iniciar(e.aquisicao, [] { return ADD_FAILURE() << "download", false; });
        EXPECT_TRUE(r.iniciado);
        // The dotted reverse name goes into the UNC path whole, not cut at the first label.
        EXPECT_EQ(r.caminho, std::string("\\\\pc23.escritorio.local\\Atualiza\\") + e.arquivoNaRede);
        EXPECT_EQ(iniciados().back(), r.caminho);
        EXPECT_EQ(logs(), std::vector<std::string>{e.busca});
    }
}

// The sweep's /24 is the office's: the adapter of the default route, not the first address of
// the host name, which on many machines is a Hyper-V, WSL or VPN adapter's.
TEST(RedeDaVarredura, AdapterOfTheDefaultRouteElseTheFirstRealOneThatIsUp) {
    using A = platform::NetworkAdapter;
    // After the name and address, the values stand for: up, virtual, has the default route, route
    // metric.
    const A hyperv{"vEthernet (Default Switch)", "172.20.16.1", true, true, false, 5000};
    const A wsl{"vEthernet (WSL)", "172.28.0.1", true, true, false, 5000};
    const A ethernet{"Ethernet", "192.168.10.57", true, false, true, 25};
    const A wifi{"Wi-Fi", "192.168.0.12", true, false, true, 35};
    // Metric 1 would beat Ethernet's 25 on metric alone. Ethernet still wins because a real
    // adapter with a route goes before a virtual one, and the VPN is taken when no real one has a
    // route.
    const A vpnComRota{"VPN do escritório", "10.8.0.6", true, true, true, 1};
    // This one and the next two also carry metric 1, so any of them would win over Wi-Fi's 35 if
    // it were not excluded for being down, link-local or without an address.
    const A desligado{"Ethernet 2", "192.168.50.3", false, false, true, 1};
    const A apipa{"Ethernet 3", "169.254.10.20", true, false, true, 1};
    const A semEndereco{"Ethernet 4", "", true, false, true, 1};
    const A loopback{"Loopback", "127.0.0.1", true, false, false, 75};
    struct Caso {
        const char* nome;
        std::vector<A> adaptadores;
        std::optional<std::string> esperado;
    };
    const std::vector<Caso> casos = {
        {"virtuais antes da placa", {hyperv, wsl, ethernet}, "192.168.10.57"},
        {"duas rotas: a de menor métrica", {wifi, ethernet}, "192.168.10.57"},
        {"a VPN com rota perde para a placa", {vpnComRota, ethernet}, "192.168.10.57"},
        {"só a VPN tem rota", {hyperv, vpnComRota}, "10.8.0.6"},
        {"desligada, APIPA e sem endereço não contam", {desligado, apipa, semEndereco, wifi}, "192.168.0.12"},
        {"sem rota: o primeiro real e ligado", {loopback, hyperv, A{"Ethernet", "192.168.1.9", true, false, false, 25}},
         "192.168.1.9"},
        {"só virtuais sem rota: nada", {hyperv, wsl}, std::nullopt},
        {"lista vazia: nada", {}, std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(enderecoDaVarredura(c.adaptadores), c.esperado) << c.nome;
}

TEST_F(FaseDeAquisicao, SweepsTheNetworkOfTheDefaultRouteNotTheFirstResolvedAddress) {
    // The host name resolves to the Hyper-V switch's address; the office is on the Ethernet.
    sim().network().setLocal("ESTACAO", "172.20.16.1");
    sim().network().setAdapters({{"vEthernet (Default Switch)", "172.20.16.1", true, true, false, 5000},
                                 {"Ethernet", "192.168.10.57", true, false, true, 25}});
    host("192.168.10.23", "pc23", {"Instala.exe"});
    const auto r = _obter_e_iniciar(Acquisition::InstaladorEstacao, [] { return ADD_FAILURE() << "download", false; });
    EXPECT_TRUE(r.iniciado);
    EXPECT_EQ(r.caminho, "\\\\pc23\\Atualiza\\Instala.exe");
}

// The installer the antivirus still examines: its start is refused with a sharing violation,
// and tried again until it is let go, within a bound; after that the start fails, naming the file
// and the likely cause.
TEST_F(FaseDeAquisicao, AnInstallerHeldByTheAntivirusStartsOnceItLetsGo) {
    local({"Instala.exe"});
    sim().files().holdFile("C:\\Reruzire\\Atualiza\\Instala.exe", 6);
    const double antes = clock().now();
    const auto r = _obter_e_iniciar(Acquisition::InstaladorServidor, [] { return ADD_FAILURE() << "download", false; });
    EXPECT_TRUE(r.iniciado);
    EXPECT_GE(clock().now() - antes, 6.0);
    // The upper bound leaves room for the pause between attempts: the file is free at 6 seconds,
    // and the next try may come a little later.
    EXPECT_LE(clock().now() - antes, 8.5);
    EXPECT_GT(iniciados().size(), 1u) << "tried again";
    EXPECT_TRUE(logs().empty());

    // Held past the bound: the start fails, naming the file and the likely cause, and the step
    // with it (no window can come).
    events.clear();
    // Held for far longer than the 60 seconds the start keeps trying, so the bound ends the wait
    // and not the release.
    sim().files().holdFile("C:\\Reruzire\\Atualiza\\Instala.exe", 3600);
    const double inicio = clock().now();
    try {
        // This failure leaves the phase as an exception, unlike a failed search or download, which
        // comes back in falha.
        _obter_e_iniciar(Acquisition::InstaladorServidor, [] { return ADD_FAILURE() << "download", false; });
        ADD_FAILURE() << "esperava AutomationError";
    } catch (const AutomationError& e) {
        // Code 32 is the Windows sharing violation. The whole text is compared, so changing the
        // bound or the folder in the message means changing it here too.
        EXPECT_STREQ(e.what(),
                     "Não foi possível iniciar 'C:\\Reruzire\\Atualiza\\Instala.exe' (código 32). O arquivo "
                     "'C:\\Reruzire\\Atualiza\\Instala.exe' continuou em uso por outro programa durante 60 segundos: "
                     "provavelmente o antivírus, que examina cada arquivo novo. Verifique se o antivírus não bloqueou ou "
                     "pôs em quarentena o arquivo, ou inclua a pasta C:\\Reruzire nas exceções dele.");
    }
    EXPECT_GE(clock().now() - inicio, 60.0);
    EXPECT_LE(clock().now() - inicio, 62.5);
    EXPECT_TRUE(logs().empty()) << "the step that called it says it";
}

TEST_F(FaseDeAquisicao, NetworkMissFallsBackToTheDownload) {
    for (const auto& e : ETAPAS) {
        events.clear();
        // The previous round's download left a file in this folder. Without the removal the next
        // step could start it locally and skip the search under test.
        fs::remove_all(driveC_ / "Reruzire");
        // The callback stands in for the download by writing the file into the local folder, where
        // the phase looks again afterwards. Its own log line fixes its place after the "not found"
        // message.
        const auto r = _obter_e_iniciar(e.aquisicao, [&] {
            _emit_log("download");
            local({e.arquivoBaixado});
            return true;
        });
        EXPECT_TRUE(r.iniciado);
        EXPECT_EQ(r.caminho, std::string("C:\\Reruzire\\Atualiza\\") + e.arquivoBaixado);
        EXPECT_EQ(iniciados().back(), r.caminho);
        EXPECT_EQ(logs(), (std::vector<std::string>{e.busca, e.semRede, "download"}));
    }
}

TEST_F(FaseDeAquisicao, AResolverFailingForOneAddressStillFallsBackToTheDownload) {
    sim().network().addHost("192.168.10.40", SimHost{.nome = "PC40", .falhaDeResolvedor = true});
    for (const auto& e : ETAPAS) {
        events.clear();
        fs::remove_all(driveC_ / "Reruzire");
        const auto r = _obter_e_iniciar(e.aquisicao, [&] {
            local({e.arquivoBaixado});
            return true;
        });
        EXPECT_TRUE(r.iniciado) << r.falha;
        EXPECT_EQ(r.caminho, std::string("C:\\Reruzire\\Atualiza\\") + e.arquivoBaixado);
        // The resolver failure leaves no line of its own: the log is the same as for a network
        // without hosts.
        EXPECT_EQ(logs(), (std::vector<std::string>{e.busca, e.semRede}));
    }
}

TEST_F(FaseDeAquisicao, NothingFoundIsAnAcquisitionFailureWithTheStepsText) {
    struct Download {
        const char* nome;
        std::function<bool()> baixar;
    };
    // The callback's result alone does not decide: returning true without leaving a file ends in
    // the same failure as returning false.
    const std::vector<Download> downloads = {
        {"true without the file (404 on the file)", [] { return true; }},
        {"false", [] { return false; }},
    };
    for (const auto& e : ETAPAS) {
        for (const auto& d : downloads) {
            events.clear();
            const auto r = _obter_e_iniciar(e.aquisicao, d.baixar);
            EXPECT_FALSE(r.iniciado) << d.nome;
            EXPECT_EQ(r.falha, e.falha) << d.nome;
            EXPECT_EQ(logs(), (std::vector<std::string>{e.busca, e.semRede, std::string("Ocorreu um erro: ") + e.falha}))
                << d.nome;
        }
    }
    EXPECT_TRUE(iniciados().empty());
}

TEST_F(FaseDeAquisicao, FailuresInsideThePhaseAreLoggedAndReturned) {
    // The folder creation of the download fails.
    for (const auto& e : ETAPAS) {
        events.clear();
        // The explicit return type is needed: a body that only throws would be deduced as void and
        // would not convert to a callback returning bool.
        const auto r = _obter_e_iniciar(e.aquisicao, []() -> bool { throw IoError("Acesso negado: 'C:\\Reruzire\\Atualiza'"); });
        EXPECT_FALSE(r.iniciado);
        EXPECT_EQ(logs().back(), "Ocorreu um erro: Acesso negado: 'C:\\Reruzire\\Atualiza'");
    }
    // The local host has no IPv4 address: no search, no download.
    sim().network().setLocal("ESTACAO", std::nullopt);
    for (const auto& e : ETAPAS) {
        events.clear();
        // Would report success if called, so nothing but the failed address lookup can explain the
        // result. The log has no "not found" line, since the search did not get as far as a miss.
        const auto r = _obter_e_iniciar(e.aquisicao, [] { return ADD_FAILURE() << "download", true; });
        EXPECT_FALSE(r.iniciado);
        EXPECT_NE(r.falha.find("getaddrinfo failed"), std::string::npos) << r.falha;
        EXPECT_EQ(logs(), (std::vector<std::string>{e.busca, "Ocorreu um erro: " + r.falha}));
    }
    EXPECT_TRUE(iniciados().empty());
}

TEST_F(FaseDeAquisicao, UnlistableShareFailsTheUpdateSearchWithItsAccessFailure) {
    host("192.168.10.70", "PC70", {"Atualizacao_70.exe"});
    sim().files().denyListing("\\\\PC70\\Atualiza");
    // A share that cannot be listed ends the update step without falling back to the download,
    // unlike a failing resolver, which counts as a host without a name.
    const auto r = _obter_e_iniciar(Acquisition::Atualizacao, [] { return ADD_FAILURE() << "download", true; });
    EXPECT_FALSE(r.iniciado);
    EXPECT_NE(r.falha.find("Acesso negado."), std::string::npos) << r.falha;
    EXPECT_EQ(logs(), (std::vector<std::string>{"Localizando o arquivo de atualização na rede...",
                                                "Ocorreu um erro: " + r.falha}));
}

TEST_F(FaseDeAquisicao, UnlistableLocalFolderIsTheUpdateStepsOwnFailure) {
    local({"Instala.exe"});
    sim().files().denyListing("C:\\Reruzire\\Atualiza");
    // The local folder is listed before the search is announced, and its failure is thrown to the
    // caller instead of being logged and returned like one on a host's share.
    EXPECT_THROW(_obter_e_iniciar(Acquisition::Atualizacao, [] { return true; }), WindowsCallError);
    EXPECT_TRUE(logs().empty());
    EXPECT_TRUE(iniciados().empty());
}

}  // namespace
}  // namespace trevalo::test
