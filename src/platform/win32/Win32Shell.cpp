// Windows only.
#include "platform/win32/Win32Shell.h"

#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

// ShellExecuteW may hand the request to shell extensions that need COM on the calling thread.
class ComForThisCall {
public:
    ComForThisCall()
        : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComForThisCall() {
        if (initialised_) CoUninitialize();
    }
    ComForThisCall(const ComForThisCall&) = delete;
    ComForThisCall& operator=(const ComForThisCall&) = delete;

private:
    bool initialised_;
};

const wchar_t* orNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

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
                                       const std::string& directory, int showCommand) {
    ComForThisCall com;
    const std::wstring verbo = toUtf16(verb), arquivo = toUtf16(file), parametros = toUtf16(parameters),
                       pasta = toUtf16(directory);
    const HINSTANCE resultado =
        ShellExecuteW(nullptr, orNull(verbo), arquivo.c_str(), orNull(parametros), orNull(pasta), showCommand);
    return reinterpret_cast<std::intptr_t>(resultado);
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
