// Simulated office, under Windows.
#include "office/host/WindowMirror.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <optional>

namespace trevalo::office {

using platform::sim::SimControl;
using platform::sim::SimWindow;
using platform::win32::toUtf16;

namespace {

// Shows the models' windows as real Win32 windows and sends real input back to the models. State
// flows one way in `sync`, which compares the open model windows with `reais_`, creates, reuses,
// updates or destroys real windows, and caches what it last set. Input flows the other way:
// `childProc` turns clicks into model clicks through `filhos_`, and `keyMessage` turns queued key
// messages into key strokes. Neither changes a control directly; the effect shows on the following
// `sync`. The window procedures are static and reach the single mirror through `espelho`.
constexpr const wchar_t* CLASSE_JANELA = L"TrevaloModelo";
constexpr const wchar_t* PROPRIEDADE_PROC = L"trevalo.proc";
// Controls sit in a grid of three columns, numbered row by row. Index 4 falls in column 1, row 1,
// so it is placed at x = 8 + 208 = 216 and y = 8 + 26 = 34.
constexpr int COLUNAS = 3, LARGURA = 200, ALTURA = 22, PASSO_X = 208, PASSO_Y = 26, MARGEM = 8;

WindowMirror* espelho = nullptr;  // one per program: the window procedures find it here
bool sincronizando = false;        // our own changes activate windows; those are not the user's

// Only `texto` is upper-cased, so `parte` must be given in capitals to match.
bool contem(std::wstring texto, const wchar_t* parte) {
    for (auto& c : texto) c = static_cast<wchar_t>(std::towupper(c));
    return texto.find(parte) != std::wstring::npos;
}

// The system class that a class name of the product stands on.
const wchar_t* baseDe(const std::wstring& classe) {
    // A class name is matched by the parts it contains: TNewCheckBox has CHECKBOX and stands on
    // BUTTON, while TNewStaticText matches nothing here and falls to STATIC.
    if (contem(classe, L"EDIT")) return L"EDIT";
    if (contem(classe, L"BUTTON") || contem(classe, L"CHECKBOX") || contem(classe, L"RADIO")) return L"BUTTON";
    return L"STATIC";
}

// The comparison goes through std::wstring so that it compares the text, not the pointers. Radio
// buttons and check boxes are push buttons here too, since their mark is kept by the model and
// `childProc` answers for it.
DWORD estiloDe(const wchar_t* base) {
    if (base == std::wstring(L"EDIT")) return WS_BORDER | ES_AUTOHSCROLL;
    if (base == std::wstring(L"BUTTON")) return BS_PUSHBUTTON;
    return SS_LEFT;
}

// The named keys that the models know, by virtual key.
const wchar_t* nomeDaTecla(WPARAM vk) {
    switch (vk) {
        case VK_TAB: return L"TAB";
        case VK_RETURN: return L"ENTER";
        case VK_ESCAPE: return L"ESC";
        case VK_BACK: return L"BACKSPACE";
        case VK_DELETE: return L"DELETE";
        case VK_INSERT: return L"INSERT";
        case VK_HOME: return L"HOME";
        case VK_END: return L"END";
        case VK_PRIOR: return L"PGUP";
        case VK_NEXT: return L"PGDN";
        case VK_UP: return L"UP";
        case VK_DOWN: return L"DOWN";
        case VK_LEFT: return L"LEFT";
        case VK_RIGHT: return L"RIGHT";
        default: break;
    }
    static const wchar_t* const funcoes[] = {L"F1", L"F2", L"F3", L"F4",  L"F5",  L"F6",
                                             L"F7", L"F8", L"F9", L"F10", L"F11", L"F12"};
    // The virtual keys F1 to F12 are consecutive, so VK_F5 - VK_F1 = 4 picks L"F5". A null result
    // tells `keyMessage` to treat the key as a shortcut or a character.
    if (vk >= VK_F1 && vk <= VK_F12) return funcoes[vk - VK_F1];
    return nullptr;
}

// The high bit of the state means the key is down and makes the SHORT negative. GetKeyState
// follows the messages already taken from the queue, so it gives the modifiers as they were when
// the key was struck.
bool pressionada(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

WindowMirror::WindowMirror(platform::sim::SimDesktop& desktop, std::wstring registro)
    : desktop_(desktop), registro_(std::move(registro)) {
    // Set before any window exists, because the window procedures look the mirror up here. A
    // second mirror alive at the same time would take the first one's messages.
    espelho = this;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Win32 takes a system colour number plus one in place of a brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = CLASSE_JANELA;
    RegisterClassExW(&wc);
}

WindowMirror::~WindowMirror() {
    // Destroying a top-level window destroys its children, and their last messages still run
    // through `childProc`, so `espelho` is cleared only after the loop.
    for (auto& [janela, real] : reais_) DestroyWindow(real.hwnd);
    espelho = nullptr;
}

void WindowMirror::anotar(const std::string& linha) {
    if (registro_.empty()) return;
    // The file is opened and closed for each line, so the lines written so far survive a program
    // that is ended abruptly. Binary mode keeps "\n" from becoming "\r\n". A file that can't be
    // opened loses the line and nothing else.
    if (FILE* f = _wfopen(registro_.c_str(), L"ab")) {
        const std::string s = linha + "\n";
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
    }
}

// Returns null for a window that is still being created, since `sync` enters it in `reais_` only
// after `criar` returns.
SimWindow* WindowMirror::janelaDe(HWND h) {
    for (auto& [janela, real] : reais_)
        if (real.hwnd == h) return janela;
    return nullptr;
}

WindowMirror::Real WindowMirror::criar(SimWindow& janela) {
    // Staggers new windows by 30 pixels in each direction: with two already open the next goes to
    // x = 100, y = 90, and with six open it starts again at 40, 30. The height given below is
    // provisional until `ajustarAltura` runs, and the window stays hidden until `sync` shows it.
    const int n = static_cast<int>(reais_.size() % 6);
    Real real;
    real.hwnd = CreateWindowExW(0, CLASSE_JANELA, toUtf16(janela.title()).c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                40 + n * 30, 30 + n * 30, COLUNAS * PASSO_X + 3 * MARGEM, 120, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    real.titulo = toUtf16(janela.title());
    return real;
}

// Appends the child for control `indice`. Callers must go through the indices in order, because
// `real.filhos[i]` has to stay the child of `controls()[i]`.
void WindowMirror::criarFilho(Real& real, SimWindow& janela, std::size_t indice) {
    const SimControl& controle = janela.controls()[indice];
    const std::wstring classe = toUtf16(controle.className);
    const wchar_t* base = baseDe(classe);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A class the system does not know is registered once, as a superclass of its base.
    if (!GetClassInfoExW(GetModuleHandleW(nullptr), classe.c_str(), &wc) && !GetClassInfoExW(nullptr, classe.c_str(), &wc)) {
        WNDCLASSEXW super{};
        super.cbSize = sizeof super;
        // The superclass starts as a full copy of the base's description, including its procedure
        // and extra window bytes; only the owner and the name change, so it behaves as the base
        // does.
        GetClassInfoExW(nullptr, base, &super);
        super.hInstance = GetModuleHandleW(nullptr);
        super.lpszClassName = classe.c_str();
        RegisterClassExW(&super);
    }
    const int i = static_cast<int>(indice);
    const HWND h = CreateWindowExW(0, classe.c_str(), L"", WS_CHILD | estiloDe(base), MARGEM + (i % COLUNAS) * PASSO_X,
                                   MARGEM + (i / COLUNAS) * PASSO_Y, LARGURA, ALTURA, real.hwnd, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    // Every control answers through the model: its clicks and its check mark.
    SetPropW(h, PROPRIEDADE_PROC, reinterpret_cast<HANDLE>(GetWindowLongPtrW(h, GWLP_WNDPROC)));
    // The property has to be set by now: `childProc` reads the previous procedure from it on every
    // message.
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(childProc));
    Child filho;
    filho.hwnd = h;
    filho.classNN = toUtf16(controle.classNN());
    // The window was created without WS_VISIBLE, so the cache must say hidden; otherwise
    // `atualizar` would see no difference and never show it.
    filho.visivel = false;
    real.filhos.push_back(filho);
    filhos_[h] = {&janela, janela.control(controle.classNN())};
}

// The window grows with its controls.
void WindowMirror::ajustarAltura(Real& real) {
    // Rounds up to whole rows: 3 controls need (3 - 1) / 3 + 1 = 1 row, 7 need 3. The empty case
    // is apart because size() - 1 would wrap around on an unsigned zero.
    const int linhas = real.filhos.empty() ? 1 : static_cast<int>((real.filhos.size() - 1) / COLUNAS) + 1;
    RECT r{0, 0, COLUNAS * PASSO_X + 2 * MARGEM, 2 * MARGEM + linhas * PASSO_Y};
    // Turns the wanted client area into an outer size. Its left and top may become negative, which
    // is why the differences are used below.
    AdjustWindowRectEx(&r, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, FALSE, 0);
    SetWindowPos(real.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Hands the real window of a closed page to the next page. If the old page had TNewButton1 and
// TNewButton2 and the new one has TNewStaticText1 and TNewButton1, TNewButton1 keeps its window
// but moves from cell 0 to cell 1, TNewButton2 is destroyed and the text is created.
void WindowMirror::herdar(Real& real, SimWindow& janela) {
    std::vector<Child> antigos = std::move(real.filhos);
    real.filhos.clear();
    // These entries point to the old page's controls; kept children are entered again below with
    // the new page's.
    for (const auto& f : antigos) filhos_.erase(f.hwnd);
    // The children the new page has too keep their windows (and with them their place in the
    // z-order, so their ranks: the first n of a class are kept, any more come after them); the
    // others go before any new one is made.
    const auto& controles = janela.controls();
    std::vector<std::optional<Child>> herdados(controles.size());
    for (std::size_t i = 0; i < controles.size(); ++i) {
        const std::wstring nn = toUtf16(controles[i].classNN());
        const auto igual = std::find_if(antigos.begin(), antigos.end(),
                                        [&](const Child& f) { return f.hwnd && f.classNN == nn; });
        if (igual == antigos.end()) continue;
        herdados[i] = *igual;
        // A cleared handle marks the child as taken: it can't be matched twice, and the loop that
        // destroys the leftovers passes over it.
        igual->hwnd = nullptr;
    }
    for (const auto& f : antigos)
        if (f.hwnd) DestroyWindow(f.hwnd);
    for (std::size_t i = 0; i < controles.size(); ++i) {
        if (!herdados[i]) {
            criarFilho(real, janela, i);
            continue;
        }
        const Child& f = *herdados[i];
        const int n = static_cast<int>(i);
        SetWindowPos(f.hwnd, nullptr, MARGEM + (n % COLUNAS) * PASSO_X, MARGEM + (n / COLUNAS) * PASSO_Y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The child keeps its cached text and states, which still describe the real window, so
        // `atualizar` changes only what differs on the new page.
        real.filhos.push_back(f);
        filhos_[f.hwnd] = {&janela, janela.control(controles[i].classNN())};
    }
    ajustarAltura(real);
}

// Compares the model with the cached values and calls the system only for differences, since this
// runs for every open window on each pass of the message loop.
void WindowMirror::atualizar(Real& real, SimWindow& janela) {
    const auto& controles = janela.controls();
    // Controls that the model adds to a window already open get their children here, after the
    // existing ones.
    if (real.filhos.size() < controles.size()) {
        while (real.filhos.size() < controles.size()) criarFilho(real, janela, real.filhos.size());
        ajustarAltura(real);
    }
    for (std::size_t i = 0; i < controles.size(); ++i) {
        const SimControl& c = controles[i];
        Child& f = real.filhos[i];
        const std::wstring texto = toUtf16(c.text);
        if (texto != f.texto) {
            SetWindowTextW(f.hwnd, texto.c_str());
            f.texto = texto;
        }
        if (c.enabled != f.habilitado) {
            EnableWindow(f.hwnd, c.enabled);
            f.habilitado = c.enabled;
        }
        if (c.visible != f.visivel) {
            // SW_SHOWNA shows the control without activating anything.
            ShowWindow(f.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
            f.visivel = c.visible;
        }
    }
    const std::wstring titulo = toUtf16(janela.title());
    // The cached title is also what `sync` compares to recognise the next page of a wizard, so it
    // must follow the model's.
    if (titulo != real.titulo) {
        SetWindowTextW(real.hwnd, titulo.c_str());
        real.titulo = titulo;
    }
}

void WindowMirror::sync() {
    // In the order a program keeps its foreground: the new and shown windows first, then the
    // foreground, and only then the windows hidden and closed, so that the system never hands
    // the activation to another program's window in between.
    sincronizando = true;
    const auto abertas = desktop_.windows();  // top of the z-order first
    const auto aberta = [&](SimWindow* j) { return std::find(abertas.begin(), abertas.end(), j) != abertas.end(); };
    // Goes from the bottom of the z-order to the top, so that when several windows are new the
    // topmost is created last, above the others.
    for (auto it = abertas.rbegin(); it != abertas.rend(); ++it) {
        auto achada = reais_.find(*it);
        if (achada == reais_.end()) {
            const std::wstring titulo = toUtf16((*it)->title());
            const auto anterior = std::find_if(reais_.begin(), reais_.end(), [&](const auto& par) {
                return !aberta(par.first) && par.second.titulo == titulo;
            });
            if (anterior != reais_.end()) {
                // The next page of the same wizard: it takes the real window over.
                Real real = std::move(anterior->second);
                anotar("fechada " + platform::win32::toUtf8(real.titulo));
                // Forgets the page that went, so that the foreground step below activates the
                // window again for the page that came.
                if (primeiroPlano_ == anterior->first) primeiroPlano_ = nullptr;
                reais_.erase(anterior);
                herdar(real, **it);
                achada = reais_.emplace(*it, std::move(real)).first;
            } else {
                achada = reais_.emplace(*it, criar(**it)).first;
            }
            anotar("aberta " + (*it)->title());
        }
        atualizar(achada->second, **it);
        // Shown only after `atualizar`, so the window appears with its texts and states already in
        // place.
        if ((*it)->visible() && !achada->second.visivel) {
            ShowWindow(achada->second.hwnd, SW_SHOWNA);
            achada->second.visivel = true;
        }
    }
    SimWindow* frente = desktop_.foreground();
    // The real foreground is touched only when the model's changes. Setting it on every pass would
    // keep pulling the activation back from whatever window was activated in the meantime.
    if (frente != primeiroPlano_) {
        primeiroPlano_ = frente;
        if (frente) {
            // Every open window has its entry by now; `at` would throw for a foreground window
            // that isn't among the open ones.
            const HWND h = reais_.at(frente).hwnd;
            SetForegroundWindow(h);
            BringWindowToTop(h);
            SetFocus(h);
        }
    }
    for (auto& [janela, real] : reais_)
        if (real.visivel && !janela->visible() && aberta(janela)) {
            ShowWindow(real.hwnd, SW_HIDE);
            real.visivel = false;
        }
    for (auto it = reais_.begin(); it != reais_.end();) {
        if (aberta(it->first)) {
            ++it;
            continue;
        }
        anotar("fechada " + platform::win32::toUtf8(it->second.titulo));
        // What is left here was not taken over by a new page. Its children leave `filhos_` before
        // the window is destroyed, so that messages sent during the destruction no longer reach
        // the model.
        for (const auto& f : it->second.filhos) filhos_.erase(f.hwnd);
        DestroyWindow(it->second.hwnd);
        if (primeiroPlano_ == it->first) primeiroPlano_ = nullptr;
        it = reais_.erase(it);
    }
    sincronizando = false;
}

void WindowMirror::entregar(const KeyStroke& tecla) {
    // Prefixes are added from the inside out, so Ctrl+Shift+Tab is recorded as ctrl+shift+{TAB}.
    std::string d = tecla.kind == KeyStroke::Kind::Named ? "{" + tecla.name + "}" : encodeUtf8(std::u32string(1, tecla.character));
    if (tecla.shift) d = "shift+" + d;
    if (tecla.control) d = "ctrl+" + d;
    if (tecla.alt) d = "alt+" + d;
    anotar("tecla " + d);
    desktop_.deliverKey(tecla);
}

bool WindowMirror::keyMessage(const MSG& msg) {
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const WPARAM vk = msg.wParam;
            // A modifier alone is swallowed; its state is read when the next key comes.
            if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN ||
                vk == VK_LSHIFT || vk == VK_RSHIFT || vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_LMENU ||
                vk == VK_RMENU)
                return true;
            KeyStroke tecla;
            tecla.shift = pressionada(VK_SHIFT);
            tecla.control = pressionada(VK_CONTROL);
            tecla.alt = pressionada(VK_MENU);
            tecla.win = pressionada(VK_LWIN) || pressionada(VK_RWIN);
            if (const wchar_t* nome = nomeDaTecla(vk)) {
                tecla.kind = KeyStroke::Kind::Named;
                tecla.name = platform::win32::toUtf8(nome);
                entregar(tecla);
                return true;
            }
            if (tecla.control || tecla.alt || tecla.win) {
                // A shortcut: the key's own character, which no WM_CHAR would carry.
                const UINT c = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) & 0x7FFF;
                // Zero means that the key has no character, so there is nothing to deliver. The
                // mask above removes the high bit that marks a dead key.
                if (c == 0) return true;
                tecla.kind = KeyStroke::Kind::Character;
                // The mapping gives letters in capitals, so Ctrl+A arrives as "a" with control
                // set. Shift is then dropped, so Ctrl+Shift+A is delivered as the same stroke.
                tecla.character = static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
                tecla.shift = false;
                entregar(tecla);
                return true;
            }
            // A character: it comes as WM_CHAR, with the layout's shift already applied.
            TranslateMessage(&msg);
            return true;
        }
        // TranslateMessage posts these to the thread's queue, so they come back to this method on
        // a later turn of the message loop.
        case WM_CHAR:
        case WM_SYSCHAR: {
            const auto u = static_cast<wchar_t>(msg.wParam);
            // A character beyond U+FFFF comes as two messages; the first half waits in
            // `altaPendente_`.
            if (u >= 0xD800 && u <= 0xDBFF) {
                altaPendente_ = u;
                return true;
            }
            char32_t c = u;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // A second half without its first is dropped. For 0xD83D and 0xDE00 the sum is
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                if (!altaPendente_) return true;
                c = 0x10000 + ((static_cast<char32_t>(altaPendente_) - 0xD800) << 10) + (u - 0xDC00);
            }
            altaPendente_ = 0;
            // Control characters are ignored: Enter, Tab, Esc and Backspace are delivered as named
            // keys on WM_KEYDOWN.
            if (c < 0x20) return true;
            KeyStroke tecla;
            tecla.kind = KeyStroke::Kind::Character;
            tecla.character = c;
            entregar(tecla);
            return true;
        }
        // Swallowed because the models work from key presses alone, and dispatching these would
        // hand them to the system's controls.
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
            return true;
        default:
            return false;
    }
}

LRESULT CALLBACK WindowMirror::windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ACTIVATE:
            // Activated from outside (a script's winActivate, a click): the model's window comes
            // to the top of its desktop too.
            if (LOWORD(wp) != WA_INACTIVE && espelho && !sincronizando)
                if (SimWindow* janela = espelho->janelaDe(h); janela && janela->visible()) {
                    espelho->desktop_.bringToTop(*janela);
                    // Recorded as the current foreground so that the next `sync` sees no change
                    // and doesn't activate the window again.
                    espelho->primeiroPlano_ = janela;
                }
            break;
        case WM_CLOSE:
            return 0;  // the model closes its windows
        default:
            break;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

LRESULT CALLBACK WindowMirror::childProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Read before the switch because WM_NCDESTROY removes the property and still has to be passed
    // to the original procedure.
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(h, PROPRIEDADE_PROC));
    std::pair<SimWindow*, SimControl*> alvo{};
    if (espelho)
        if (const auto achado = espelho->filhos_.find(h); achado != espelho->filhos_.end()) alvo = achado->second;
    const bool conhecido = alvo.first && alvo.second;
    switch (msg) {
        // The press is swallowed so that the system's control doesn't capture the mouse or take
        // the focus; the release counts as the click. A double click therefore gives the model two
        // clicks.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return 0;
        case WM_LBUTTONUP:
        case BM_CLICK:
            // The click is the model's; the windows follow on the next sync.
            if (conhecido) {
                // Recorded before delivery, so the line holds the title and text as they were when
                // clicked, not as the model leaves them.
                espelho->anotar("clique " + alvo.first->title() + ": " + alvo.second->classNN() + " " + alvo.second->text);
                espelho->desktop_.deliverClick(*alvo.first, *alvo.second);
            }
            return 0;
        case BM_GETCHECK:
            // The real control is a push button without a mark of its own, so a script that asks
            // gets the model's state.
            if (conhecido) return alvo.second->checked ? BST_CHECKED : BST_UNCHECKED;
            break;
        case WM_NCDESTROY:
            RemovePropW(h, PROPRIEDADE_PROC);
            break;
        default:
            break;
    }
    return original ? CallWindowProcW(original, h, msg, wp, lp) : DefWindowProcW(h, msg, wp, lp);
}

}  // namespace trevalo::office
