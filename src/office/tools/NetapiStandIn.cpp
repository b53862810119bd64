// netapi32.dll as the tests under Wine need it, put beside Trevalo.exe in the test prefix only and
// chosen with WINEDLLOVERRIDES="netapi32=n,b": Wine's own NetShareAdd answers 50 (not supported)
// and its NetShareSetInfo aborts. It checks what Windows checks of a share and keeps what it was
// given in "compartilhamentos.txt" beside itself, one line per call (UTF-8, tab-separated):
//
//   NetShareAdd <name> <type> <remark> <permissions> <max uses> <path> <password: "-" none, "*" given>
//   NetShareSetInfo <name> 1501 <security descriptor as SDDL>
//
// A share added before (by this or an earlier process) is refused as a duplicate, as Windows does.
// NetShareEnum (Qt's file engine asks it for UNC servers) lists nothing; NetApiBufferFree frees
// nothing this file handed out. Never shipped.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cwctype>
#include <string>

namespace {

constexpr DWORD NERR_SUCCESS = 0;
constexpr DWORD NERR_UNKNOWN_DEV_DIR = 2116;
constexpr DWORD NERR_DUPLICATE_SHARE = 2118;
constexpr DWORD NERR_NET_NAME_NOT_FOUND = 2310;
constexpr DWORD STYPE_DISKTREE_ = 0;
constexpr DWORD PARM_NETNAME = 1, PARM_TYPE = 3, PARM_PATH = 7, PARM_SD = 501;

struct ShareInfo2 {
    wchar_t* netname;
    DWORD type;
    wchar_t* remark;
    DWORD permissions;
    DWORD maxUses;
    DWORD currentUses;
    wchar_t* path;
    wchar_t* passwd;
};
struct ShareInfo1501 {
    DWORD reserved;
    PSECURITY_DESCRIPTOR securityDescriptor;
};

std::wstring registro() {
    HMODULE eu = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&registro), &eu);
    wchar_t caminho[MAX_PATH]{};
    GetModuleFileNameW(eu, caminho, MAX_PATH);
    std::wstring pasta = caminho;
    return pasta.substr(0, pasta.find_last_of(L'\\') + 1) + L"compartilhamentos.txt";
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring minusculas(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

void anotar(const std::wstring& linha) {
    FILE* f = _wfopen(registro().c_str(), L"ab");
    if (!f) return;
    const std::string s = utf8(linha) + "\n";
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}

// Whether a share of this name was added, by any process.
bool existe(const std::wstring& nome) {
    FILE* f = _wfopen(registro().c_str(), L"rb");
    if (!f) return false;
    std::string tudo;
    char bloco[4096];
    for (std::size_t n; (n = std::fread(bloco, 1, sizeof bloco, f)) > 0;) tudo.append(bloco, n);
    std::fclose(f);
    const std::string procurado = "netshareadd\t" + utf8(minusculas(nome)) + "\t";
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

__declspec(dllexport) DWORD WINAPI NetShareAdd(wchar_t* servername, DWORD level, BYTE* buf, DWORD* parm_err) {
    if (!local(servername)) return ERROR_BAD_NETPATH;
    if (level != 2) return ERROR_INVALID_LEVEL;
    const auto* info = reinterpret_cast<const ShareInfo2*>(buf);
    auto errado = [&](DWORD parametro) {
        if (parm_err) *parm_err = parametro;
        return static_cast<DWORD>(ERROR_INVALID_PARAMETER);
    };
    if (!info) return ERROR_INVALID_PARAMETER;
    const std::wstring nome = texto(info->netname), caminho = texto(info->path);
    if (nome.empty() || nome.size() > 80 || nome.find_first_of(L"\\/:*?\"<>|") != std::wstring::npos)
        return errado(PARM_NETNAME);
    if (info->type != STYPE_DISKTREE_) return errado(PARM_TYPE);
    const DWORD atributos = caminho.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(caminho.c_str());
    if (caminho.size() < 3 || caminho[1] != L':' || caminho[2] != L'\\') return errado(PARM_PATH);
    if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_DIRECTORY)) return NERR_UNKNOWN_DEV_DIR;
    if (existe(nome)) return NERR_DUPLICATE_SHARE;
    anotar(L"NetShareAdd\t" + nome + L"\t" + std::to_wstring(info->type) + L"\t" + texto(info->remark) + L"\t" +
           std::to_wstring(info->permissions) + L"\t" + std::to_wstring(static_cast<long>(info->maxUses)) + L"\t" +
           caminho + L"\t" + (info->passwd ? L"*" : L"-"));
    return NERR_SUCCESS;
}

__declspec(dllexport) DWORD WINAPI NetShareSetInfo(wchar_t* servername, wchar_t* netname, DWORD level, BYTE* buf,
                                                   DWORD* parm_err) {
    if (!local(servername)) return ERROR_BAD_NETPATH;
    if (level != 1501) return ERROR_INVALID_LEVEL;
    const std::wstring nome = texto(netname);
    if (!existe(nome)) return NERR_NET_NAME_NOT_FOUND;
    const auto* info = reinterpret_cast<const ShareInfo1501*>(buf);
    SECURITY_DESCRIPTOR_CONTROL controle = 0;
    DWORD revisao = 0;
    // Windows takes a valid self-relative descriptor only.
    if (!info || !info->securityDescriptor || !IsValidSecurityDescriptor(info->securityDescriptor) ||
        !GetSecurityDescriptorControl(info->securityDescriptor, &controle, &revisao) || !(controle & SE_SELF_RELATIVE)) {
        if (parm_err) *parm_err = PARM_SD;
        return ERROR_INVALID_PARAMETER;
    }
    wchar_t* sddl = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(info->securityDescriptor, SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &sddl, nullptr))
        return GetLastError();
    anotar(L"NetShareSetInfo\t" + nome + L"\t1501\t" + sddl);
    LocalFree(sddl);
    return NERR_SUCCESS;
}

__declspec(dllexport) DWORD WINAPI NetShareEnum(wchar_t* servername, DWORD level, BYTE** bufptr, DWORD prefmaxlen,
                                                DWORD* entriesread, DWORD* totalentries, DWORD* resume_handle) {
    (void)servername, (void)level, (void)prefmaxlen, (void)resume_handle;
    if (bufptr) *bufptr = nullptr;
    if (entriesread) *entriesread = 0;
    if (totalentries) *totalentries = 0;
    return NERR_SUCCESS;
}

__declspec(dllexport) DWORD WINAPI NetApiBufferFree(void* buffer) {
    (void)buffer;
    return NERR_SUCCESS;
}

}  // extern "C"
