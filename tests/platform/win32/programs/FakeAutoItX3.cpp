// A stand-in for AutoItX3_x64.dll that records the calls it receives, for the adapter's tests.
// Besides the AU3_* functions the adapter uses, it exports three for the test itself:
//   FakeAu3_TakeCalls   the calls recorded since the last take, one a line, then forgets them
//   FakeAu3_FailNext    the next AU3_* call fails with this error (AU3_error answers it)
//   FakeAu3_SetAnswer   the text that the functions with a text result give
#include <windows.h>

#include <cwchar>
#include <mutex>
#include <string>

// Each exported AU3_* function except AU3_error formats its arguments as one line of text and
// passes it to chamada, which appends it to the record and settles whether the call succeeds.
// Functions with a text result then fill the caller's buffer through responder. C linkage keeps
// C++ name mangling off the exports.
#define FAKE_EXPORT extern "C" __declspec(dllexport)

namespace {

// Guards the four variables below. It is not recursive, so chamada must have returned before
// responder takes it.
std::mutex guarda;
std::wstring chamadas;
std::wstring resposta = L"resposta";
// Error waiting for the next recorded call, used once; ultimoErro keeps the outcome of the latest
// one.
int falharCom = 0;
int ultimoErro = 0;

// A null pointer is written as null without quotes, so the record tells it apart from an empty
// string, written as "".
std::wstring citado(LPCWSTR s) {
    return s ? L"\"" + std::wstring(s) + L"\"" : L"null";
}
std::wstring numero(long long n) {
    return std::to_wstring(n);
}
std::wstring handle(HWND h) {
    wchar_t t[32];
    swprintf(t, 32, L"0x%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)));
    return t;
}

// Records the call and settles its error; true when it is to succeed.
bool chamada(const std::wstring& texto) {
    // After FakeAu3_FailNext(5), the next call sets ultimoErro to 5 and returns false; the one
    // after it sets 0 and returns true. AU3_Init uses up a pending error too.
    std::lock_guard lock(guarda);
    chamadas += texto + L"\n";
    ultimoErro = falharCom;
    falharCom = 0;
    return ultimoErro == 0;
}

// A failed call gives an empty text, so the buffer never keeps its old content.
void responder(LPWSTR destino, int tamanho, bool ok) {
    if (!destino || tamanho <= 0) return;
    std::lock_guard lock(guarda);
    const std::wstring texto = ok ? resposta : L"";
    std::wcsncpy(destino, texto.c_str(), static_cast<std::size_t>(tamanho - 1));
    // wcsncpy adds no terminator when it cuts the text: with tamanho 5, "resposta" becomes "resp"
    // and this zero.
    destino[tamanho - 1] = L'\0';
}

}  // namespace

// Needs a real buffer and a positive size. The result is the full length of the record in wchar_t
// units, even when the copy was cut.
FAKE_EXPORT int FakeAu3_TakeCalls(LPWSTR destino, int tamanho) {
    std::lock_guard lock(guarda);
    std::wcsncpy(destino, chamadas.c_str(), static_cast<std::size_t>(tamanho - 1));
    destino[tamanho - 1] = L'\0';
    const int n = static_cast<int>(chamadas.size());
    chamadas.clear();
    return n;
}

FAKE_EXPORT void FakeAu3_FailNext(int erro) {
    std::lock_guard lock(guarda);
    falharCom = erro;
}

// The answer stays for all later calls until it is set again; texto must not be null.
FAKE_EXPORT void FakeAu3_SetAnswer(LPCWSTR texto) {
    std::lock_guard lock(guarda);
    resposta = texto;
}

FAKE_EXPORT void WINAPI AU3_Init() {
    chamada(L"AU3_Init()");
}

// Leaves no line in the record and does not reset the error, so asking twice gives the same
// answer.
FAKE_EXPORT int WINAPI AU3_error() {
    std::lock_guard lock(guarda);
    return ultimoErro;
}

FAKE_EXPORT void WINAPI AU3_WinGetTitle(LPCWSTR title, LPCWSTR text, LPWSTR result, int size) {
    // The argument runs first, so the call is recorded even when responder has no buffer to fill.
    responder(result, size,
              chamada(L"AU3_WinGetTitle(" + citado(title) + L", " + citado(text) + L", " + numero(size) + L")"));
}

FAKE_EXPORT void WINAPI AU3_WinGetText(LPCWSTR title, LPCWSTR text, LPWSTR result, int size) {
    responder(result, size,
              chamada(L"AU3_WinGetText(" + citado(title) + L", " + citado(text) + L", " + numero(size) + L")"));
}

FAKE_EXPORT void WINAPI AU3_WinGetTextByHandle(HWND window, LPWSTR result, int size) {
    responder(result, size, chamada(L"AU3_WinGetTextByHandle(" + handle(window) + L", " + numero(size) + L")"));
}

FAKE_EXPORT int WINAPI AU3_ControlClick(LPCWSTR title, LPCWSTR text, LPCWSTR control, LPCWSTR button, int clicks, int x,
                                        int y) {
    return chamada(L"AU3_ControlClick(" + citado(title) + L", " + citado(text) + L", " + citado(control) + L", " +
                   citado(button) + L", " + numero(clicks) + L", " + numero(x) + L", " + numero(y) + L")")
               ? 1
               : 0;
}

FAKE_EXPORT void WINAPI AU3_ControlCommand(LPCWSTR title, LPCWSTR text, LPCWSTR control, LPCWSTR command, LPCWSTR extra,
                                           LPWSTR result, int size) {
    responder(result, size,
              chamada(L"AU3_ControlCommand(" + citado(title) + L", " + citado(text) + L", " + citado(control) + L", " +
                      citado(command) + L", " + citado(extra) + L", " + numero(size) + L")"));
}

FAKE_EXPORT void WINAPI AU3_ControlGetText(LPCWSTR title, LPCWSTR text, LPCWSTR control, LPWSTR result, int size) {
    responder(result, size,
              chamada(L"AU3_ControlGetText(" + citado(title) + L", " + citado(text) + L", " + citado(control) + L", " +
                      numero(size) + L")"));
}

// Has no result of its own; a failure shows only through AU3_error.
FAKE_EXPORT void WINAPI AU3_Send(LPCWSTR keys, int mode) {
    chamada(L"AU3_Send(" + citado(keys) + L", " + numero(mode) + L")");
}

FAKE_EXPORT int WINAPI AU3_WinActivate(LPCWSTR title, LPCWSTR text) {
    return chamada(L"AU3_WinActivate(" + citado(title) + L", " + citado(text) + L")") ? 1 : 0;
}

FAKE_EXPORT int WINAPI AU3_WinActivateByHandle(HWND window) {
    return chamada(L"AU3_WinActivateByHandle(" + handle(window) + L")") ? 1 : 0;
}
