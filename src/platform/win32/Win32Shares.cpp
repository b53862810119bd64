// Windows only.
#include "platform/win32/Win32Shares.h"

#include <optional>

#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

// Creates shares, sets who may use them, reads back their folder and gathers what could keep other
// machines from reaching them. The share calls go to the local server, by a null server name, and
// throw on any status but success. Permissions are first turned into a self-relative descriptor,
// their SIDs resolved from text. The reach checks answer nullopt when a system query fails, so one
// unknown leaves the other answers usable.
std::wstring comBarrasInvertidas(std::wstring caminho) {
    for (wchar_t& c : caminho)
        if (c == L'/') c = L'\\';
    return caminho;
}

// ConvertStringSidToSidW's answer, freed when it goes.
struct Sid {
    UniqueLocal memoria;
    PSID get() const { return static_cast<PSID>(memoria.get()); }
};

Sid sidDe(const std::string& texto) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(toUtf16(texto).c_str(), &sid)) throw callFailure("ConvertStringSidToSidW");
    return Sid{UniqueLocal(static_cast<HLOCAL>(sid))};
}

}  // namespace

void Win32Shares::netShareAdd(const ShareInfo2& share) {
    // SHARE_INFO_2 takes writable strings; these buffers outlive the call.
    std::wstring nome = toUtf16(share.netname), observacao = toUtf16(share.remark),
                 caminho = comBarrasInvertidas(toUtf16(share.path));
    // An absent password is passed as a null pointer, an empty one as a pointer to an empty
    // string.
    std::wstring senha = share.passwd ? toUtf16(*share.passwd) : std::wstring{};
    SHARE_INFO_2 info{};
    info.shi2_netname = nome.data();
    info.shi2_type = share.type;
    info.shi2_remark = observacao.data();
    info.shi2_permissions = share.permissions;
    info.shi2_max_uses = static_cast<DWORD>(share.maxUses);
    info.shi2_current_uses = share.currentUses;
    info.shi2_path = caminho.data();
    info.shi2_passwd = share.passwd ? senha.data() : nullptr;
    DWORD parametroErrado = 0;
    const NET_API_STATUS status = NetShareAdd(nullptr, 2, reinterpret_cast<LPBYTE>(&info), &parametroErrado);
    // The Net calls return their error instead of setting the last error, so the status itself is
    // passed on.
    if (status != NERR_Success) throw callFailure("NetShareAdd", status);
}

// The SIDs are resolved first so that the ACL can be sized, and stay in the same order as the
// entries. The absolute descriptor only points to the ACL, so the packed copy is what may outlive
// this function.
std::vector<unsigned char> shareSecurityDescriptor(const ShareSecurity& security) {
    std::vector<Sid> sids;
    DWORD tamanhoAcl = sizeof(ACL);
    for (const auto& ace : security.dacl) {
        sids.push_back(sidDe(ace.sid));
        // An ACCESS_ALLOWED_ACE already counts the first DWORD of its SID, hence the subtraction.
        // One entry for S-1-1-0, a 12-byte SID, adds 12 - 4 + 12 = 20 bytes to the 8 of the ACL
        // header, 28 in all.
        tamanhoAcl += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sids.back().get());
    }
    // DWORD-aligned storage, as an ACL requires.
    std::vector<DWORD> acl((tamanhoAcl + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* pAcl = reinterpret_cast<PACL>(acl.data());
    if (!InitializeAcl(pAcl, tamanhoAcl, ACL_REVISION)) throw callFailure("InitializeAcl");
    for (std::size_t i = 0; i < security.dacl.size(); ++i)
        if (!AddAccessAllowedAceEx(pAcl, ACL_REVISION, security.dacl[i].flags, security.dacl[i].accessMask,
                                   sids[i].get()))
            throw callFailure("AddAccessAllowedAceEx");

    SECURITY_DESCRIPTOR absoluto{};
    if (!InitializeSecurityDescriptor(&absoluto, SECURITY_DESCRIPTOR_REVISION))
        throw callFailure("InitializeSecurityDescriptor");
    // Without daclPresent the ACL built above is left out, and Windows treats a missing DACL as no
    // restriction. An empty list with daclPresent is the opposite: a DACL that grants nothing.
    if (!SetSecurityDescriptorDacl(&absoluto, security.daclPresent, security.daclPresent ? pAcl : nullptr,
                                   security.daclDefaulted))
        throw callFailure("SetSecurityDescriptorDacl");

    DWORD tamanho = 0;
    // This first call has no buffer and is expected to fail; it only reports the size needed.
    MakeSelfRelativeSD(&absoluto, nullptr, &tamanho);
    if (tamanho == 0) throw callFailure("MakeSelfRelativeSD");
    std::vector<unsigned char> relativo(tamanho);
    if (!MakeSelfRelativeSD(&absoluto, relativo.data(), &tamanho)) throw callFailure("MakeSelfRelativeSD");
    return relativo;
}

void Win32Shares::netShareSetSecurity(const std::string& netname, const ShareSecurity& security) {
    std::vector<unsigned char> descritor = shareSecurityDescriptor(security);
    std::wstring nome = toUtf16(netname);
    // Level 1501 carries only the security descriptor, so the share's other settings stay as they
    // are.
    SHARE_INFO_1501 info{};
    info.shi1501_security_descriptor = descritor.data();
    DWORD parametroErrado = 0;
    const NET_API_STATUS status =
        NetShareSetInfo(nullptr, nome.data(), 1501, reinterpret_cast<LPBYTE>(&info), &parametroErrado);
    if (status != NERR_Success) throw callFailure("NetShareSetInfo", status);
}

std::string Win32Shares::netSharePath(const std::string& netname) {
    std::wstring nome = toUtf16(netname);
    LPBYTE buffer = nullptr;
    const NET_API_STATUS status = NetShareGetInfo(nullptr, nome.data(), 2, &buffer);
    if (status != NERR_Success) throw callFailure("NetShareGetInfo", status);
    const auto* info = reinterpret_cast<const SHARE_INFO_2*>(buffer);
    // Copied out before the buffer, which NetShareGetInfo allocated, is freed; a share without a
    // path gives an empty string.
    std::string caminho = info && info->shi2_path ? toUtf8(info->shi2_path) : std::string{};
    NetApiBufferFree(buffer);
    return caminho;
}

namespace {

// Whether a connected network has the Public profile; nullopt when the network list cannot say
// (no connected network, or no Network List Manager).
std::optional<bool> redePublica() {
    ComPtr<INetworkListManager> lista;
    if (FAILED(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                lista.putVoid())))
        return std::nullopt;
    ComPtr<IEnumNetworks> redes;
    if (FAILED(lista->GetNetworks(NLM_ENUM_NETWORK_CONNECTED, redes.put())) || !redes) return std::nullopt;
    std::optional<bool> publica;
    for (;;) {
        ComPtr<INetwork> rede;
        ULONG lidas = 0;
        if (redes->Next(1, rede.put(), &lidas) != S_OK || lidas != 1) break;
        NLM_NETWORK_CATEGORY categoria{};
        if (FAILED(rede->GetCategory(&categoria))) continue;
        // Stays nullopt until one category is read; then one Public network is enough: Private
        // followed by Public gives false, then true.
        publica = publica.value_or(false) || categoria == NLM_NETWORK_CATEGORY_PUBLIC;
    }
    return publica;
}

// Whether the firewall, on for a current profile, has the File and Printer Sharing group off;
// nullopt when the firewall's policy cannot be read.
std::optional<bool> regraDeCompartilhamentoDesligada() {
    ComPtr<INetFwPolicy2> politica;
    if (FAILED(CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                                politica.putVoid())))
        return std::nullopt;
    long perfis = 0;
    if (FAILED(politica->get_CurrentProfileTypes(&perfis))) return std::nullopt;
    bool ligado = false;
    // The current profiles are a bit mask, as several can be active at once: 6 is Private (2) and
    // Public (4), so Domain is skipped. A profile whose state cannot be read counts as off.
    for (const auto perfil : {NET_FW_PROFILE2_DOMAIN, NET_FW_PROFILE2_PRIVATE, NET_FW_PROFILE2_PUBLIC}) {
        VARIANT_BOOL esteLigado = VARIANT_FALSE;
        if ((perfis & perfil) && SUCCEEDED(politica->get_FirewallEnabled(perfil, &esteLigado)) &&
            esteLigado != VARIANT_FALSE)
            ligado = true;
    }
    // With the firewall off for the current profiles, a disabled rule group blocks nothing.
    if (!ligado) return false;
    // The group by its indirect name, the same in every language of Windows.
    BSTR grupo = SysAllocString(L"@FirewallAPI.dll,-28502");
    VARIANT_BOOL habilitado = VARIANT_FALSE;
    const HRESULT r = grupo ? politica->get_IsRuleGroupCurrentlyEnabled(grupo, &habilitado) : E_OUTOFMEMORY;
    SysFreeString(grupo);
    if (FAILED(r)) return std::nullopt;
    return habilitado == VARIANT_FALSE;
}

// Whether this machine is in a workgroup with password-protected sharing on (the Lsa's
// "everyoneincludesanonymous" 0 or absent, as Windows has it by default).
std::optional<bool> senhaEmGrupoDeTrabalho() {
    LPWSTR nome = nullptr;
    NETSETUP_JOIN_STATUS situacao = NetSetupUnknownStatus;
    if (NetGetJoinInformation(nullptr, &nome, &situacao) != NERR_Success) return std::nullopt;
    if (nome) NetApiBufferFree(nome);
    if (situacao == NetSetupDomainName) return false;
    if (situacao != NetSetupWorkgroupName && situacao != NetSetupUnjoined) return std::nullopt;
    DWORD anonimo = 0;
    DWORD tamanho = sizeof anonimo;
    const LSTATUS r = RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Lsa",
                                   L"everyoneincludesanonymous", RRF_RT_REG_DWORD, nullptr, &anonimo, &tamanho);
    // Only an absent value counts as the default; another failure, such as a value of another
    // type, is unknown.
    if (r == ERROR_FILE_NOT_FOUND) return true;
    if (r != ERROR_SUCCESS) return std::nullopt;
    return anonimo == 0;
}

}  // namespace

// The network and firewall checks create COM objects, so COM has to be ready on this thread first;
// declared at the top, com also outlasts the pointers those checks hold.
ShareReach Win32Shares::reach() {
    ComForThisCall com;
    ShareReach r;
    r.publicNetwork = redePublica();
    r.sharingRuleOff = regraDeCompartilhamentoDesligada();
    r.passwordInWorkgroup = senhaEmGrupoDeTrabalho();
    return r;
}

}  // namespace trevalo::platform::win32
