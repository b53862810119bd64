// Portable. The searches of the installer and update steps: the installer or the newest update in
// "C:\Reruzire\Atualiza", else on the "Atualiza" share of another host of the local /24 network.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acquire/VendorDownload.h"  // diretorio_pasta_instalar, defined once
#include "base/Cancellation.h"
#include "platform/Network.h"

namespace trevalo {

// A /24 IPv4 network.
struct Ipv4Network {
    std::uint32_t rede = 0;  // the network address, most significant octet first

    // The /24 network that holds a dotted IPv4 address. Throws NetworkError for any other text.
    static Ipv4Network contendo(const std::string& enderecoIpv4);
    // Its 254 host addresses, dotted, in ascending order.
    std::vector<std::string> enderecos() const;
};

// The address whose /24 the search sweeps, of the adapter that carries the default route (a
// real one before a virtual one, then the lowest metric), else of the first adapter that is up
// and not virtual; nothing when no adapter qualifies. Link-local (169.254/16) and loopback
// addresses never qualify. Hyper-V, WSL, VirtualBox and VPN adapters often come first in the
// host name's lookup, and their network holds no office host.
std::optional<std::string> enderecoDaVarredura(const std::vector<platform::NetworkAdapter>& adaptadores);

// Told, on the probe's own thread, each time a probe of a search has ended and its result has
// been taken in. Tests use it to follow the completion order.
using AoConcluirSonda = std::function<void(const std::string& ip)>;

// The host whose "Atualiza" share holds "Instala.exe", searched on the local /24 network.
std::optional<std::string> localizar_arquivo_instalacao();

// The same search without its log line, for the checks made before a run: once `parar` says so,
// it takes no new address, and a probe whose lookup ends then does not reach for the share.
std::optional<std::string> _host_com_instalador_na_rede(const DeveParar& parar = {});

// Both searches probe every host address of `network`, at most 100 at a time, and wait for
// every probe before they return. The first probe to complete with an answer, or with a
// failure, decides; a failure is rethrown. With `parar`, an address is taken only while it says
// no: the search then ends with the probes already under way.
std::optional<std::string> scan_network_for_directory(const Ipv4Network& network, const AoConcluirSonda& aoConcluir = {},
                                                      const DeveParar& parar = {});
// (host name, entry name) of an update on a host's "Atualiza" share.
std::optional<std::pair<std::string, std::string>> scan_network_for_file(const Ipv4Network& network,
                                                                        const AoConcluirSonda& aoConcluir = {});

// The update in "C:\Reruzire\Atualiza": its first entry whose name without its last extension
// has 8 or more characters. Nothing when the folder is missing; a listing failure is thrown.
std::optional<std::string> find_local_file();
// The update entry rule on one name.
bool eh_entrada_de_atualizacao(const std::string& nome);

// Where an installer already here is, and the "Atualiza" share of a host ("\\\\{host}\\Atualiza").
inline constexpr const char* INSTALADOR_LOCAL = "C:\\Reruzire\\Atualiza\\Instala.exe";
std::string compartilhamento(const std::string& host);
// The /24 network the searches sweep: the adapters' choice, else the first address of the host
// name.
Ipv4Network redeLocal();

}  // namespace trevalo
