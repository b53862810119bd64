// Registry reads under HKEY_LOCAL_MACHINE: numbers, texts, missing keys and values.
#include <gtest/gtest.h>

#include "Win32TestSupport.h"

namespace trevalo::test {
namespace {

using platform::RegistryValue;
using platform::win32::toUtf16;

// Each test gets an open key with no values in it, below a root named after the process id, so two
// test processes running at once don't touch each other's keys.
class RegistryTest : public Win32MachineTest {
protected:
    void SetUp() override {
        Win32MachineTest::SetUp();
        const std::wstring chave = toUtf16(chave_);
        // KEY_WOW64_64KEY picks the 64-bit view, since a 32-bit process would otherwise be
        // redirected under SOFTWARE.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, chave.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY,
                                  nullptr, chave_aberta_.put(), nullptr),
                  ERROR_SUCCESS)
            << "o teste precisa escrever em HKLM";
    }
    void TearDown() override {
        // The handle is closed first: Windows only marks a key for deletion while a handle to it
        // is open.
        chave_aberta_.reset();
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, toUtf16(base_).c_str());
        Win32MachineTest::TearDown();
    }
    void dword(const wchar_t* nome, DWORD valor) {
        RegSetValueExW(chave_aberta_.get(), nome, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&valor), sizeof valor);
    }
    void texto(const wchar_t* nome, const std::wstring& valor) {
        // The byte count includes the terminating null, so L"1" is stored as 4 bytes.
        RegSetValueExW(chave_aberta_.get(), nome, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                       static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    }

    // Members are initialised in the order of their declaration, so base_ has to stay above
    // chave_, which is built from it.
    const std::string base_ = "SOFTWARE\\TrevaloTestes" + std::to_string(GetCurrentProcessId());
    const std::string chave_ = base_ + "\\NET Framework Setup\\NDP\\v3.5";
    platform::win32::UniqueRegKey chave_aberta_;
};

TEST_F(RegistryTest, ReadsNumbersAndTextsByTheirType) {
    dword(L"Install", 1);
    dword(L"Zero", 0);
    texto(L"Texto", L"1");
    // With its terminator this value takes 602 bytes, and its UTF-8 form has 600 because each ç
    // becomes two bytes; a read cut short fails the comparison.
    const std::wstring longo(300, L'ç');
    texto(L"Longo", longo);
    // These are the same four bytes as the DWORD 1, so only the stored type can tell the two
    // values apart.
    const BYTE binario[] = {1, 0, 0, 0};
    RegSetValueExW(chave_aberta_.get(), L"Binario", 0, REG_BINARY, binario, sizeof binario);

    auto& registro = machine().registry();
    const RegistryValue um = registro.readLocalMachine(chave_, "Install");
    EXPECT_EQ(um.type, RegistryValue::Type::Dword);
    EXPECT_EQ(um.dword, 1u);
    const RegistryValue zero = registro.readLocalMachine(chave_, "Zero");
    EXPECT_EQ(zero.type, RegistryValue::Type::Dword);
    EXPECT_EQ(zero.dword, 0u);
    const RegistryValue textoUm = registro.readLocalMachine(chave_, "Texto");
    EXPECT_EQ(textoUm.type, RegistryValue::Type::String);
    EXPECT_EQ(textoUm.text, "1");
    EXPECT_EQ(registro.readLocalMachine(chave_, "Longo").text, platform::win32::toUtf8(longo));
    EXPECT_EQ(registro.readLocalMachine(chave_, "Binario").type, RegistryValue::Type::Other);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreFailuresOfTheirCall) {
    struct Caso {
        std::string chave, valor, chamada;
    };
    // SetUp creates the key without values, so the first case opens it and fails in the query,
    // while the second fails in the open. Both give ERROR_FILE_NOT_FOUND, and only the call's name
    // separates them.
    const std::vector<Caso> casos = {
        {chave_, "Install", "RegQueryValueExW"},
        {base_ + "\\NaoExiste", "Install", "RegOpenKeyExW"},
    };
    for (const auto& c : casos) {
        try {
            machine().registry().readLocalMachine(c.chave, c.valor);
            FAIL() << "esperava WindowsCallError para " << c.chave;
        } catch (const WindowsCallError& e) {
            EXPECT_EQ(e.call(), c.chamada);
            EXPECT_EQ(e.code(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
        }
    }
}

}  // namespace
}  // namespace trevalo::test
