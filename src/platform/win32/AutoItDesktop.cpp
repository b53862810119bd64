// Windows only. The AutoItX adapter: the operations through the library's exported functions; and
// the choice between it and the native backend.
#include <cstdio>
#include <string>

#include "platform/win32/Win32Desktop.h"
#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

// The library's "use the default" for an integer argument (the control's centre for a click).
constexpr int AU3_INTDEFAULT = -2147483647;
// Large enough for any window's text that the scripts read.
constexpr int AU3_BUFFER = 64 * 1024;
}  // namespace

struct AutoItDesktop::Library {
    UniqueLibrary modulo;
    void(WINAPI* init)() = nullptr;  // older builds only
    int(WINAPI* error)() = nullptr;
    void(WINAPI* winGetTitle)(LPCWSTR title, LPCWSTR text, LPWSTR result, int size) = nullptr;
    void(WINAPI* winGetText)(LPCWSTR title, LPCWSTR text, LPWSTR result, int size) = nullptr;
    void(WINAPI* winGetTextByHandle)(HWND window, LPWSTR result, int size) = nullptr;
    int(WINAPI* controlClick)(LPCWSTR title, LPCWSTR text, LPCWSTR control, LPCWSTR button, int clicks, int x,
                              int y) = nullptr;
    void(WINAPI* controlCommand)(LPCWSTR title, LPCWSTR text, LPCWSTR control, LPCWSTR command, LPCWSTR extra,
                                 LPWSTR result, int size) = nullptr;
    void(WINAPI* controlGetText)(LPCWSTR title, LPCWSTR text, LPCWSTR control, LPWSTR result, int size) = nullptr;
    void(WINAPI* send)(LPCWSTR keys, int mode) = nullptr;
    int(WINAPI* winActivate)(LPCWSTR title, LPCWSTR text) = nullptr;
    int(WINAPI* winActivateByHandle)(HWND window) = nullptr;

    template <typename F>
    void carregar(F& destino, const char* nome, bool obrigatoria = true) {
        destino = procedure<F>(modulo.get(), nome);
        if (!destino && obrigatoria)
            throw AutomationError(std::string("A biblioteca de automação não tem a função ") + nome + ".");
    }

    // The operation's failure as the library reports it.
    void verificar(const char* operacao, const std::string& alvo) {
        if (const int codigo = error(); codigo != 0) falhar(operacao, alvo, codigo);
    }
    [[noreturn]] static void falhar(const char* operacao, const std::string& alvo, int codigo) {
        throw AutomationError(std::string(operacao) + " falhou (erro " + std::to_string(codigo) + ") para '" + alvo +
                              "'.");
    }
};

AutoItDesktop::AutoItDesktop(const std::filesystem::path& dll, Clock& clock)
    : au3_(std::make_unique<Library>()), clock_(clock) {
    // The full path, so that nothing but this file is loaded under the name; what it imports in
    // turn comes from the system folder only, never from beside it (a folder anyone may write).
    au3_->modulo.reset(LoadLibraryExW(dll.wstring().c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!au3_->modulo)
        throw AutomationError(std::string("Não foi possível carregar a biblioteca de automação: ") +
                              callFailure("LoadLibraryExW").what());
    au3_->carregar(au3_->init, "AU3_Init", false);
    au3_->carregar(au3_->error, "AU3_error");
    au3_->carregar(au3_->winGetTitle, "AU3_WinGetTitle");
    au3_->carregar(au3_->winGetText, "AU3_WinGetText");
    au3_->carregar(au3_->winGetTextByHandle, "AU3_WinGetTextByHandle");
    au3_->carregar(au3_->controlClick, "AU3_ControlClick");
    au3_->carregar(au3_->controlCommand, "AU3_ControlCommand");
    au3_->carregar(au3_->controlGetText, "AU3_ControlGetText");
    au3_->carregar(au3_->send, "AU3_Send");
    au3_->carregar(au3_->winActivate, "AU3_WinActivate");
    au3_->carregar(au3_->winActivateByHandle, "AU3_WinActivateByHandle");
    if (au3_->init) au3_->init();
}

AutoItDesktop::~AutoItDesktop() = default;

namespace {

// The library fails a read of "[active]" while no window is in front (a moment between two) or
// when the one it found closed meanwhile: that reads as the empty text, as in the native backend.
// Any other failure of the read is the library's and fails the operation.
template <typename Leitura>
std::string lerJanela(const std::string& window, const char* operacao, AutoItDesktop::Library& au3, Leitura ler) {
    const bool ativa = namesForeground(window);
    const HWND antes = ativa ? GetForegroundWindow() : nullptr;
    std::wstring resultado(AU3_BUFFER, L'\0');
    ler(toUtf16(window).c_str(), resultado.data());
    if (ativa && au3.error() != 0) {
        const HWND depois = GetForegroundWindow();
        if (!antes || !depois || antes != depois) return {};
    }
    au3.verificar(operacao, window);
    return toUtf8(resultado.c_str());
}

}  // namespace

std::string AutoItDesktop::winGetTitle(const std::string& window) {
    return lerJanela(window, "AU3_WinGetTitle", *au3_, [this](LPCWSTR janela, LPWSTR resultado) {
        au3_->winGetTitle(janela, L"", resultado, AU3_BUFFER);
    });
}

std::string AutoItDesktop::winGetText(const std::string& window) {
    return lerJanela(window, "AU3_WinGetText", *au3_, [this](LPCWSTR janela, LPWSTR resultado) {
        au3_->winGetText(janela, L"", resultado, AU3_BUFFER);
    });
}

std::string AutoItDesktop::winGetTextByHandle(WindowHandle handle) {
    std::wstring resultado(AU3_BUFFER, L'\0');
    au3_->winGetTextByHandle(hwndDe(handle), resultado.data(), AU3_BUFFER);
    au3_->verificar("AU3_WinGetTextByHandle", descricaoDoHandle(handle));
    return toUtf8(resultado.c_str());
}

void AutoItDesktop::controlClick(const std::string& window, const std::string& control) {
    if (namesForeground(window)) waitForForeground(clock_);
    const int ok = au3_->controlClick(toUtf16(window).c_str(), L"", toUtf16(control).c_str(), L"left", 1,
                                      AU3_INTDEFAULT, AU3_INTDEFAULT);
    au3_->verificar("AU3_ControlClick", control);
    // The library answers 0 when it finds no such window or control, as the native backend's
    // "not found": the click waits for it as for a page still being built.
    if (ok == 0) throw ControlNotFoundError("AU3_ControlClick falhou (erro 0) para '" + control + "'.");
}

std::string AutoItDesktop::controlCommand(const std::string& window, const std::string& control,
                                          const std::string& command) {
    if (namesForeground(window)) waitForForeground(clock_);
    std::wstring resultado(AU3_BUFFER, L'\0');
    au3_->controlCommand(toUtf16(window).c_str(), L"", toUtf16(control).c_str(), toUtf16(command).c_str(), L"",
                         resultado.data(), AU3_BUFFER);
    au3_->verificar("AU3_ControlCommand", control);
    return toUtf8(resultado.c_str());
}

std::string AutoItDesktop::controlGetText(const std::string& window, const std::string& control) {
    if (namesForeground(window)) waitForForeground(clock_);
    std::wstring resultado(AU3_BUFFER, L'\0');
    au3_->controlGetText(toUtf16(window).c_str(), L"", toUtf16(control).c_str(), resultado.data(), AU3_BUFFER);
    au3_->verificar("AU3_ControlGetText", control);
    return toUtf8(resultado.c_str());
}

void AutoItDesktop::sendKeys(const std::string& keys, Keys mode) {
    // Keys sent while no window is in front would be lost.
    if (!keys.empty()) waitForForeground(clock_);
    // Mode 1 is the library's raw mode: every character typed as itself.
    au3_->send(toUtf16(keys).c_str(), mode == Keys::Literal ? 1 : 0);
    // The keys may hold a password: the failure names none of them.
    au3_->verificar("AU3_Send", "teclas");
}

void AutoItDesktop::winActivate(const std::string& title) {
    const int ok = au3_->winActivate(toUtf16(title).c_str(), L"");
    if (ok == 0) Library::falhar("AU3_WinActivate", title, au3_->error());
}

void AutoItDesktop::winActivateByHandle(WindowHandle handle) {
    const int ok = au3_->winActivateByHandle(hwndDe(handle));
    if (ok == 0) Library::falhar("AU3_WinActivateByHandle", descricaoDoHandle(handle), au3_->error());
}

// --- choice ---

DesktopChoice chooseDesktop(const std::filesystem::path& folder, Clock& clock) {
    const auto dll = folder / AUTOITX_DLL;
    std::error_code ec;
    std::string nota;
    if (std::filesystem::is_regular_file(dll, ec)) {
        try {
            return {std::make_unique<AutoItDesktop>(dll, clock), {}};
        } catch (const std::exception& e) {
            nota = std::string("Biblioteca de automação inutilizável (") + e.what() + "); usando a automação nativa.";
        }
    }
    return {std::make_unique<NativeDesktop>(clock), nota};
}

}  // namespace trevalo::platform::win32
