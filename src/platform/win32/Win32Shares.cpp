// Windows only.
#include "platform/win32/Win32Shares.h"

#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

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
    if (status != NERR_Success) throw callFailure("NetShareAdd", status);
}

std::vector<unsigned char> shareSecurityDescriptor(const ShareSecurity& security) {
    std::vector<Sid> sids;
    DWORD tamanhoAcl = sizeof(ACL);
    for (const auto& ace : security.dacl) {
        sids.push_back(sidDe(ace.sid));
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
    if (!SetSecurityDescriptorDacl(&absoluto, security.daclPresent, security.daclPresent ? pAcl : nullptr,
                                   security.daclDefaulted))
        throw callFailure("SetSecurityDescriptorDacl");

    DWORD tamanho = 0;
    MakeSelfRelativeSD(&absoluto, nullptr, &tamanho);
    if (tamanho == 0) throw callFailure("MakeSelfRelativeSD");
    std::vector<unsigned char> relativo(tamanho);
    if (!MakeSelfRelativeSD(&absoluto, relativo.data(), &tamanho)) throw callFailure("MakeSelfRelativeSD");
    return relativo;
}

void Win32Shares::netShareSetSecurity(const std::string& netname, const ShareSecurity& security) {
    std::vector<unsigned char> descritor = shareSecurityDescriptor(security);
    std::wstring nome = toUtf16(netname);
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
    std::string caminho = info && info->shi2_path ? toUtf8(info->shi2_path) : std::string{};
    NetApiBufferFree(buffer);
    return caminho;
}

}  // namespace trevalo::platform::win32
