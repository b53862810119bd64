// Windows only.
#include "platform/win32/Win32Machine.h"

#include "platform/win32/Win32Desktop.h"
#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

Win32Machine::Win32Machine() = default;

Desktop& Win32Machine::desktop() {
    // Callers on several threads wait for one choice, and desktop_ and notaDoDesktop_ are written
    // nowhere else. If chooseDesktop throws, the flag stays unset and the next call tries again.
    std::call_once(escolhaDoDesktop_, [this] {
        auto escolha = chooseDesktop(executablePath().parent_path(), clock_);
        desktop_ = std::move(escolha.desktop);
        notaDoDesktop_ = std::move(escolha.note);
    });
    return *desktop_;
}

std::string Win32Machine::setupNote() {
    // Called for its effect: the note is empty until the choice has been made.
    desktop();
    return notaDoDesktop_;
}

namespace {

std::string nomeDoComputador() {
    wchar_t nome[256];
    DWORD n = 256;
    if (GetComputerNameExW(ComputerNamePhysicalDnsHostname, nome, &n)) return toUtf8(std::wstring_view(nome, n));
    // The failed call may have stored the size it wanted in n, so the capacity is set again.
    n = 256;
    if (GetComputerNameW(nome, &n)) return toUtf8(std::wstring_view(nome, n));
    return {};
}

// A missing value, a failed read and a value that is not a string all give empty text, which
// versaoDoWindows leaves out of its answer.
std::string textoDoRegistro(Registry& registro, const char* valor) {
    try {
        const auto v = registro.readLocalMachine("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", valor);
        if (v.type == RegistryValue::Type::String) return v.text;
    } catch (...) {
    }
    return {};
}

// The product name and release from the registry, the numbers from RtlGetVersion, which (unlike
// GetVersionEx) does not answer an older version to a program without a compatibility manifest.
std::string versaoDoWindows(Registry& registro) {
    // With "Windows 10 Pro", "23H2" and build 22631 the answer is "Windows 11 Pro 23H2
    // (10.0.22631)"; with nothing from the registry it is "Windows 10.0.22631".
    std::string texto = textoDoRegistro(registro, "ProductName");
    RTL_OSVERSIONINFOW v{};
    // The call identifies the structure by this size, so it must be set first.
    v.dwOSVersionInfoSize = sizeof v;
    using RtlGetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    const bool temNumeros = [&] {
        // ntdll is loaded in every Windows process, so its handle is looked up without adding a
        // reference and needs no release.
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto f = ntdll ? procedure<RtlGetVersion>(ntdll, "RtlGetVersion") : nullptr;
        return f && f(&v) == 0;
    }();
    // Windows 11 still names itself "Windows 10" in ProductName; its builds start at 22000.
    if (temNumeros && v.dwBuildNumber >= 22000 && texto.rfind("Windows 10", 0) == 0) texto.replace(8, 2, "11");
    if (const auto lancamento = textoDoRegistro(registro, "DisplayVersion"); !lancamento.empty())
        texto += (texto.empty() ? "" : " ") + lancamento;
    if (temNumeros) {
        const std::string numeros = std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
                                    std::to_string(v.dwBuildNumber);
        texto = texto.empty() ? "Windows " + numeros : texto + " (" + numeros + ")";
    }
    return texto;
}

std::string idiomaDoUsuario() {
    wchar_t nome[LOCALE_NAME_MAX_LENGTH];
    // The display language of the user's interface, as a name such as "pt-BR", and not the
    // regional format.
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), nome, LOCALE_NAME_MAX_LENGTH, 0) > 0)
        return toUtf8(nome);
    return {};
}

std::string nomeDoUsuario() {
    wchar_t nome[257];
    DWORD n = 257;
    // GetUserNameW counts the terminator in n, unlike the computer name calls above, hence n - 1
    // and the guard against zero.
    if (GetUserNameW(nome, &n) && n > 0) return toUtf8(std::wstring_view(nome, n - 1));
    return {};
}

std::string pastaLocalDoUsuario() {
    wchar_t pasta[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, pasta)))
        return toUtf8(pasta);
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", pasta, MAX_PATH);
    // When the buffer is too small the call returns the size needed, so n at or above MAX_PATH
    // means pasta holds no usable text.
    if (n > 0 && n < MAX_PATH) return toUtf8(std::wstring_view(pasta, n));
    return {};
}

}  // namespace

MachineFacts Win32Machine::facts() {
    MachineFacts f;
    // The helpers answer a failed system call with empty text. An exception ends the sequence: the
    // facts already filled are kept, and those after it stay empty.
    try {
        f.computerName = nomeDoComputador();
        f.windowsVersion = versaoDoWindows(registry_);
        f.language = idiomaDoUsuario();
        f.userName = nomeDoUsuario();
        f.localAppData = pastaLocalDoUsuario();
    } catch (...) {
        // What could not be told stays empty.
    }
    return f;
}

std::string Win32Machine::fromOemCodePage(std::string_view bytes) { return fromCodePage(bytes, CP_OEMCP); }
unsigned Win32Machine::oemCodePage() { return GetOEMCP(); }

Win32Machine::~Win32Machine() = default;

}  // namespace trevalo::platform::win32
