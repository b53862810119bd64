// Simulated office, under Windows. The models' windows as real windows: each open SimWindow of a
// SimDesktop becomes a top-level window with its title, and each of its controls a child window
// of the control's own class name, in the model's creation order (so that the window's ClassNN
// ranks are the model's). Class names that the system does not know are registered as
// superclasses of BUTTON, EDIT or STATIC, as Inno Setup and WinForms register theirs.
//
// A window that closes while another of the same title opens, in one sync, is a wizard's page
// followed by the next: the new one takes over the real window and every child window whose
// ClassNN it has too, as a real wizard's buttons outlive its pages. A click posted to the page
// that went (a script that clicks again before the wizard has taken its last click) reaches the
// page that came, as it would in the product.
//
// The model decides everything: texts, visibility, enabled state, check marks and the foreground
// are copied from it on every `sync`; a real click on a child window and the real keystrokes of
// the thread's queue go to the model instead of to the system's controls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"
#include "platform/win32/WindowsSupport.h"

namespace trevalo::office {

class WindowMirror {
public:
    // With `registro`, every window opened and closed, click and keystroke is appended to that
    // file (UTF-8, one a line), for whoever looks into a run afterwards.
    explicit WindowMirror(platform::sim::SimDesktop& desktop, std::wstring registro = {});
    ~WindowMirror();
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    // Brings the real windows in line with the models: opened, closed, texts, states, foreground.
    void sync();
    // A keyboard message taken from the queue before it is dispatched: true when it was the
    // models' (and must not be translated or dispatched).
    bool keyMessage(const MSG& msg);
    // A line for the record file, when there is one.
    void anotar(const std::string& linha);

private:
    struct Child {
        HWND hwnd = nullptr;
        std::wstring classNN;
        std::wstring texto;
        bool visivel = true, habilitado = true;
    };
    struct Real {
        HWND hwnd = nullptr;
        std::wstring titulo;
        bool visivel = false;
        std::vector<Child> filhos;
    };

    static LRESULT CALLBACK windowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK childProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

    Real criar(platform::sim::SimWindow& janela);
    void criarFilho(Real& real, platform::sim::SimWindow& janela, std::size_t indice);
    void herdar(Real& real, platform::sim::SimWindow& janela);
    void ajustarAltura(Real& real);
    void atualizar(Real& real, platform::sim::SimWindow& janela);
    void entregar(const KeyStroke& tecla);
    platform::sim::SimWindow* janelaDe(HWND h);

    platform::sim::SimDesktop& desktop_;
    std::wstring registro_;
    std::map<platform::sim::SimWindow*, Real> reais_;
    std::map<HWND, std::pair<platform::sim::SimWindow*, platform::sim::SimControl*>> filhos_;
    std::map<std::wstring, WNDPROC> classes_;  // class name -> the base class's procedure
    platform::sim::SimWindow* primeiroPlano_ = nullptr;
    wchar_t altaPendente_ = 0;  // a high surrogate waiting for its pair
};

}  // namespace trevalo::office
