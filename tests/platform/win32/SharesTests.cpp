// Shares: the failure of NetShareAdd as the program reports it, and the descriptor that
// NetShareSetInfo applies (never called here: under Wine it aborts the process).
#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/win32/Win32Shares.h"

namespace trevalo::test {
namespace {

using SharesTest = Win32MachineTest;

// Only the folder varies between callers; it must be a path in Windows form, as
// TempFolder::windows() gives it.
platform::ShareInfo2 compartilhamentoAtualiza(const std::string& pasta) {
    return {.netname = "Atualiza",
            .type = platform::STYPE_DISKTREE_,
            .remark = "Pasta compartilhada Atualiza",
            .permissions = 0,
            .maxUses = platform::SHI_USES_UNLIMITED_,
            .currentUses = 0,
            .path = pasta,
            .passwd = std::nullopt};
}

TEST_F(SharesTest, AFailingShareAddCarriesCodeCallAndSystemMessage) {
    if (!underWine()) GTEST_SKIP() << "no Windows o compartilhamento seria criado de fato";
    TempFolder pasta;
    try {
        // The call is expected to throw, so the FAIL below is reached only if it returns normally.
        machine().shares().netShareAdd(compartilhamentoAtualiza(pasta.windows()));
        FAIL() << "esperava WindowsCallError";
    } catch (const WindowsCallError& e) {
        // Wine answers ERROR_NOT_SUPPORTED.
        EXPECT_EQ(e.code(), 50u);
        EXPECT_EQ(e.call(), "NetShareAdd");
        EXPECT_FALSE(e.systemMessage().empty());
        // The whole text is compared: call name, code in decimal, then the system's message. The
        // next check ties that message to systemMessage(50), so the exception and the lookup must
        // agree on the wording.
        EXPECT_EQ(std::string(e.what()), "NetShareAdd falhou com o código 50: " + e.systemMessage());
        EXPECT_EQ(e.systemMessage(), platform::win32::systemMessage(50));
    }
}

// What a workstation will meet: read without failing, and password-protected sharing told by the
// Lsa's value as Windows sets it (0 or absent: on; 1: off) on a workgroup machine.
TEST_F(SharesTest, TheShareReachIsReadWithoutFailing) {
    // Read before the workgroup check, so that reading without an exception is tested on a domain
    // machine too.
    const auto alcance = machine().shares().reach();
    LPWSTR nome = nullptr;
    NETSETUP_JOIN_STATUS situacao = NetSetupUnknownStatus;
    ASSERT_EQ(NetGetJoinInformation(nullptr, &nome, &situacao), static_cast<NET_API_STATUS>(NERR_Success));
    // NetGetJoinInformation allocates the name even though only the status matters here; it is
    // freed before the skip below can leave the test.
    NetApiBufferFree(nome);
    if (situacao != NetSetupWorkgroupName) GTEST_SKIP() << "esta máquina não está num grupo de trabalho";
    ASSERT_TRUE(alcance.passwordInWorkgroup.has_value());
    if (!underWine()) return;  // a real machine's own setting stays as it is

    HKEY lsa = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Lsa", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &lsa, nullptr),
              ERROR_SUCCESS);
    // An empty optional deletes the value and a filled one writes it as a DWORD, which lets the
    // table below treat "absent" as one more setting.
    const auto definir = [&](std::optional<DWORD> v) {
        if (v) RegSetValueExW(lsa, L"everyoneincludesanonymous", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*v), sizeof *v);
        else RegDeleteValueW(lsa, L"everyoneincludesanonymous");
    };
    for (const auto& [valor, protegido] : {std::pair{std::optional<DWORD>{}, true}, std::pair{std::optional<DWORD>{0}, true},
                                           std::pair{std::optional<DWORD>{1}, false}}) {
        definir(valor);
        // The optional answer is compared with a plain bool, so an empty one matches neither true
        // nor false and fails. The 99 in the failure text marks the case where the value is
        // absent.
        EXPECT_EQ(machine().shares().reach().passwordInWorkgroup, protegido) << (valor ? *valor : 99);
    }
    definir(std::nullopt);
    RegCloseKey(lsa);
}

TEST(ShareSecurityDescriptor, HoldsOnlyADaclWithEveryoneFullControl) {
    const platform::ShareSecurity seguranca{
        .daclPresent = true,
        .daclDefaulted = false,
        .dacl = {{.sid = "S-1-1-0", .accessMask = platform::GENERIC_ALL_, .flags = 0}}};
    // The pointers obtained below (sd, dacl, ace) all point into this buffer, so it has to stay
    // alive and unchanged until the last check.
    std::vector<unsigned char> bytes = platform::win32::shareSecurityDescriptor(seguranca);
    auto* sd = static_cast<PSECURITY_DESCRIPTOR>(bytes.data());
    ASSERT_TRUE(IsValidSecurityDescriptor(sd));

    SECURITY_DESCRIPTOR_CONTROL controle = 0;
    DWORD revisao = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &controle, &revisao));
    // A self-relative descriptor keeps its parts in one block and refers to them by offset, which
    // is what lets a plain byte vector carry it.
    EXPECT_TRUE(controle & SE_SELF_RELATIVE);

    PSID dono = nullptr, grupo = nullptr;
    BOOL padrao = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &dono, &padrao));
    EXPECT_EQ(dono, nullptr);
    ASSERT_TRUE(GetSecurityDescriptorGroup(sd, &grupo, &padrao));
    EXPECT_EQ(grupo, nullptr);
    // The flags start with the opposite of the expected answer, here and for the DACL below, so a
    // query that wrote nothing would not pass unnoticed.
    BOOL saclPresente = TRUE;
    PACL sacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorSacl(sd, &saclPresente, &sacl, &padrao));
    EXPECT_FALSE(saclPresente);

    BOOL daclPresente = FALSE, daclPadrao = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &daclPresente, &dacl, &daclPadrao));
    EXPECT_TRUE(daclPresente);
    EXPECT_FALSE(daclPadrao);
    // A DACL can be marked present and still be null, which Windows treats as no restriction at
    // all. This has to stop the test, because the next lines dereference the pointer.
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AclRevision, ACL_REVISION);
    ASSERT_EQ(dacl->AceCount, 1);

    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    auto* permitida = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(permitida->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(permitida->Header.AceFlags, 0);
    // The mask is the generic bit exactly as given, not yet mapped to specific rights.
    EXPECT_EQ(permitida->Mask, static_cast<ACCESS_MASK>(GENERIC_ALL));

    // The expected SID comes from Windows itself rather than from the same text, so the conversion
    // of S-1-1-0 is checked independently. SidStart is only the first DWORD of the SID inside the
    // entry, hence its address is passed.
    BYTE todos[SECURITY_MAX_SID_SIZE];
    DWORD tamanho = sizeof todos;
    ASSERT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, todos, &tamanho));
    EXPECT_TRUE(EqualSid(&permitida->SidStart, todos));
}

TEST(ShareSecurityDescriptor, AnInvalidSidIsAFailureOfItsConversion) {
    const platform::ShareSecurity seguranca{.dacl = {{.sid = "S-x-todos", .accessMask = platform::GENERIC_ALL_}}};
    try {
        platform::win32::shareSecurityDescriptor(seguranca);
        FAIL() << "esperava WindowsCallError";
    } catch (const WindowsCallError& e) {
        // The failure must name the conversion of the text, not a later step that builds the list
        // or the descriptor.
        EXPECT_EQ(e.call(), "ConvertStringSidToSidW");
        EXPECT_EQ(e.code(), static_cast<unsigned long>(ERROR_INVALID_SID));
    }
}

// The network-management codes live in netmsg.dll; a system without it (Wine) still gives the
// code and the call's name.
TEST(SystemMessage, EveryKindOfCodeGivesTextWithoutLineEnd) {
    for (unsigned long codigo : {2ul, 5ul, 50ul, 1337ul, 11001ul}) {
        const std::string texto = platform::win32::systemMessage(codigo);
        EXPECT_FALSE(texto.empty()) << codigo;
        // The search covers the whole text, so a line break in the middle fails as well as one at
        // the end; the message is appended to a sentence in what().
        EXPECT_EQ(texto.find_first_of("\r\n"), std::string::npos) << codigo;
    }
    const WindowsCallError duplicado = platform::win32::callFailure("NetShareAdd", 2118);
    // rfind with position 0 is a "starts with" test: the text after the code may differ or be
    // missing from one system to another.
    EXPECT_EQ(std::string(duplicado.what()).rfind("NetShareAdd falhou com o código 2118", 0), 0u) << duplicado.what();
}

}  // namespace
}  // namespace trevalo::test
