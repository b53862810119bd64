// The product's windows as real windows, as the whole runs under Wine use them: a wizard's page that
// gives way to the next keeps its real window and buttons, as a real wizard does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "office/host/WindowMirror.h"
#include "platform/Clock.h"
#include "platform/sim/SimDesktop.h"

namespace trevalo::test {
namespace {

using platform::sim::SimWindow;

constexpr const wchar_t* TITULO = L"Assistente de Teste";

// The children of `pai` of class `classe`, in z-order: the order that ranks them in a ClassNN.
std::vector<HWND> filhosDaClasse(HWND pai, const wchar_t* classe) {
    std::vector<HWND> filhos;
    for (HWND h = FindWindowExW(pai, nullptr, classe, nullptr); h; h = FindWindowExW(pai, h, classe, nullptr))
        filhos.push_back(h);
    return filhos;
}

std::wstring textoDe(HWND h) {
    wchar_t texto[256]{};
    GetWindowTextW(h, texto, 256);
    return texto;
}

// Page n has n texts ("Página n, linha k") and two buttons; its second button records the click and
// opens page n+1 in its place, under the same title.
class WindowMirrorTest : public ::testing::Test {
protected:
    void abrir(int n) {
        auto& pagina = desktop_.open<SimWindow>("Assistente de Teste");
        for (int k = 1; k <= n; ++k)
            pagina.add("TNewStaticText", "Página " + std::to_string(n) + ", linha " + std::to_string(k));
        pagina.add("TNewButton", "< Voltar");
        auto& avancar = pagina.add("TNewButton", "Avançar >");
        SimWindow* p = &pagina;
        avancar.onClick = [this, n, p] {
            cliques_.push_back(n);
            abrir(n + 1);
            p->close();
        };
    }

    // The program's loop: each message, then the models and the real windows brought in line.
    void atender(office::WindowMirror& espelho) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!espelho.keyMessage(msg)) DispatchMessageW(&msg);
            desktop_.tick();
            espelho.sync();
        }
    }

    platform::VirtualClock relogio_;
    platform::sim::SimDesktop desktop_{relogio_};
    std::vector<int> cliques_;
};

TEST_F(WindowMirrorTest, ClicksPostedBeforeThePageGaveWayReachTheNextPagesOnTheSameButton) {
    abrir(1);
    office::WindowMirror espelho(desktop_);
    espelho.sync();
    const HWND janela = FindWindowW(nullptr, TITULO);
    ASSERT_NE(janela, nullptr);
    const auto botoes = filhosDaClasse(janela, L"TNewButton");
    ASSERT_EQ(botoes.size(), 2u);
    const HWND avancar = botoes[1];

    // A script that clicks three times before the wizard has taken the first click.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PostMessageW(avancar, WM_LBUTTONDOWN, MK_LBUTTON, 0));
        ASSERT_TRUE(PostMessageW(avancar, WM_LBUTTONUP, 0, 0));
    }
    atender(espelho);

    EXPECT_EQ(cliques_, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(desktop_.windows().size(), 1u);
    EXPECT_EQ(FindWindowW(nullptr, TITULO), janela);
    EXPECT_EQ(filhosDaClasse(janela, L"TNewButton"), botoes);
    EXPECT_EQ(textoDe(avancar), L"Avançar >");
    // Page 4's texts: the first kept from page 1, the others made after it, each in its rank.
    const auto textos = filhosDaClasse(janela, L"TNewStaticText");
    ASSERT_EQ(textos.size(), 4u);
    for (std::size_t k = 0; k < textos.size(); ++k)
        EXPECT_EQ(textoDe(textos[k]), L"Página 4, linha " + std::to_wstring(k + 1)) << "texto " << k + 1;
}

TEST_F(WindowMirrorTest, APageOfAnotherTitleIsAWindowOfItsOwn) {
    auto& primeira = desktop_.open<SimWindow>("Assistente de Teste");
    primeira.add("TNewButton", "OK");
    office::WindowMirror espelho(desktop_);
    espelho.sync();
    const HWND antes = FindWindowW(nullptr, TITULO);
    ASSERT_NE(antes, nullptr);

    desktop_.open<SimWindow>("Concluído").add("TNewButton", "Fechar");
    primeira.close();
    espelho.sync();

    EXPECT_FALSE(IsWindow(antes));
    EXPECT_EQ(FindWindowW(nullptr, TITULO), nullptr);
    EXPECT_NE(FindWindowW(nullptr, L"Concluído"), nullptr);
}

}  // namespace
}  // namespace trevalo::test
