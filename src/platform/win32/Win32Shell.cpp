// Windows only.
#include "platform/win32/Win32Shell.h"

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

const wchar_t* orNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

// The Windows code behind an SE_ERR_* answer, for a refusal that left no last error.
unsigned long codigoDoWindows(std::intptr_t seErr) {
    switch (seErr) {
        case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
        case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
        default: return seErr > 0 && seErr <= 32 ? static_cast<unsigned long>(seErr) : ERROR_GEN_FAILURE;
    }
}

}  // namespace

void restrictDllSearchToSystemFolder() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The current folder out of the search of LoadLibrary's older form too.
    SetDllDirectoryW(L"");
}

std::optional<bool> askIsUserAnAdmin(const std::string& module, const std::string& function) {
    // Only the system folder: a shell32.dll planted beside the program must not be loaded.
    UniqueLibrary library(LoadLibraryExW(toUtf16(module).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!library) throw callFailure("LoadLibraryExW");
    using IsUserAnAdminFn = BOOL(WINAPI*)();
    const auto isUserAnAdmin = procedure<IsUserAnAdminFn>(library.get(), function.c_str());
    if (!isUserAnAdmin) return std::nullopt;
    return isUserAnAdmin() != FALSE;
}

std::optional<bool> Win32Shell::isUserAnAdmin() {
    return askIsUserAnAdmin("shell32.dll", "IsUserAnAdmin");
}

std::intptr_t Win32Shell::shellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                                       const std::string& directory, int showCommand, unsigned long* windowsError) {
    ComForThisCall com;
    const std::wstring verbo = toUtf16(verb), arquivo = toUtf16(file), parametros = toUtf16(parameters),
                       pasta = toUtf16(directory);
    // ShellExecuteW's request, without the zone check: a program opened from a share
    // ("\\\\servidor\\Atualiza\\Instala.exe") would otherwise wait behind the "Open File - Security
    // Warning" dialog, which no one is there to answer. NOASYNC: the call returns only once the
    // request was handed over, as ShellExecuteW does.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // FLAG_NO_UI: a file that cannot be opened is answered with its error, never with a message
    // box that would wait, with no one at the machine, for a click.
    info.fMask = SEE_MASK_NOZONECHECKS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = orNull(verbo);
    info.lpFile = arquivo.c_str();
    info.lpParameters = orNull(parametros);
    info.lpDirectory = orNull(pasta);
    info.nShow = showCommand;
    const BOOL iniciado = ShellExecuteExW(&info);
    const DWORD erro = iniciado ? ERROR_SUCCESS : GetLastError();
    if (iniciado) return reinterpret_cast<std::intptr_t>(info.hInstApp);
    // hInstApp holds ShellExecuteW's SE_ERR_* answer, which folds many causes into one (an
    // antivirus's block and a refused logon alike); the last error keeps the system's own code.
    const auto resultado = reinterpret_cast<std::intptr_t>(info.hInstApp);
    if (windowsError) *windowsError = erro != ERROR_SUCCESS ? erro : codigoDoWindows(resultado);
    if (resultado > 0 && resultado <= 32) return resultado;
    if (erro == ERROR_SHARING_VIOLATION || erro == ERROR_LOCK_VIOLATION) return SE_ERR_SHARE;
    return erro == ERROR_CANCELLED ? SE_ERR_ACCESSDENIED : static_cast<std::intptr_t>(erro <= 32 ? erro : SE_ERR_NOASSOC);
}

std::string Win32Shell::universalPath(const std::string& path) {
    const std::wstring caminho = toUtf16(path);
    if (caminho.size() < 2 || caminho[1] != L':') return path;
    const std::wstring raiz = caminho.substr(0, 2) + L"\\";
    if (GetDriveTypeW(raiz.c_str()) != DRIVE_REMOTE) return path;
    // mpr.dll is no KnownDLL: taken from the system folder by full search path, at the one
    // moment it is needed.
    UniqueLibrary mpr(LoadLibraryExW(L"mpr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!mpr) return path;
    using WNetGetUniversalNameWFn = DWORD(WINAPI*)(LPCWSTR, DWORD, LPVOID, LPDWORD);
    const auto universal = procedure<WNetGetUniversalNameWFn>(mpr.get(), "WNetGetUniversalNameW");
    if (!universal) return path;
    DWORD tamanho = 1024;
    std::vector<unsigned char> buffer(tamanho);
    DWORD r = universal(caminho.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &tamanho);
    if (r == ERROR_MORE_DATA) {
        buffer.resize(tamanho);
        r = universal(caminho.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer.data(), &tamanho);
    }
    if (r != NO_ERROR) return path;
    const auto* info = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer.data());
    return info->lpUniversalName ? toUtf8(info->lpUniversalName) : path;
}

namespace {

// The screen saver's switch as the run found it, while the run has it off.
std::optional<BOOL> protetorDeTelaAntes;

}  // namespace

void Win32Shell::keepAwake(bool on) {
    SetThreadExecutionState(on ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED : ES_CONTINUOUS);
    // SetThreadExecutionState keeps the display on but does not stop the screen saver, whose lock
    // on return takes the keystrokes' target away. Off for the run's length and back as it was
    // after; without SPIF_UPDATEINIFILE, so the user's own setting is never written. (A screen
    // saver imposed by a group policy stays: the policy wins over this call.)
    if (on && !protetorDeTelaAntes) {
        BOOL ativo = FALSE;
        if (SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &ativo, 0) && ativo &&
            SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0))
            protetorDeTelaAntes = ativo;
    } else if (!on && protetorDeTelaAntes) {
        SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, *protetorDeTelaAntes, nullptr, 0);
        protetorDeTelaAntes.reset();
    }
}

namespace {

class TravaDoMutex final : public MachineLock {
public:
    explicit TravaDoMutex(UniqueHandle h) : h_(std::move(h)) {}

private:
    UniqueHandle h_;
};

// The name of a desktop; empty when it cannot be read.
std::wstring nomeDaMesa(HDESK mesa) {
    wchar_t nome[256] = {};
    DWORD precisa = 0;
    if (!mesa || !GetUserObjectInformationW(mesa, UOI_NAME, nome, sizeof nome - sizeof(wchar_t), &precisa)) return {};
    return nome;
}

}  // namespace

std::unique_ptr<MachineLock> Win32Shell::lockMachine() {
    // "Global\": one name for every session, the technician's at the console and an engine's
    // scheduled task alike. The mutex lives while a handle to it does: a run that crashes lets go.
    UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Global\\Trevalo-uma-execucao-por-maquina"));
    const DWORD erro = GetLastError();
    if (!mutex) {
        // Another user's run made it, with a DACL that keeps this one out: it is running.
        if (erro == ERROR_ACCESS_DENIED) return nullptr;
        throw callFailure("CreateMutexW", erro);
    }
    if (erro == ERROR_ALREADY_EXISTS) return nullptr;
    return std::make_unique<TravaDoMutex>(std::move(mutex));
}

bool Win32Shell::inputDesktopIsUsers() {
    // A locked session, the UAC prompt and a disconnected session give the input to another
    // desktop ("Winlogon", "Disconnect"), which a user's process cannot even open; the user's is
    // the one this process's thread works on (not always named "Default": a Wine virtual desktop
    // has a name of its own).
    HDESK entrada = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (!entrada) return false;
    const std::wstring nomeDaEntrada = nomeDaMesa(entrada);
    CloseDesktop(entrada);
    const std::wstring nosso = nomeDaMesa(GetThreadDesktop(GetCurrentThreadId()));
    return !nomeDaEntrada.empty() && _wcsicmp(nomeDaEntrada.c_str(), nosso.c_str()) == 0;
}

void Win32Shell::suppressErrorDialogs() {
    // Inherited by the children (the installer, DISM): none of them may stop on a dialog either.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

void Win32Shell::showError(const std::string& title, const std::string& text) {
    MessageBoxW(nullptr, toUtf16(text).c_str(), toUtf16(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

void Win32Shell::setConsoleTitle(const std::string& title) {
    // The same effect as the command interpreter's `title`, without starting one: a program
    // without a console (the window build) has no title to set, and the call then fails
    // harmlessly instead of flashing a console window.
    SetConsoleTitleW(toUtf16(title).c_str());
}

std::vector<std::string> processArguments() {
    std::vector<std::string> argumentos;
    int n = 0;
    if (wchar_t** lidos = CommandLineToArgvW(GetCommandLineW(), &n)) {
        for (int i = 0; i < n; ++i) argumentos.push_back(toUtf8(lidos[i]));
        LocalFree(lidos);
    }
    const std::string programa = toUtf8(modulePath().native());
    if (argumentos.empty())
        argumentos.push_back(programa);
    else if (!programa.empty())
        argumentos[0] = programa;
    return argumentos;
}

}  // namespace trevalo::platform::win32
