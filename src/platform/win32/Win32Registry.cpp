// Windows only.
#include "platform/win32/Win32Registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

// Reads one registry value and sorts it into a number, a text or an unclassified type. The bytes
// are first fetched whole, whatever their type, and only then interpreted by type and size. A key
// or value that cannot be read throws, so a missing value never comes back as an empty one.
RegistryValue Win32Registry::readLocalMachine(const std::string& key, const std::string& valueName) {
    UniqueRegKey chave;
    // The 64-bit view whatever the process's own width, where the system keeps its setup keys.
    LSTATUS status =
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, toUtf16(key).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, chave.put());
    if (status != ERROR_SUCCESS) throw callFailure("RegOpenKeyExW", static_cast<unsigned long>(status));

    const std::wstring nome = toUtf16(valueName);
    // A value can change between the size query and the read; ask again while it grows.
    std::vector<BYTE> dados(64);
    DWORD tipo = 0;
    for (;;) {
        // Set again on each pass, because the call overwrites it with the value's size. A 100-byte
        // value does not fit the first 64 bytes, and the buffer grows to max(100, 128) = 128.
        DWORD tamanho = static_cast<DWORD>(dados.size());
        status = RegQueryValueExW(chave.get(), nome.c_str(), nullptr, &tipo, dados.data(), &tamanho);
        if (status == ERROR_MORE_DATA) {
            dados.resize(std::max<std::size_t>(tamanho, dados.size() * 2));
            continue;
        }
        if (status != ERROR_SUCCESS) throw callFailure("RegQueryValueExW", static_cast<unsigned long>(status));
        dados.resize(tamanho);
        break;
    }

    RegistryValue valor;
    if (tipo == REG_DWORD && dados.size() == sizeof(DWORD)) {
        valor.type = RegistryValue::Type::Dword;
        DWORD numero = 0;
        std::memcpy(&numero, dados.data(), sizeof numero);
        valor.dword = numero;
    } else if (tipo == REG_SZ || tipo == REG_EXPAND_SZ) {
        valor.type = RegistryValue::Type::String;
        // Whole characters only: 7 stored bytes give 3, the odd byte dropped.
        std::wstring texto(dados.size() / sizeof(wchar_t), L'\0');
        std::memcpy(texto.data(), dados.data(), texto.size() * sizeof(wchar_t));
        while (!texto.empty() && texto.back() == L'\0') texto.pop_back();
        valor.text = toUtf8(texto);
    } else {
        // A REG_DWORD that is not four bytes long also ends here, without its data.
        valor.type = RegistryValue::Type::Other;
    }
    return valor;
}

}  // namespace trevalo::platform::win32
