// netapi32.dll as the tests under Wine need it, put beside Trevalo.exe in the test prefix only and
// chosen with WINEDLLOVERRIDES="netapi32=n,b": Wine's own NetShareAdd answers 50 (not supported)
// and its NetShareSetInfo aborts. It checks what Windows checks of a share and keeps what it was
// given in "compartilhamentos.txt" beside itself, one line per call (UTF-8, tab-separated):
//
//   NetShareAdd <name> <type> <remark> <permissions> <max uses> <path> <password: "-" none, "*" given>
//   NetShareSetInfo <name> 1501 <security descriptor as SDDL>
//
// A share added before (by this or an earlier process) is refused as a duplicate, as Windows does,
// and NetShareGetInfo (level 2) answers its name and folder. NetShareEnum (Qt's file engine asks it
// for UNC servers) lists nothing; NetApiBufferFree frees what NetShareGetInfo handed out. Never
// shipped.
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/win32/WindowsSupport.h"

namespace {

using trevalo::platform::win32::toUtf8;

std::wstring registro() {
    HMODULE eu = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&registro), &eu);
    wchar_t caminho[MAX_PATH]{};
    GetModuleFileNameW(eu, caminho, MAX_PATH);
    std::wstring pasta = caminho;
    return pasta.substr(0, pasta.find_last_of(L'\\') + 1) + L"compartilhamentos.txt";
}

std::wstring minusculas(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

void anotar(const std::wstring& linha) {
    FILE* f = _wfopen(registro().c_str(), L"ab");
    if (!f) return;
    const std::string s = toUtf8(linha) + "\n";
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}

// The folder of the share of this name that was added, by any process; empty when none was.
std::wstring pastaDe(const std::wstring& nome) {
    FILE* f = _wfopen(registro().c_str(), L"rb");
    if (!f) return {};
    std::string tudo;
    char bloco[4096];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, f)) > 0;) tudo.append(bloco, n);
    std::fclose(f);
    const std::wstring procurado = minusculas(nome);
    std::size_t inicio = 0;
    while (inicio < tudo.size()) {
        std::size_t fim = tudo.find('\n', inicio);
        if (fim == std::string::npos) fim = tudo.size();
        const std::wstring linha = trevalo::platform::win32::toUtf16(tudo.substr(inicio, fim - inicio));
        inicio = fim + 1;
        // NetShareAdd <name> <type> <remark> <permissions> <max uses> <path> <password>
        std::vector<std::wstring> campos;
        std::size_t i = 0;
        for (std::size_t t; (t = linha.find(L'\t', i)) != std::wstring::npos; i = t + 1) campos.push_back(linha.substr(i, t - i));
        campos.push_back(linha.substr(i));
        if (campos.size() == 8 && campos[0] == L"NetShareAdd" && minusculas(campos[1]) == procurado) return campos[6];
    }
    return {};
}

// Whether a share of this name was added, by any process.
bool existe(const std::wstring& nome) {
    FILE* f = _wfopen(registro().c_str(), L"rb");
    if (!f) return false;
    std::string tudo;
    char bloco[4096];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, f)) > 0;) tudo.append(bloco, n);
    std::fclose(f);
    const std::string procurado = "netshareadd\t" + toUtf8(minusculas(nome)) + "\t";
    std::string linha;
    for (std::size_t i = 0, fim; i < tudo.size(); i = fim + 1) {
        fim = tudo.find('\n', i);
        if (fim == std::string::npos) fim = tudo.size();
        linha = tudo.substr(i, fim - i);
        std::string minuscula;
        for (char c : linha) minuscula += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (minuscula.rfind(procurado, 0) == 0) return true;
    }
    return false;
}

bool local(const wchar_t* servidor) {
    return !servidor || !*servidor;
}

std::wstring texto(const wchar_t* s) {
    return s ? s : L"";
}

}  // namespace

extern "C" {

__declspec(dllexport) NET_API_STATUS WINAPI NetShareAdd(LMSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    if (!local(servername)) return ERROR_BAD_NETPATH;
    if (level != 2) return ERROR_INVALID_LEVEL;
    const auto* info = reinterpret_cast<const SHARE_INFO_2*>(buf);
    auto errado = [&](DWORD parametro) {
        if (parm_err) *parm_err = parametro;
        return static_cast<DWORD>(ERROR_INVALID_PARAMETER);
    };
    if (!info) return ERROR_INVALID_PARAMETER;
    const std::wstring nome = texto(info->shi2_netname), caminho = texto(info->shi2_path);
    if (nome.empty() || nome.size() > 80 || nome.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
        return errado(SHARE_NETNAME_PARMNUM);
    if (info->shi2_type != STYPE_DISKTREE) return errado(SHARE_TYPE_PARMNUM);
    const DWORD atributos = caminho.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(caminho.c_str());
    if (caminho.size() < 3 || caminho[1] != L':' || caminho[2] != L'\\') return errado(SHARE_PATH_PARMNUM);
    if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_DIRECTORY)) return NERR_UnknownDevDir;
    if (existe(nome)) return NERR_DuplicateShare;
    anotar(L"NetShareAdd\t" + nome + L"\t" + std::to_wstring(info->shi2_type) + L"\t" + texto(info->shi2_remark) + L"\t" +
           std::to_wstring(info->shi2_permissions) + L"\t" + std::to_wstring(static_cast<long>(info->shi2_max_uses)) + L"\t" +
           caminho + L"\t" + (info->shi2_passwd ? L"*" : L"-"));
    return NERR_Success;
}

__declspec(dllexport) NET_API_STATUS WINAPI NetShareSetInfo(LMSTR servername, LMSTR netname, DWORD level, LPBYTE buf,
                                                            LPDWORD parm_err) {
    if (!local(servername)) return ERROR_BAD_NETPATH;
    if (level != 1501) return ERROR_INVALID_LEVEL;
    const std::wstring nome = texto(netname);
    if (!existe(nome)) return NERR_NetNameNotFound;
    const auto* info = reinterpret_cast<const SHARE_INFO_1501*>(buf);
    SECURITY_DESCRIPTOR_CONTROL controle = 0;
    DWORD revisao = 0;
    // Windows takes a valid self-relative descriptor only.
    if (!info || !info->shi1501_security_descriptor || !IsValidSecurityDescriptor(info->shi1501_security_descriptor) ||
        !GetSecurityDescriptorControl(info->shi1501_security_descriptor, &controle, &revisao) || !(controle & SE_SELF_RELATIVE)) {
        if (parm_err) *parm_err = SHARE_FILE_SD_PARMNUM;
        return ERROR_INVALID_PARAMETER;
    }
    wchar_t* sddl = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(info->shi1501_security_descriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &sddl, nullptr))
        return GetLastError();
    anotar(L"NetShareSetInfo\t" + nome + L"\t1501\t" + sddl);
    LocalFree(sddl);
    return NERR_Success;
}

__declspec(dllexport) NET_API_STATUS WINAPI NetShareGetInfo(LMSTR servername, LMSTR netname, DWORD level,
                                                            LPBYTE* bufptr) {
    if (!bufptr) return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    if (!local(servername)) return ERROR_BAD_NETPATH;
    if (level != 2) return ERROR_INVALID_LEVEL;
    const std::wstring nome = texto(netname), pasta = pastaDe(nome);
    if (pasta.empty()) return NERR_NetNameNotFound;
    // One block: the record, then its two strings.
    const std::size_t tamanho = sizeof(SHARE_INFO_2) + (nome.size() + 1 + pasta.size() + 1) * sizeof(wchar_t);
    auto* bloco = static_cast<unsigned char*>(LocalAlloc(LPTR, tamanho));
    if (!bloco) return ERROR_NOT_ENOUGH_MEMORY;
    auto* info = reinterpret_cast<SHARE_INFO_2*>(bloco);
    auto* textos = reinterpret_cast<wchar_t*>(bloco + sizeof(SHARE_INFO_2));
    std::wmemcpy(textos, nome.c_str(), nome.size() + 1);
    std::wmemcpy(textos + nome.size() + 1, pasta.c_str(), pasta.size() + 1);
    info->shi2_netname = textos;
    info->shi2_type = STYPE_DISKTREE;
    info->shi2_max_uses = static_cast<DWORD>(-1);
    info->shi2_path = textos + nome.size() + 1;
    *bufptr = bloco;
    return NERR_Success;
}

__declspec(dllexport) NET_API_STATUS WINAPI NetShareEnum(LMSTR servername, DWORD level, LPBYTE* bufptr, DWORD prefmaxlen,
                                                         LPDWORD entriesread, LPDWORD totalentries, LPDWORD resume_handle) {
    (void)servername, (void)level, (void)prefmaxlen, (void)resume_handle;
    if (bufptr) *bufptr = nullptr;
    if (entriesread) *entriesread = 0;
    if (totalentries) *totalentries = 0;
    return NERR_Success;
}

// A stand-alone office machine: in the workgroup "WORKGROUP", as Windows leaves it.
__declspec(dllexport) NET_API_STATUS WINAPI NetGetJoinInformation(LPCWSTR server, LPWSTR* name,
                                                                  PNETSETUP_JOIN_STATUS type) {
    if (!name || !type) return ERROR_INVALID_PARAMETER;
    if (server && *server) return ERROR_BAD_NETPATH;
    static constexpr wchar_t grupo[] = L"WORKGROUP";
    auto* copia = static_cast<wchar_t*>(LocalAlloc(LPTR, sizeof grupo));
    if (!copia) return ERROR_NOT_ENOUGH_MEMORY;
    std::wmemcpy(copia, grupo, sizeof grupo / sizeof(wchar_t));
    *name = copia;
    *type = NetSetupWorkgroupName;
    return NERR_Success;
}

__declspec(dllexport) NET_API_STATUS WINAPI NetApiBufferFree(LPVOID buffer) {
    if (buffer) LocalFree(buffer);
    return NERR_Success;
}

}  // extern "C"
