// Windows only.
#include "platform/win32/Win32Network.h"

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

Win32Network::Win32Network() {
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

}  // namespace trevalo::platform::win32
