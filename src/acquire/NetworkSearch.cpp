// Portable.
#include "acquire/NetworkSearch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "acquire/UpdateShare.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "platform/Machine.h"

namespace trevalo {

std::string compartilhamento(const std::string& host) { return "\\\\" + host + "\\Atualiza"; }

namespace {

constexpr std::size_t SONDAS_SIMULTANEAS = 100;

// A reverse-lookup answer goes into a UNC path that is then started; a name with characters
// that a host name cannot have (separators, wildcards, controls) could point that path
// elsewhere, so such an answer counts as no name.
bool nomeDeHostAceitavel(const std::string& nome) {
    if (nome.empty() || nome.front() == '.') return false;
    return std::none_of(nome.begin(), nome.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' ||
               c == '<' || c == '>' || c == '|' || c == ' ';
    });
}

// The name of an address, or nothing when the resolver gives none. A lookup that fails for
// another reason (a resolver that is busy for a moment, TRY_AGAIN) tells as little about the
// address: one such answer among 254 must not end the search and skip the download.
std::optional<std::string> nomeDoEndereco(const std::string& ip) {
    std::string nome;
    try {
        nome = platform::machine().network().reverseLookup(ip);
    } catch (const HostNotFoundError&) {
        return std::nullopt;
    } catch (const NetworkError&) {
        return std::nullopt;
    }
    if (!nomeDeHostAceitavel(nome)) return std::nullopt;
    return nome;
}


namespace sonda_instalador {
std::optional<std::string> get_hostname(const std::string& ip, const DeveParar& parar = {}) {
    const auto nome = nomeDoEndereco(ip);
    if (!nome) return std::nullopt;
    // A share of a host that does not answer holds its caller for many seconds.
    if (parar && parar()) return std::nullopt;
    if (platform::machine().files().exists(compartilhamento(*nome) + "\\Instala.exe")) return nome;
    return std::nullopt;
}
}  // namespace sonda_instalador

namespace sonda_atualizacao {
std::optional<std::pair<std::string, std::string>> get_hostname(const std::string& ip) {
    const auto nome = nomeDoEndereco(ip);
    if (!nome) return std::nullopt;
    auto& arquivos = platform::machine().files();
    const std::string pasta = compartilhamento(*nome);
    if (!arquivos.isDirectory(pasta)) return std::nullopt;
    for (const auto& entrada : arquivos.list(pasta))
        if (eh_entrada_de_atualizacao(entrada)) return std::pair{*nome, entrada};
    return std::nullopt;
}
}  // namespace sonda_atualizacao

// One probe per host address on a pool of its own, at most 100 at once. Every probe runs to
// its end before this returns; their results are then taken in the order in which they
// completed, and the first answer or failure decides. Once `parar` says so, no new address is
// taken.
template <typename Resposta>
std::optional<Resposta> varrer(const Ipv4Network& rede,
                               const std::function<std::optional<Resposta>(const std::string&)>& sonda,
                               const AoConcluirSonda& aoConcluir, const DeveParar& parar = {}) {
    struct Conclusao {
        std::optional<Resposta> resposta;
        std::exception_ptr falha;
    };
    const std::vector<std::string> enderecos = rede.enderecos();
    std::atomic<std::size_t> proximo{0};
    std::mutex mutex;
    std::vector<Conclusao> concluidas;  // in completion order
    concluidas.reserve(enderecos.size());

    auto trabalhador = [&] {
        for (;;) {
            if (parar && parar()) break;
            const std::size_t i = proximo++;
            if (i >= enderecos.size()) break;
            Conclusao c;
            try {
                c.resposta = sonda(enderecos[i]);
            } catch (...) {
                c.falha = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                concluidas.push_back(std::move(c));
            }
            if (aoConcluir) {
                try {
                    aoConcluir(enderecos[i]);
                } catch (...) {
                }
            }
        }
    };

    std::vector<std::thread> pool;
    const std::size_t tamanho = std::min(SONDAS_SIMULTANEAS, enderecos.size());
    pool.reserve(tamanho);
    std::exception_ptr falhaDoPool;
    for (std::size_t k = 0; k < tamanho; ++k) {
        try {
            pool.emplace_back(trabalhador);
        } catch (...) {
            // The threads already running take the whole queue between them.
            falhaDoPool = std::current_exception();
            break;
        }
    }
    if (pool.empty()) std::rethrow_exception(falhaDoPool);
    for (auto& t : pool) t.join();

    for (auto& c : concluidas) {
        if (c.falha) std::rethrow_exception(c.falha);
        if (c.resposta) return std::move(c.resposta);
    }
    return std::nullopt;
}


// The last extension starts at the last "."; dots that begin the name start none.
std::string semUltimaExtensao(const std::string& nome) {
    const auto ponto = nome.rfind('.');
    if (ponto == std::string::npos) return nome;
    const bool soPontosAntes = std::all_of(nome.begin(), nome.begin() + static_cast<std::ptrdiff_t>(ponto),
                                           [](char c) { return c == '.'; });
    return soPontosAntes ? nome : nome.substr(0, ponto);
}

std::size_t caracteres(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

// The adapters' choice, else the first address of the host name (the machine's adapters could
// not be listed, or none is up with an address).
Ipv4Network redeLocal() {
    auto& rede = platform::machine().network();
    if (const auto endereco = enderecoDaVarredura(rede.adapters())) return Ipv4Network::contendo(*endereco);
    return Ipv4Network::contendo(rede.firstIpv4(rede.localHostName()));
}

Ipv4Network Ipv4Network::contendo(const std::string& enderecoIpv4) {
    const auto invalido = [&] { return NetworkError("Endereço IPv4 inválido: '" + enderecoIpv4 + "'"); };
    std::uint32_t endereco = 0;
    std::size_t pos = 0;
    for (int octeto = 0; octeto < 4; ++octeto) {
        if (octeto > 0) {
            if (pos >= enderecoIpv4.size() || enderecoIpv4[pos] != '.') throw invalido();
            ++pos;
        }
        const std::size_t inicio = pos;
        unsigned valor = 0;
        while (pos < enderecoIpv4.size() && pos - inicio < 3 && enderecoIpv4[pos] >= '0' && enderecoIpv4[pos] <= '9')
            valor = valor * 10 + static_cast<unsigned>(enderecoIpv4[pos++] - '0');
        if (pos == inicio || valor > 255) throw invalido();
        endereco = (endereco << 8) | valor;
    }
    if (pos != enderecoIpv4.size()) throw invalido();
    return Ipv4Network{endereco & 0xFFFFFF00u};
}

std::optional<std::string> enderecoDaVarredura(const std::vector<platform::NetworkAdapter>& adaptadores) {
    auto utilizavel = [](const platform::NetworkAdapter& a) {
        return a.up && !a.ipv4.empty() && a.ipv4.rfind("169.254.", 0) != 0 && a.ipv4.rfind("127.", 0) != 0;
    };
    const platform::NetworkAdapter* escolhido = nullptr;
    for (const auto& a : adaptadores) {
        if (!utilizavel(a) || !a.defaultRoute) continue;
        if (!escolhido || (escolhido->isVirtual && !a.isVirtual) ||
            (escolhido->isVirtual == a.isVirtual && a.metric < escolhido->metric))
            escolhido = &a;
    }
    if (escolhido) return escolhido->ipv4;
    for (const auto& a : adaptadores)
        if (utilizavel(a) && !a.isVirtual) return a.ipv4;
    return std::nullopt;
}

std::vector<std::string> Ipv4Network::enderecos() const {
    std::vector<std::string> r;
    r.reserve(254);
    const std::string prefixo = std::to_string(rede >> 24) + "." + std::to_string((rede >> 16) & 0xFF) + "." +
                                std::to_string((rede >> 8) & 0xFF) + ".";
    for (int h = 1; h <= 254; ++h) r.push_back(prefixo + std::to_string(h));
    return r;
}

std::optional<std::string> localizar_arquivo_instalacao() {
    _ui_print("Localizando o arquivo de instalação na rede...");
    return scan_network_for_directory(redeLocal());
}

std::optional<std::string> _host_com_instalador_na_rede(const DeveParar& parar) {
    return scan_network_for_directory(redeLocal(), {}, parar);
}

std::optional<std::string> scan_network_for_directory(const Ipv4Network& network, const AoConcluirSonda& aoConcluir,
                                                      const DeveParar& parar) {
    return varrer<std::string>(
        network, [&parar](const std::string& ip) { return sonda_instalador::get_hostname(ip, parar); }, aoConcluir,
        parar);
}

std::optional<std::pair<std::string, std::string>> scan_network_for_file(const Ipv4Network& network,
                                                                        const AoConcluirSonda& aoConcluir) {
    return varrer<std::pair<std::string, std::string>>(network, sonda_atualizacao::get_hostname, aoConcluir);
}

bool eh_entrada_de_atualizacao(const std::string& nome) { return caracteres(semUltimaExtensao(nome)) > 7; }

std::optional<std::string> find_local_file() {
    auto& arquivos = platform::machine().files();
    if (!arquivos.isDirectory(diretorio_pasta_instalar)) return std::nullopt;
    for (const auto& entrada : arquivos.list(diretorio_pasta_instalar))
        if (eh_entrada_de_atualizacao(entrada)) return entrada;
    return std::nullopt;
}

}  // namespace trevalo
