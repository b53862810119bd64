// Windows only. The native backend of the desktop, and the system's window functions that both
// backends share.
#include "platform/win32/Win32Desktop.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/TimeLimits.h"
#include "platform/KeyNotation.h"
#include "platform/win32/KeyPlanner.h"
#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

// A program that does not answer a message within this time counts as failing the operation.
constexpr UINT RESPOSTA_MS = 5000;
// Between two keystrokes and between the press and the release of a click, as the library does.
constexpr double PAUSA_TECLA = 0.005;
constexpr double PAUSA_CLIQUE = 0.01;
// How long an activation may take to show in GetForegroundWindow.
constexpr double ATIVACAO_LIMITE = 1.0;
constexpr double ATIVACAO_PASSO = 0.01;
// How long a window may take to read a stroke that holds a modifier before the next goes anyway.
constexpr double LEITURA_LIMITE = 5.0;
constexpr double LEITURA_PASSO = 0.005;

WindowHandle handleDe(HWND hwnd) {
    return reinterpret_cast<WindowHandle>(hwnd);
}

std::vector<HWND> janelasDeTopo() {
    std::vector<HWND> janelas;
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&janelas));
    return janelas;
}

std::vector<HWND> descendentes(HWND janela) {
    std::vector<HWND> filhos;
    EnumChildWindows(
        janela,
        [](HWND h, LPARAM p) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&filhos));
    return filhos;
}

std::wstring titulo(HWND janela) {
    const int n = GetWindowTextLengthW(janela);
    if (n <= 0) return {};
    std::wstring texto(static_cast<std::size_t>(n) + 1, L'\0');
    const int lidos = GetWindowTextW(janela, texto.data(), n + 1);
    texto.resize(static_cast<std::size_t>(lidos > 0 ? lidos : 0));
    return texto;
}

// WM_GETTEXT, which also reaches the content of another program's edit controls.
std::optional<std::wstring> textoDoControle(HWND controle) {
    DWORD_PTR tamanho = 0;
    if (!SendMessageTimeoutW(controle, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, RESPOSTA_MS, &tamanho))
        return std::nullopt;
    std::wstring texto(static_cast<std::size_t>(tamanho) + 1, L'\0');
    DWORD_PTR copiados = 0;
    if (!SendMessageTimeoutW(controle, WM_GETTEXT, texto.size(), reinterpret_cast<LPARAM>(texto.data()),
                             SMTO_ABORTIFHUNG, RESPOSTA_MS, &copiados))
        return std::nullopt;
    texto.resize(std::min<std::size_t>(static_cast<std::size_t>(copiados), texto.size() - 1));
    return texto;
}

std::wstring nomeDaClasse(HWND janela) {
    wchar_t nome[257]{};
    const int n = GetClassNameW(janela, nome, 257);
    return std::wstring(nome, static_cast<std::size_t>(n > 0 ? n : 0));
}

HWND janelaPorTitulo(const std::wstring& procurado) {
    HWND oculta = nullptr;
    for (HWND h : janelasDeTopo()) {
        if (titulo(h).rfind(procurado, 0) != 0) continue;
        if (IsWindowVisible(h)) return h;
        if (!oculta) oculta = h;
    }
    return oculta;
}

// The window that an operation acts on: the foreground one (waited for while there is none), or
// the first with that title.
HWND janelaDe(const std::string& descricao, Clock& clock) {
    if (namesForeground(descricao)) return hwndDe(waitForForeground(clock));
    const HWND h = janelaPorTitulo(toUtf16(descricao));
    if (!h) throw AutomationError("Janela '" + descricao + "' não encontrada.");
    return h;
}

std::wstring classNNProcurado(const std::string& descricao) {
    constexpr std::string_view prefixo = "[CLASSNN:";
    if (descricao.rfind(prefixo, 0) == 0 && descricao.size() > prefixo.size() + 1 && descricao.back() == ']')
        return toUtf16(descricao.substr(prefixo.size(), descricao.size() - prefixo.size() - 1));
    if (!descricao.empty() && descricao.front() != '[') return toUtf16(descricao);
    throw AutomationError("Descrição de controle não suportada: '" + descricao + "'");
}

HWND controleDe(HWND janela, const std::string& descricao) {
    const std::wstring procurado = classNNProcurado(descricao);
    std::map<std::wstring, int> vistos;
    for (HWND filho : descendentes(janela)) {
        const std::wstring classe = nomeDaClasse(filho);
        const int instancia = ++vistos[classe];
        if (classe + std::to_wstring(instancia) == procurado) return filho;
    }
    throw ControlNotFoundError("Controle '" + descricao + "' não encontrado na janela '" + toUtf8(titulo(janela)) +
                               "'.");
}

std::optional<std::string> textoSeExiste(HWND janela) {
    if (!IsWindow(janela)) return std::nullopt;
    std::wstring texto;
    for (HWND filho : descendentes(janela)) {
        if (!IsWindowVisible(filho)) continue;
        const auto t = textoDoControle(filho);
        if (!t || t->empty()) continue;
        texto += *t;
        texto += L'\n';
    }
    return toUtf8(texto);
}

std::string textoDaJanela(HWND janela) {
    auto texto = textoSeExiste(janela);
    if (!texto) throw AutomationError("A janela não existe mais.");
    return std::move(*texto);
}

INPUT teclaVirtual(WORD vk, bool solta, bool estendida, HKL layout = nullptr) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    // The key's scan code on the receiving window's layout; where that layout gives none (Wine
    // answers no layout for another process's thread), the worker's own: a modifier sent
    // without its scan code does not count as held (Shift+End moved without selecting).
    UINT scan = layout ? MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout) : 0;
    if (scan == 0) scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    in.ki.wScan = static_cast<WORD>(scan);
    in.ki.dwFlags = (solta ? KEYEVENTF_KEYUP : 0) | (estendida ? KEYEVENTF_EXTENDEDKEY : 0);
    return in;
}

INPUT unidadeUnicode(wchar_t unidade, bool solta) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = unidade;
    in.ki.dwFlags = KEYEVENTF_UNICODE | (solta ? KEYEVENTF_KEYUP : 0);
    return in;
}

// The layout of the window that receives the keys: its thread's, not the worker's (a technician's
// English layout beside the office's ABNT2 would otherwise pick the wrong keys).
HKL layoutDaJanelaDaFrente() {
    const HWND frente = GetForegroundWindow();
    const DWORD thread = frente ? GetWindowThreadProcessId(frente, nullptr) : 0;
    const HKL layout = thread ? GetKeyboardLayout(thread) : nullptr;
    return layout ? layout : GetKeyboardLayout(0);
}

// The foreground window's thread input, shared with this worker while this lives: to take the
// foreground (below), and while it sends keys. Sharing a thread's input resets its key state
// (Windows documents it, Wine clears it): shared anew while the window still has to read a stroke
// sent before, a Shift it has read but not yet applied is gone, and Shift+End moves the caret
// without selecting (seen under Wine on a loaded machine). So the worker shares it once per call,
// before its first key, and does not let a stroke that holds a modifier go until the window has
// read it.
class EntradaDaFrente {
public:
    EntradaDaFrente() : eu_(GetCurrentThreadId()) {
        const HWND frente = GetForegroundWindow();
        daFrente_ = frente ? GetWindowThreadProcessId(frente, nullptr) : 0;
        unidas_ = daFrente_ != 0 && daFrente_ != eu_ && AttachThreadInput(eu_, daFrente_, TRUE);
    }
    ~EntradaDaFrente() {
        if (unidas_) AttachThreadInput(eu_, daFrente_, FALSE);
    }
    EntradaDaFrente(const EntradaDaFrente&) = delete;
    EntradaDaFrente& operator=(const EntradaDaFrente&) = delete;

    // Sends one stroke's events; one that holds a modifier returns once the window has read them
    // (or after LEITURA_LIMITE, for a window that reads nothing).
    void enviarTecla(std::vector<INPUT>& eventos, Clock& clock) const;

private:
    void enviarEEsperarSolturas(std::vector<INPUT>& solturas, Clock& clock) const;
    void esperar(Clock& clock, const std::function<bool()>& lido) const;

    DWORD eu_, daFrente_ = 0;
    bool unidas_ = false;
};

// VkKeyScanExW's answer for a character on `layout`, and whether its key is a dead key there.
LayoutTable tabelaDe(HKL layout) {
    return [layout](char32_t c) -> std::optional<LayoutKey> {
        if (c > 0xFFFF) return std::nullopt;
        const SHORT mapa = VkKeyScanExW(static_cast<WCHAR>(c), layout);
        if (mapa == -1) return std::nullopt;
        LayoutKey lugar;
        lugar.vk = static_cast<std::uint8_t>(mapa & 0xFF);
        const int estado = (mapa >> 8) & 0xFF;
        lugar.shift = estado & 1;
        lugar.control = estado & 2;
        lugar.alt = estado & 4;
        // MAPVK_VK_TO_CHAR marks a dead key in its top bit (for the key's unshifted state).
        lugar.dead = (MapVirtualKeyExW(lugar.vk, MAPVK_VK_TO_CHAR, layout) & 0x80000000u) != 0;
        return lugar;
    };
}

std::vector<INPUT> eventosDe(const KeyStroke& tecla, HKL layout, bool capsLock) {
    std::vector<INPUT> eventos;
    for (const auto& e : planKeyEvents(tecla, tabelaDe(layout), capsLock))
        eventos.push_back(e.kind == KeyEvent::Kind::Unicode
                              ? unidadeUnicode(static_cast<wchar_t>(e.code), e.up)
                              : teclaVirtual(e.code, e.up, e.extended, layout));
    return eventos;
}

void enviar(std::vector<INPUT>& eventos) {
    if (eventos.empty()) return;
    const UINT enviados = SendInput(static_cast<UINT>(eventos.size()), eventos.data(), sizeof(INPUT));
    if (enviados != eventos.size())
        throw AutomationError(std::string("Não foi possível enviar as teclas: ") + callFailure("SendInput").what());
}

bool ehModificador(WORD vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN;
}

// The key whose state tells an event read: a Unicode unit arrives as VK_PACKET.
WORD teclaDe(const INPUT& e) {
    return (e.ki.dwFlags & KEYEVENTF_UNICODE) ? static_cast<WORD>(VK_PACKET) : e.ki.wVk;
}

bool ehSoltura(const INPUT& e) {
    return (e.ki.dwFlags & KEYEVENTF_KEYUP) != 0;
}

void EntradaDaFrente::enviarTecla(std::vector<INPUT>& eventos, Clock& clock) const {
    const bool seguraModificador =
        std::any_of(eventos.begin(), eventos.end(), [](const INPUT& e) { return ehModificador(teclaDe(e)); });
    if (!unidas_ || !seguraModificador) {
        enviar(eventos);
        return;
    }
    // The presses first, then the releases once the window has read the last press: that key
    // shows down until its release is read, or, where the window itself cleared the key state (a
    // window with a system menu does so on Alt and a letter), its toggle bit turned.
    const auto ultimo = std::find_if(eventos.rbegin(), eventos.rend(), [](const INPUT& e) { return !ehSoltura(e); });
    if (ultimo == eventos.rend()) {
        enviarEEsperarSolturas(eventos, clock);
        return;
    }
    const WORD principal = teclaDe(*ultimo);
    std::vector<INPUT> apertos(eventos.begin(), ultimo.base());
    std::vector<INPUT> solturas(ultimo.base(), eventos.end());
    const SHORT antes = GetKeyState(principal);
    enviar(apertos);
    esperar(clock, [&] {
        const SHORT agora = GetKeyState(principal);
        return agora < 0 || ((agora ^ antes) & 1) != 0;
    });
    enviarEEsperarSolturas(solturas, clock);
}

// The releases, once the window has read them all.
void EntradaDaFrente::enviarEEsperarSolturas(std::vector<INPUT>& solturas, Clock& clock) const {
    if (solturas.empty()) return;
    enviar(solturas);
    esperar(clock, [&] {
        return std::all_of(solturas.begin(), solturas.end(),
                           [](const INPUT& e) { return GetKeyState(teclaDe(e)) >= 0; });
    });
}

// Also ends when another thread's window has come to the front (a key closed the window): the
// keys that follow go there, and this shared state no longer says what it reads.
void EntradaDaFrente::esperar(Clock& clock, const std::function<bool()>& lido) const {
    for (double esperado = 0; esperado < LEITURA_LIMITE; esperado += LEITURA_PASSO) {
        if (lido()) return;
        const HWND frente = GetForegroundWindow();
        if (!frente || GetWindowThreadProcessId(frente, nullptr) != daFrente_) return;
        clock.pause(LEITURA_PASSO);
    }
}

}  // namespace

// --- the system's window functions ---

bool namesForeground(const std::string& window) {
    return window.empty() || window == "[active]" || window == "[ACTIVE]";
}

WindowHandle waitForForeground(Clock& clock) {
    for (double esperado = 0;; esperado += ATIVACAO_PASSO) {
        if (const HWND frente = GetForegroundWindow()) return handleDe(frente);
        if (esperado >= limites::PRIMEIRO_PLANO_VAGO)
            throw AutomationError(semPrimeiroPlano(limites::PRIMEIRO_PLANO_VAGO));
        clock.pause(ATIVACAO_PASSO);
    }
}

void WindowFunctions::enumWindows(const std::function<bool(WindowHandle)>& callback) {
    // The handles are taken first and the callback runs outside EnumWindows, so that nothing
    // (an exception above all) crosses the system's callback.
    for (HWND h : janelasDeTopo())
        if (!callback(handleDe(h))) return;
}

bool WindowFunctions::isWindowVisible(WindowHandle handle) {
    return IsWindowVisible(hwndDe(handle)) != FALSE;
}

std::string WindowFunctions::getWindowText(WindowHandle handle) {
    if (!IsWindow(hwndDe(handle))) throw AutomationError("A janela não existe mais.");
    return toUtf8(titulo(hwndDe(handle)));
}

// --- native ---

NativeDesktop::NativeDesktop(Clock& clock) : clock_(clock) {}

// While the foreground passes from one window to another there may be none for a moment, or the
// one just read may close: its title and text are then empty, and a wait reads again instead of
// failing its step. The foreground is read once, so that it cannot change between a check and
// its use.
std::string NativeDesktop::winGetTitle(const std::string& window) {
    if (namesForeground(window)) {
        const HWND frente = GetForegroundWindow();
        return frente ? toUtf8(titulo(frente)) : std::string{};
    }
    return toUtf8(titulo(janelaDe(window, clock_)));
}

std::string NativeDesktop::winGetText(const std::string& window) {
    if (namesForeground(window)) {
        const HWND frente = GetForegroundWindow();
        return frente ? textoSeExiste(frente).value_or(std::string{}) : std::string{};
    }
    return textoDaJanela(janelaDe(window, clock_));
}

std::string NativeDesktop::winGetTextByHandle(WindowHandle handle) {
    return textoDaJanela(hwndDe(handle));
}

namespace {

// The calling thread in the DPI context of `janela` while it lives. Trevalo is per-monitor aware
// (Qt makes it so) and a WinForms or older program is not: at 150 % or 200 % scaling, a size
// read in our context is in physical pixels, while the target reads the coordinates of a posted
// click in its own, logical ones, and the click would land off its control. Windows before 10
// (1607) lack these calls and scale nothing for a message.
class NoContextoDpiDe {
public:
    explicit NoContextoDpiDe(HWND janela) {
        using GetWindowContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
        using SetThreadContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        if (!user32) return;
        const auto daJanela = procedure<GetWindowContextFn>(user32, "GetWindowDpiAwarenessContext");
        definir_ = procedure<SetThreadContextFn>(user32, "SetThreadDpiAwarenessContext");
        if (!daJanela || !definir_) return;
        if (const DPI_AWARENESS_CONTEXT contexto = daJanela(janela)) anterior_ = definir_(contexto);
    }
    ~NoContextoDpiDe() {
        if (anterior_) definir_(anterior_);
    }
    NoContextoDpiDe(const NoContextoDpiDe&) = delete;
    NoContextoDpiDe& operator=(const NoContextoDpiDe&) = delete;

private:
    DPI_AWARENESS_CONTEXT(WINAPI* definir_)(DPI_AWARENESS_CONTEXT) = nullptr;
    DPI_AWARENESS_CONTEXT anterior_ = nullptr;
};

}  // namespace

void NativeDesktop::controlClick(const std::string& window, const std::string& control) {
    const HWND controle = controleDe(janelaDe(window, clock_), control);
    RECT area{};
    const bool medido = [&] {
        const NoContextoDpiDe contexto(controle);
        return GetClientRect(controle, &area) != FALSE;
    }();
    if (!medido)
        throw AutomationError(std::string("Não foi possível clicar em '") + control +
                              "': " + callFailure("GetClientRect").what());
    const LPARAM centro = MAKELPARAM((area.right - area.left) / 2, (area.bottom - area.top) / 2);
    if (!PostMessageW(controle, WM_LBUTTONDOWN, MK_LBUTTON, centro))
        throw AutomationError(std::string("Não foi possível clicar em '") + control +
                              "': " + callFailure("PostMessageW").what());
    clock_.pause(PAUSA_CLIQUE);
    if (!PostMessageW(controle, WM_LBUTTONUP, 0, centro))
        throw AutomationError(std::string("Não foi possível clicar em '") + control +
                              "': " + callFailure("PostMessageW").what());
    clock_.pause(PAUSA_CLIQUE);
}

std::string NativeDesktop::controlCommand(const std::string& window, const std::string& control,
                                          const std::string& command) {
    const HWND controle = controleDe(janelaDe(window, clock_), control);
    if (command == "IsEnabled") return IsWindowEnabled(controle) ? "1" : "0";
    if (command == "IsVisible") return IsWindowVisible(controle) ? "1" : "0";
    if (command == "IsChecked") {
        DWORD_PTR estado = 0;
        if (!SendMessageTimeoutW(controle, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, RESPOSTA_MS, &estado))
            throw AutomationError("O controle '" + control + "' não respondeu.");
        return estado == BST_CHECKED ? "1" : "0";
    }
    throw AutomationError("Comando de controle desconhecido: '" + command + "'");
}

std::string NativeDesktop::controlGetText(const std::string& window, const std::string& control) {
    const HWND controle = controleDe(janelaDe(window, clock_), control);
    const auto texto = textoDoControle(controle);
    if (!texto) throw AutomationError("O controle '" + control + "' não respondeu.");
    return toUtf8(*texto);
}

void NativeDesktop::sendKeys(const std::string& keys, Keys mode) {
    const auto teclas = parseKeys(keys, mode);
    // Keys sent while no window is in front would be lost.
    if (!teclas.empty()) waitForForeground(clock_);
    // Read once: the keys go to one window, and none of them touches Caps Lock (unless the notation
    // names {CAPSLOCK}, after which the case is that of the keys pressed).
    const HKL layout = layoutDaJanelaDaFrente();
    // Caps Lock's toggle before the window's input is shared: sharing resets the key state
    // (Microsoft documents it for AttachThreadInput), and read after it the toggle came out off
    // with Caps Lock on, every letter then typed in the other case (seen under Wine).
    const bool capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    const EntradaDaFrente entrada;
    bool depoisDeCr = false;
    for (const auto& tecla : teclas) {
        // A line end types Enter once, whether it is CR, LF or CR LF.
        KeyStroke t = tecla;
        if (t.kind == KeyStroke::Kind::Character && (t.character == U'\r' || t.character == U'\n')) {
            const bool pular = t.character == U'\n' && depoisDeCr;
            depoisDeCr = t.character == U'\r';
            if (pular) continue;
            t.kind = KeyStroke::Kind::Named;
            t.name = "ENTER";
        } else {
            depoisDeCr = false;
        }
        auto eventos = eventosDe(t, layout, capsLock);
        entrada.enviarTecla(eventos, clock_);
        clock_.pause(PAUSA_TECLA);
    }
}

void NativeDesktop::activate(WindowHandle handle, const std::string& description) {
    const HWND alvo = hwndDe(handle);
    if (!IsWindow(alvo)) throw AutomationError("Janela '" + description + "' não encontrada.");
    if (IsIconic(alvo)) ShowWindow(alvo, SW_RESTORE);

    auto chegou = [&] {
        for (double esperado = 0; esperado < ATIVACAO_LIMITE; esperado += ATIVACAO_PASSO) {
            if (GetForegroundWindow() == alvo) return true;
            clock_.pause(ATIVACAO_PASSO);
        }
        return GetForegroundWindow() == alvo;
    };
    // A window shown without activation may stand above the foreground window: activation also
    // brings the window to the top, as a title search that follows expects.
    if (GetForegroundWindow() == alvo) {
        BringWindowToTop(alvo);
        return;
    }

    // The foreground lock lets a thread take the foreground only from the thread that has it, or
    // when it has the latest input: first share the foreground thread's input state...
    {
        const EntradaDaFrente entrada;
        SetForegroundWindow(alvo);
        BringWindowToTop(alvo);
    }
    if (chegou()) return;

    // ...then, as a last resort, give this process the latest input with a lone Alt.
    std::vector<INPUT> alt = {teclaVirtual(VK_MENU, false, false), teclaVirtual(VK_MENU, true, false)};
    SendInput(static_cast<UINT>(alt.size()), alt.data(), sizeof(INPUT));
    SetForegroundWindow(alvo);
    if (chegou()) return;
    throw AutomationError("Não foi possível ativar a janela '" + description + "'.");
}

void NativeDesktop::winActivate(const std::string& title) {
    const HWND h = janelaPorTitulo(toUtf16(title));
    if (!h) throw AutomationError("Janela '" + title + "' não encontrada.");
    activate(handleDe(h), title);
}

void NativeDesktop::winActivateByHandle(WindowHandle handle) {
    activate(handle, descricaoDoHandle(handle));
}

}  // namespace trevalo::platform::win32
