// Windows only.
#include "platform/win32/Win32Network.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/TimeLimits.h"

#include "platform/ProxyList.h"
#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

// The resolver's answers that leave a name or address without an answer: none exists, or none
// could be had now (a resolver that cannot be reached answers "try again"). Both are a lookup
// that found nothing, as the program's callers take it; anything else is the resolver failing.
bool semNome(int codigo) {
    return codigo == WSAHOST_NOT_FOUND || codigo == WSANO_DATA || codigo == EAI_NONAME || codigo == EAI_NODATA ||
           codigo == WSATRY_AGAIN || codigo == EAI_AGAIN;
}

[[noreturn]] void falhaDoResolvedor(const char* chamada, int codigo, const std::string& alvo) {
    const std::string texto =
        std::string(callFailure(chamada, static_cast<unsigned long>(codigo)).what()) + " (" + alvo + ")";
    if (semNome(codigo)) throw HostNotFoundError(texto);
    throw NetworkError(texto);
}

}  // namespace

Win32Network::Win32Network(Clock& clock) : clock_(clock) {
    WSADATA dados{};
    winsock_ = WSAStartup(MAKEWORD(2, 2), &dados) == 0;
}

Win32Network::~Win32Network() {
    if (winsock_) WSACleanup();
}

std::string Win32Network::localHostName() {
    DWORD tamanho = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &tamanho);
    std::wstring nome(tamanho, L'\0');
    if (tamanho == 0 || !GetComputerNameExW(ComputerNameDnsHostname, nome.data(), &tamanho))
        throw callFailure("GetComputerNameExW");
    nome.resize(tamanho);
    return toUtf8(nome);
}

std::string Win32Network::firstIpv4(const std::string& hostName) {
    ADDRINFOW dica{};
    dica.ai_family = AF_INET;
    dica.ai_socktype = SOCK_STREAM;
    PADDRINFOW resultado = nullptr;
    const int codigo = GetAddrInfoW(toUtf16(hostName).c_str(), nullptr, &dica, &resultado);
    if (codigo != 0) falhaDoResolvedor("GetAddrInfoW", codigo, hostName);
    std::wstring texto;
    for (auto* r = resultado; r && texto.empty(); r = r->ai_next) {
        if (r->ai_family != AF_INET) continue;
        wchar_t buffer[INET_ADDRSTRLEN]{};
        const auto* endereco = reinterpret_cast<const sockaddr_in*>(r->ai_addr);
        if (InetNtopW(AF_INET, &endereco->sin_addr, buffer, INET_ADDRSTRLEN)) texto = buffer;
    }
    FreeAddrInfoW(resultado);
    if (texto.empty()) falhaDoResolvedor("GetAddrInfoW", WSANO_DATA, hostName);
    return toUtf8(texto);
}

std::string Win32Network::reverseLookup(const std::string& ipv4) {
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    if (InetPtonW(AF_INET, toUtf16(ipv4).c_str(), &endereco.sin_addr) != 1)
        throw NetworkError("Endereço IPv4 inválido: '" + ipv4 + "'");
    wchar_t nome[NI_MAXHOST]{};
    const int codigo = GetNameInfoW(reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco, nome, NI_MAXHOST,
                                    nullptr, 0, NI_NAMEREQD);
    if (codigo != 0) falhaDoResolvedor("GetNameInfoW", codigo, ipv4);
    return toUtf8(nome);
}

namespace {

// Adapters that carry no office network: hypervisors' switches, WSL, VPN clients and tunnels.
bool ehVirtual(const IP_ADAPTER_ADDRESSES& a) {
    if (a.IfType == IF_TYPE_SOFTWARE_LOOPBACK || a.IfType == IF_TYPE_TUNNEL || a.IfType == IF_TYPE_PPP) return true;
    std::wstring descricao = std::wstring(a.Description ? a.Description : L"") + L" " +
                             std::wstring(a.FriendlyName ? a.FriendlyName : L"");
    for (auto& c : descricao) c = static_cast<wchar_t>(towlower(c));
    for (const wchar_t* marca : {L"hyper-v", L"vethernet", L"virtualbox", L"vmware", L"wsl", L"tap-windows",
                                 L"wireguard", L"vpn", L"fortinet", L"cisco anyconnect", L"zerotier", L"tailscale",
                                 L"loopback", L"virtual"})
        if (descricao.find(marca) != std::wstring::npos) return true;
    return false;
}

}  // namespace

std::vector<NetworkAdapter> Win32Network::adapters() {
    // iphlpapi.dll is no KnownDLL: from the system folder only, and only when a search runs.
    static UniqueLibrary iphlpapi(LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!iphlpapi) return {};
    using GetAdaptersAddressesFn = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);
    static const auto listar = procedure<GetAdaptersAddressesFn>(iphlpapi.get(), "GetAdaptersAddresses");
    if (!listar) return {};

    ULONG tamanho = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG r = ERROR_BUFFER_OVERFLOW;
    for (int tentativa = 0; tentativa < 3 && r == ERROR_BUFFER_OVERFLOW; ++tentativa) {
        buffer.assign(tamanho, 0);
        r = listar(AF_INET, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                                GAA_FLAG_SKIP_DNS_SERVER,
                   nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()), &tamanho);
    }
    if (r != NO_ERROR) return {};

    std::vector<NetworkAdapter> adaptadores;
    for (auto* a = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()); a; a = a->Next) {
        NetworkAdapter adaptador;
        adaptador.name = toUtf8(a->FriendlyName ? a->FriendlyName : L"");
        adaptador.up = a->OperStatus == IfOperStatusUp;
        adaptador.isVirtual = ehVirtual(*a);
        adaptador.metric = a->Ipv4Metric;
        for (auto* u = a->FirstUnicastAddress; u && adaptador.ipv4.empty(); u = u->Next) {
            if (!u->Address.lpSockaddr || u->Address.lpSockaddr->sa_family != AF_INET) continue;
            wchar_t texto[INET_ADDRSTRLEN]{};
            const auto* sin = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
            if (InetNtopW(AF_INET, &sin->sin_addr, texto, INET_ADDRSTRLEN)) adaptador.ipv4 = toUtf8(texto);
        }
        for (auto* g = a->FirstGatewayAddress; g; g = g->Next)
            if (g->Address.lpSockaddr && g->Address.lpSockaddr->sa_family == AF_INET) adaptador.defaultRoute = true;
        adaptadores.push_back(std::move(adaptador));
    }
    return adaptadores;
}

namespace {

// What WinHTTP allocated with GlobalAlloc for its answers.
struct TextoGlobal {
    LPWSTR texto = nullptr;
    ~TextoGlobal() {
        if (texto) GlobalFree(texto);
    }
    std::string utf8() const { return texto ? toUtf8(texto) : std::string{}; }
};

// winhttp.dll is no KnownDLL: from the system folder only, when first asked. It is never let go:
// an automatic configuration left behind at its bound may still be running inside it when the
// process ends.
struct WinHttp {
    using GetIEProxyConfigFn = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
    using OpenFn = HINTERNET(WINAPI*)(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD);
    using SetTimeoutsFn = BOOL(WINAPI*)(HINTERNET, int, int, int, int);
    using GetProxyForUrlFn = BOOL(WINAPI*)(HINTERNET, LPCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, WINHTTP_PROXY_INFO*);
    using CloseHandleFn = BOOL(WINAPI*)(HINTERNET);

    GetIEProxyConfigFn configuracao = nullptr;
    OpenFn abrir = nullptr;
    SetTimeoutsFn tempos = nullptr;
    GetProxyForUrlFn proxyDaUrl = nullptr;
    CloseHandleFn fechar = nullptr;

    bool automatica() const { return abrir && proxyDaUrl && fechar; }
};

const WinHttp& winhttp() {
    static const WinHttp w = [] {
        WinHttp r;
        if (HMODULE m = LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
            r.configuracao = procedure<WinHttp::GetIEProxyConfigFn>(m, "WinHttpGetIEProxyConfigForCurrentUser");
            r.abrir = procedure<WinHttp::OpenFn>(m, "WinHttpOpen");
            r.tempos = procedure<WinHttp::SetTimeoutsFn>(m, "WinHttpSetTimeouts");
            r.proxyDaUrl = procedure<WinHttp::GetProxyForUrlFn>(m, "WinHttpGetProxyForUrl");
            r.fechar = procedure<WinHttp::CloseHandleFn>(m, "WinHttpCloseHandle");
        }
        return r;
    }();
    return w;
}

// The answer of one question to the automatic configuration, written by the thread that asks it.
struct RespostaAutomatica {
    std::atomic<bool> pronta{false};
    bool respondeu = false;
    DWORD tipo = 0;     // WINHTTP_ACCESS_TYPE_*
    std::string lista;  // the proxies it named
};

// Asks WinHTTP on a thread of its own. WinHttpGetProxyForUrl has no bound that covers all it
// does (DHCP and DNS for WPAD, the script's download, the script's run), and its asynchronous
// form is not on every Windows; the thread lets the caller stop waiting. Its handles are its own,
// so that one left behind cleans up after itself whenever WinHTTP answers.
std::shared_ptr<RespostaAutomatica> perguntarAutomatica(const std::string& url, const std::wstring& script) {
    auto resposta = std::make_shared<RespostaAutomatica>();
    std::thread([resposta, alvo = toUtf16(url), script] {
        const WinHttp& w = winhttp();
        if (HINTERNET sessao = w.abrir(L"Trevalo", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0)) {
            // The script's download, where Windows applies the session's limits to it.
            constexpr int MS = static_cast<int>(limites::CONFIGURACAO_AUTOMATICA_DE_PROXY * 1000);
            if (w.tempos) w.tempos(sessao, MS, MS, MS, MS);
            WINHTTP_AUTOPROXY_OPTIONS opcoes{};
            if (!script.empty()) {
                opcoes.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
                opcoes.lpszAutoConfigUrl = script.c_str();
            } else {
                opcoes.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
                opcoes.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
            }
            opcoes.fAutoLogonIfChallenged = TRUE;
            WINHTTP_PROXY_INFO info{};
            if (w.proxyDaUrl(sessao, alvo.c_str(), &opcoes, &info)) {
                const TextoGlobal proxy{info.lpszProxy}, semProxy{info.lpszProxyBypass};
                resposta->respondeu = true;
                resposta->tipo = info.dwAccessType;
                resposta->lista = proxy.utf8();
            }
            w.fechar(sessao);
        }
        resposta->pronta.store(true, std::memory_order_release);
    }).detach();
    return resposta;
}

}  // namespace

ProxyRoute Win32Network::proxyFor(const std::string& url) {
    const WinHttp& w = winhttp();
    if (!w.configuracao) return {};
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
    if (!w.configuracao(&ie)) return {};
    const TextoGlobal autoConfig{ie.lpszAutoConfigUrl}, lista{ie.lpszProxy}, excecoes{ie.lpszProxyBypass};

    // Automatic configuration first, as the browser takes it: a PAC script, or WPAD's. Its answer
    // is final, DIRECT included.
    std::string nota;
    if ((ie.fAutoDetect || ie.lpszAutoConfigUrl) && w.automatica() && !automaticaEsgotada_.load()) {
        std::shared_ptr<RespostaAutomatica> resposta;
        try {
            resposta = perguntarAutomatica(url, ie.lpszAutoConfigUrl ? ie.lpszAutoConfigUrl : L"");
        } catch (const std::system_error&) {
            // No thread to ask on: the fixed settings below.
        }
        if (resposta) {
            // A bound on the real network: on a rehearsal's faster clock it is that much longer.
            const double limite = limites::CONFIGURACAO_AUTOMATICA_DE_PROXY * clock_.aceleracao();
            const double inicio = clock_.now();
            double passo = 0.001;
            while (!resposta->pronta.load(std::memory_order_acquire) && clock_.now() - inicio < limite) {
                clock_.pause(passo);
                passo = std::min(passo * 2, 0.05);
            }
            if (resposta->pronta.load(std::memory_order_acquire)) {
                if (resposta->respondeu) {
                    if (resposta->tipo == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !resposta->lista.empty())
                        return rotaDaConfiguracaoAutomatica(resposta->lista);
                    return {ProxyRoute::Kind::Direct, {}, {}};
                }
                // No script could be had or run: the fixed settings below, as the browser falls back.
            } else if (!automaticaEsgotada_.exchange(true)) {
                // Not asked again in this process: every request would wait as long.
                const std::string qual = ie.lpszAutoConfigUrl
                                             ? "O script de configuração automática de proxy do Windows (" +
                                                   autoConfig.utf8() + ")"
                                             : std::string("A detecção automática de proxy do Windows (WPAD)");
                nota = qual + " não respondeu em " +
                       std::to_string(static_cast<int>(limites::CONFIGURACAO_AUTOMATICA_DE_PROXY)) +
                       " s: os downloads seguem pelo proxy fixo das configurações de Internet do Windows, ou sem "
                       "proxy quando não há um. Se a rede exige proxy, verifique a configuração automática de proxy "
                       "do Windows (Configurações > Rede e Internet > Proxy) com o responsável pela rede.";
            }
        }
    }
    ProxyRoute rota;
    if (lista.texto) {
        rota.kind = ProxyRoute::Kind::Direct;
        if (!(excecoes.texto && semProxyPara(excecoes.utf8(), hostDaUrl(url)))) {
            if (auto proxy = proxyDaLista(lista.utf8(), "https")) rota = {ProxyRoute::Kind::Proxy, *proxy, {}};
        }
    }
    rota.note = std::move(nota);
    return rota;
}

}  // namespace trevalo::platform::win32
