// Small Win32 programs that stand for the product's windows in the tests, one per mode:
//
//   assistente <registro> [lento]
//                                an installer wizard: TNewButton, TNewCheckBox, TNewRadioButton,
//                                an edit inside a page, a hidden button, a disabled one; with
//                                "lento" its edit takes 0.5 s over each Shift it reads, as a
//                                program on a loaded machine may
//   winforms <hash> <tag> <título> <registro>
//                                a window whose controls carry WinForms class names
//                                ("WindowsForms10.BUTTON.app.0.<hash>_<tag>_ad1"...)
//   dialogo <título> <registro>  a dialog with Button1..Button3; any button closes it
//   sequencia <título 1> <título 2> <registro>
//                                a dialog like dialogo; a click closes it, and 1.5 s later (no
//                                window of the program in front meanwhile) the second one opens
//   janela <título> [oculta|semativar] [texto]
//                                a plain window (hidden with "oculta", shown without being
//                                activated with "semativar"), with a static text
//   argumentos <registro> ...    writes its working folder ("pasta=...") and its arguments, one
//                                a line, and ends
//
// Every mode appends what it sees to the record file (UTF-8, one event a line): button clicks
// ("clique <texto>") and, in the wizard's edit, every key message ("tecla <vk> [shift] [ctrl]
// [alt]", "sistema <vk> ...", "caractere <c>").
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring registro;

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void anotar(const std::wstring& linha) {
    if (registro.empty()) return;
    FILE* f = _wfopen(registro.c_str(), L"ab");
    if (!f) return;
    const std::string s = utf8(linha) + "\n";
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}

std::wstring textoDe(HWND h) {
    wchar_t t[512]{};
    GetWindowTextW(h, t, 512);
    return t;
}

// A class of the system (BUTTON, EDIT, STATIC) registered again under another name, as Inno
// Setup and WinForms do.
void superclasse(const wchar_t* base, const wchar_t* nome) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    GetClassInfoExW(nullptr, base, &wc);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = nome;
    RegisterClassExW(&wc);
}

HWND criar(HWND pai, const wchar_t* classe, const wchar_t* texto, DWORD estilo, int x, int y, int w, int h,
           int id = 0) {
    return CreateWindowExW(0, classe, texto, WS_CHILD | WS_VISIBLE | estilo, x, y, w, h, pai,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

HWND edicao = nullptr;
HWND ultimoClique = nullptr;
WNDPROC edicaoOriginal = nullptr;
bool lento = false;

// Alt as the message itself says it (its context code, set when the key was pressed) or as the
// thread's key state does: under Wine on a loaded machine the key state read while the message is
// handled has been seen to lag behind a WM_SYSKEYDOWN that Alt itself made.
std::wstring teclaComEstado(const wchar_t* tipo, WPARAM vk, LPARAM lp) {
    wchar_t t[64];
    swprintf(t, 64, L"%ls %02X", tipo, static_cast<unsigned>(vk));
    std::wstring linha = t;
    if (GetKeyState(VK_SHIFT) < 0) linha += L" shift";
    if (GetKeyState(VK_CONTROL) < 0) linha += L" ctrl";
    if (GetKeyState(VK_MENU) < 0 || (HIWORD(lp) & KF_ALTDOWN)) linha += L" alt";
    return linha;
}

LRESULT CALLBACK procEdicao(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_KEYDOWN:
            anotar(teclaComEstado(L"tecla", wp, lp));
            if (lento && wp == VK_SHIFT) Sleep(500);
            break;
        case WM_SYSKEYDOWN:
            anotar(teclaComEstado(L"sistema", wp, lp));
            break;
        case WM_CHAR:
        case WM_SYSCHAR: {
            const wchar_t c = static_cast<wchar_t>(wp);
            std::wstring linha = msg == WM_CHAR ? L"caractere " : L"caractere-sistema ";
            if (c < 0x20) {
                wchar_t t[16];
                swprintf(t, 16, L"U+%04X", static_cast<unsigned>(c));
                linha += t;
            } else {
                linha += c;
            }
            anotar(linha);
            break;
        }
    }
    return CallWindowProcW(edicaoOriginal, h, msg, wp, lp);
}

HWND dialogo(const std::wstring& titulo);

// The second window of "sequencia", opened by a timer once the first has closed.
std::wstring tituloDaSegunda;
void CALLBACK abrirSegunda(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    ShowWindow(dialogo(tituloDaSegunda), SW_SHOW);
}

LRESULT CALLBACK procJanela(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            if (HIWORD(wp) == BN_CLICKED) {
                const std::wstring texto = textoDe(reinterpret_cast<HWND>(lp));
                anotar(L"clique " + texto);
                if (ultimoClique) SetWindowTextW(ultimoClique, (L"Último clique: " + texto).c_str());
                if (GetPropW(h, L"fecha-no-clique")) DestroyWindow(h);
            }
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && edicao) SetFocus(edicao);
            return 0;
        case WM_DESTROY:
            if (GetPropW(h, L"segue")) {
                RemovePropW(h, L"segue");
                SetTimer(nullptr, 0, 1500, abrirSegunda);
                return 0;
            }
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
}

// Created hidden: the mode adds its controls, then shows it, as a real program does.
HWND janelaDeTopo(const wchar_t* classe, const std::wstring& titulo) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procJanela;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = classe;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, classe, titulo.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 560, 420, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

HWND assistente() {
    superclasse(L"BUTTON", L"TNewButton");
    superclasse(L"BUTTON", L"TNewCheckBox");
    superclasse(L"BUTTON", L"TNewRadioButton");
    superclasse(L"STATIC", L"TNewNotebook");
    superclasse(L"STATIC", L"TNewStaticText");
    const HWND j = janelaDeTopo(L"TWizardForm", L"Instalação - Solvena Contábil");
    criar(j, L"TNewButton", L"< Voltar", BS_PUSHBUTTON, 200, 340, 100, 28);
    // The page, a container: its controls are grandchildren of the window.
    const HWND pagina = criar(j, L"TNewNotebook", L"", 0, 10, 10, 530, 200);
    criar(pagina, L"TNewStaticText", L"Bem-vindo ao assistente de instalação", 0, 10, 10, 400, 20);
    edicao = criar(pagina, L"EDIT", L"", WS_BORDER | ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN, 10, 40, 500, 60);
    edicaoOriginal =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edicao, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procEdicao)));
    criar(j, L"TNewButton", L"Avançar >", BS_PUSHBUTTON, 310, 340, 100, 28);
    const HWND cancelar = criar(j, L"TNewButton", L"Cancelar", BS_PUSHBUTTON, 420, 340, 100, 28);
    EnableWindow(cancelar, FALSE);
    const HWND oculto = criar(j, L"TNewButton", L"Oculto", BS_PUSHBUTTON, 10, 340, 80, 28);
    ShowWindow(oculto, SW_HIDE);
    const HWND atalho = criar(j, L"TNewCheckBox", L"Criar atalho", BS_AUTOCHECKBOX, 10, 220, 200, 20);
    SendMessageW(atalho, BM_SETCHECK, BST_CHECKED, 0);
    criar(j, L"TNewCheckBox", L"Executar agora", BS_AUTOCHECKBOX, 10, 245, 200, 20);
    criar(j, L"TNewRadioButton", L"Eu aceito", BS_AUTORADIOBUTTON | WS_GROUP, 260, 220, 200, 20);
    const HWND recuso = criar(j, L"TNewRadioButton", L"Não aceito", BS_AUTORADIOBUTTON, 260, 245, 200, 20);
    SendMessageW(recuso, BM_SETCHECK, BST_CHECKED, 0);
    ultimoClique = criar(j, L"STATIC", L"Último clique: nenhum", 0, 10, 300, 400, 20);
    return j;
}

HWND winforms(const std::wstring& hash, const std::wstring& tag, const std::wstring& titulo) {
    const std::wstring meio = L".app.0." + hash + L"_" + tag + L"_ad1";
    const std::wstring botao = L"WindowsForms10.BUTTON" + meio, edit = L"WindowsForms10.EDIT" + meio,
                       abas = L"WindowsForms10.SysTabControl32" + meio;
    superclasse(L"BUTTON", botao.c_str());
    superclasse(L"EDIT", edit.c_str());
    superclasse(L"STATIC", abas.c_str());
    const HWND j = janelaDeTopo((L"WindowsForms10.Window.8" + meio).c_str(), titulo);
    criar(j, abas.c_str(), L"", 0, 10, 10, 300, 30);
    for (int i = 1; i <= 8; ++i)
        criar(j, botao.c_str(), (L"Botão " + std::to_wstring(i)).c_str(), BS_PUSHBUTTON, 10 + ((i - 1) % 4) * 130,
              60 + ((i - 1) / 4) * 40, 120, 30);
    criar(j, edit.c_str(), L"", WS_BORDER, 10, 160, 300, 24);
    const HWND desabilitado = criar(j, botao.c_str(), L"Botão 9", BS_PUSHBUTTON, 10, 200, 120, 30);
    EnableWindow(desabilitado, FALSE);
    ultimoClique = criar(j, L"STATIC", L"Último clique: nenhum", 0, 10, 250, 400, 20);
    return j;
}

HWND dialogo(const std::wstring& titulo) {
    const HWND j = janelaDeTopo(L"TrevaloDialogo", titulo);
    SetPropW(j, L"fecha-no-clique", reinterpret_cast<HANDLE>(1));
    criar(j, L"STATIC", (titulo + L": deseja continuar?").c_str(), 0, 10, 10, 400, 20);
    criar(j, L"BUTTON", L"Sim", BS_PUSHBUTTON, 10, 60, 80, 28);
    criar(j, L"BUTTON", L"Não", BS_PUSHBUTTON, 100, 60, 80, 28);
    criar(j, L"BUTTON", L"OK", BS_PUSHBUTTON, 190, 60, 80, 28);
    return j;
}

HWND janela(const std::wstring& titulo, const std::wstring& texto) {
    const HWND j = janelaDeTopo(L"TrevaloJanela", titulo);
    if (!texto.empty()) criar(j, L"STATIC", texto.c_str(), 0, 10, 10, 400, 20);
    return j;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::wstring{}; };

    const std::wstring modo = arg(1);
    if (modo == L"argumentos") {
        registro = arg(2);
        wchar_t pasta[MAX_PATH]{};
        GetCurrentDirectoryW(MAX_PATH, pasta);
        std::wstring tudo = std::wstring(L"pasta=") + pasta;
        for (std::size_t i = 3; i < args.size(); ++i) tudo += L"\n[" + args[i] + L"]";
        anotar(tudo);
        return 0;
    }
    HWND j = nullptr;
    bool visivel = true, semAtivar = false;
    if (modo == L"assistente") {
        registro = arg(2);
        lento = arg(3) == L"lento";
        j = assistente();
    } else if (modo == L"winforms") {
        registro = arg(5);
        j = winforms(arg(2), arg(3), arg(4));
    } else if (modo == L"dialogo") {
        registro = arg(3);
        j = dialogo(arg(2));
    } else if (modo == L"sequencia") {
        registro = arg(4);
        tituloDaSegunda = arg(3);
        j = dialogo(arg(2));
        SetPropW(j, L"segue", reinterpret_cast<HANDLE>(1));
    } else if (modo == L"janela") {
        const std::wstring terceiro = arg(3);
        visivel = terceiro != L"oculta";
        semAtivar = terceiro == L"semativar";
        j = janela(arg(2), visivel && !semAtivar ? terceiro : arg(4));
    } else {
        return 2;
    }
    if (visivel) ShowWindow(j, semAtivar ? SW_SHOWNOACTIVATE : SW_SHOW);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
