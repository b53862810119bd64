// WinForms addressing (instance tags and application hashes) and the window searches.
#include <gtest/gtest.h>

#include "automation/Controls.h"
#include "base/Errors.h"
#include "platform/sim/SimWindow.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using platform::sim::SimWindow;
using platform::sim::winformsClass;

namespace {

// `n` controls of the WinForms class of (hash, tag): the n-th has the ClassNN "…_ad1n".
std::vector<platform::sim::SimControl*> winforms(SimWindow& w, const char* hash, const char* tag, int n) {
    // The rank of a control within its class gives the last digit of its ClassNN, so r[0] is
    // "ad11", r[1] is "ad12" and r[5] is "ad16". This holds while the window has no earlier
    // controls of the same class; otherwise the ranks would start higher.
    std::vector<platform::sim::SimControl*> r;
    for (int i = 0; i < n; ++i) r.push_back(&w.add(winformsClass("BUTTON", hash, tag), "b"));
    return r;
}

}  // namespace

using WinFormsTest = RecordedMachineTest;

// Each case opens a window with the given controls, runs one search and judges it from two sides:
// the transcript tells how many clicks were tried and which failed, the handlers tell which
// control was really reached.
TEST_F(WinFormsTest, ClickTriesEveryTagInOrderAndStopsAtTheFirstThatWorks) {
    enum Funcao { Geratu, C141b42a, AgVirtual };
    struct Caso {
        const char* nome;
        Funcao funcao;
        std::vector<std::pair<const char*, const char*>> presentes;  // (hash, tag) of controls "ad12"
        // Compared with the whole transcript and not just its clicks, so a pause or a read between
        // two attempts would also break the count.
        std::size_t tentativas;
        const char* clicado;  // the description that takes the click, or nullptr
    };
    // The counts follow from the tag list: r1 to r20, then r27 and r38, which makes 22 tags for
    // one hash and 44 for the agent's two. A hit under the second hash comes after the 22 misses
    // of the first, so r5 there is attempt 22 + 5 = 27. In the last case r1 exists under the
    // second hash, yet r2 of the first wins at attempt 2: a hash is tried with all its tags before
    // the next one.
    const Caso casos[] = {
        {"no tag works", Geratu, {}, 22, nullptr},
        {"r27 is the 21st tag", Geratu, {{"34f5582", "r27"}}, 21, "34f5582_r27_ad12"},
        {"r21 is no tag", Geratu, {{"34f5582", "r21"}}, 22, nullptr},
        {"another application's hash", C141b42a, {{"34f5582", "r1"}}, 22, nullptr},
        {"first tag", C141b42a, {{"141b42a", "r1"}}, 1, "141b42a_r1_ad12"},
        {"agent: no tag under either hash", AgVirtual, {}, 44, nullptr},
        {"agent: second hash, tag r5", AgVirtual, {{"13965fa", "r5"}}, 27, "13965fa_r5_ad12"},
        {"agent: first hash, last tag", AgVirtual, {{"30495d1", "r38"}}, 22, "30495d1_r38_ad12"},
        {"agent: first hash wins", AgVirtual, {{"13965fa", "r1"}, {"30495d1", "r2"}}, 2, "30495d1_r2_ad12"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto& w = sim().desktop().open<SimWindow>("Agente");
        std::vector<std::string> cliques;
        for (const auto& [hash, tag] : caso.presentes) {
            // Two controls are made so that the wanted one ranks second in its class. The first is
            // a decoy whose click would leave "ad11" in the list.
            auto controles = winforms(w, hash, tag, 2);
            const std::string nome = std::string(hash) + "_" + tag + "_ad12";
            // The name is copied because the local string ends with this loop pass, before any
            // click happens. The list is held by reference, as it lives until the window has been
            // closed.
            controles[1]->onClick = [&cliques, nome] { cliques.push_back(nome); };
            controles[0]->onClick = [&cliques] { cliques.push_back("ad11"); };
        }
        transcript().restart();
        switch (caso.funcao) {
            case Geratu:
                _click_geratu_control("BUTTON", "ad12");
                break;
            case C141b42a:
                _click_141b42a_control("BUTTON", "ad12");
                break;
            case AgVirtual:
                _click_agvirtual_control("BUTTON", "ad12");
                break;
        }
        const auto chamadas = transcript().lines();
        // A wrong count ends the test here, so back() below is not called on an empty list.
        ASSERT_EQ(chamadas.size(), caso.tentativas);
        // The last attempt is left out because it may be the one that succeeds; it is judged
        // below.
        for (std::size_t i = 0; i + 1 < chamadas.size(); ++i)
            EXPECT_NE(chamadas[i].find("falhou"), std::string::npos) << chamadas[i];
        if (caso.clicado) {
            EXPECT_EQ(cliques, std::vector<std::string>{caso.clicado});
            EXPECT_NE(chamadas.back().find(caso.clicado), std::string::npos);
            EXPECT_EQ(chamadas.back().find("falhou"), std::string::npos);
        } else {
            EXPECT_TRUE(cliques.empty());
            EXPECT_NE(chamadas.back().find("falhou"), std::string::npos);
        }
        w.close();
    }
    EXPECT_TRUE(logs().empty());  // a control that no tag names is passed over without a word
}

TEST_F(WinFormsTest, TheDescriptionsAreBuiltAsTheProductNamesItsControls) {
    sim().desktop().open<SimWindow>("Vazia");
    // The window has no controls, so all attempts fail and the full list of descriptions reaches
    // the transcript in order.
    _click_agvirtual_control("BUTTON", "ad15");
    const auto chamadas = transcript().only({"controlClick"});
    ASSERT_EQ(chamadas.size(), 44u);
    // The empty first argument addresses the foreground window. The ClassNN ends in hash, tag and
    // the suffix given by the caller, joined by underscores.
    EXPECT_EQ(chamadas[0], "0.000 controlClick('', '[CLASSNN:WindowsForms10.BUTTON.app.0.30495d1_r1_ad15]') falhou");
    EXPECT_NE(chamadas[19].find("_r20_ad15"), std::string::npos);
    // The tags stop being consecutive here: indexes 0 to 19 hold r1 to r20, then come r27 and r38.
    // Index 22 starts over at r1 with the second hash, whose last tag is at 22 + 21 = 43.
    EXPECT_NE(chamadas[20].find("_r27_ad15"), std::string::npos);
    EXPECT_NE(chamadas[21].find("30495d1_r38_ad15"), std::string::npos);
    EXPECT_NE(chamadas[22].find("13965fa_r1_ad15"), std::string::npos);
    EXPECT_NE(chamadas[43].find("13965fa_r38_ad15"), std::string::npos);
}

TEST_F(WinFormsTest, CommandGivesTheFirstAnswerWhateverItSays) {
    struct Caso {
        const char* nome;
        const char* tag;  // of the control "ad16", or nullptr
        bool habilitado;
        // An empty optional means that no control took the command, while a disabled control gives
        // the text "0". The caller can thus tell a disabled button from a missing one.
        std::optional<std::string> resposta;
        std::size_t tentativas;
    };
    const Caso casos[] = {
        {"disabled under r3: \"0\" ends the search", "r3", false, "0", 3},
        {"enabled under r3", "r3", true, "1", 3},
        {"no tag works", nullptr, true, std::nullopt, 22},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto& w = sim().desktop().open<SimWindow>("Agente de Comunicação");
        if (caso.tag) {
            // A second control of the same description under a later tag must not be reached.
            winforms(w, "141b42a", caso.tag, 6)[5]->enabled = caso.habilitado;
            // The r4 control has the opposite state, so a search that took "0" for a miss would
            // return "1" after 4 attempts instead of "0" after 3.
            winforms(w, "141b42a", "r4", 6)[5]->enabled = !caso.habilitado;
        }
        transcript().restart();
        EXPECT_EQ(_control_command_141b42a("BUTTON", "ad16", "IsEnabled"), caso.resposta);
        const auto chamadas = transcript().only({"controlCommand"});
        ASSERT_EQ(chamadas.size(), caso.tentativas);
        EXPECT_NE(chamadas[0].find("controlCommand('', '[CLASSNN:WindowsForms10.BUTTON.app.0.141b42a_r1_ad16]', "
                                   "'IsEnabled')"),
                  std::string::npos);
        w.close();
    }
}

using WindowSearchTest = RecordedMachineTest;

// A window whose text cannot be read, as a window of another process that does not answer.
class Muda : public SimWindow {
public:
    using SimWindow::SimWindow;
    std::string text() const override { throw AutomationError("A janela não respondeu."); }
};

TEST_F(WindowSearchTest, TitleSearchGivesTheFirstVisibleMatchInEnumerationOrder) {
    auto& d = sim().desktop();
    auto& antiga = d.open<SimWindow>("Solvena Folha - Empresa 1");
    auto& nova = d.open<SimWindow>("Solvena Folha - Empresa 2");
    // This window and the lower-case one after it are opened later than "Empresa 2" and so lie
    // above it. A search that ignored visibility or letter case would return one of them.
    auto& oculta = d.open<SimWindow>("Solvena Folha (oculta)");
    oculta.hide();
    d.open<SimWindow>("solvena folha");  // other letter case
    (void)antiga;

    EXPECT_EQ(_find_window_title_containing("Solvena Folha"),
              (FoundWindow{nova.handle(), "Solvena Folha - Empresa 2"}));
    // With the upper match hidden, the search goes on to the older window beneath it.
    nova.hide();
    EXPECT_EQ(_find_window_title_containing("Solvena Folha")->titulo, "Solvena Folha - Empresa 1");
    EXPECT_EQ(_find_window_title_containing("oculta"), std::nullopt);
    EXPECT_EQ(_find_window_title_containing("SOLVENA"), std::nullopt);
    EXPECT_EQ(_find_window_title_containing("Solvena Folha - Empresa 3"), std::nullopt);
    // The search stops at the match: the windows below it are not looked at.
    transcript().restart();
    d.open<SimWindow>("Solvena Folha - topo");
    _find_window_title_containing("Solvena Folha");
    // Each operation costs 0.002 s, hence the three times. Visibility is asked before the title is
    // read, and no second handle appears although older matches lie below.
    EXPECT_EQ(transcript().lines(),
              (std::vector<std::string>{
                  "0.000 enumWindows()", "0.002 isWindowVisible(" + std::to_string(d.windows()[0]->handle()) + ") = 1",
                  "0.004 getWindowText(" + std::to_string(d.windows()[0]->handle()) + ") = 'Solvena Folha - topo'"}));
}

TEST_F(WindowSearchTest, TextSearchPassesOverHiddenAndUnreadableWindows) {
    // From the top down, the search meets the hidden window, the unreadable one, the titled match
    // and the untitled one: the reverse of the order in which they are opened.
    auto& d = sim().desktop();
    auto& semTitulo = d.open<SimWindow>("");
    semTitulo.add("Static", "Configurar Atualização");
    auto& comTitulo = d.open<SimWindow>("Configurações");
    comTitulo.add("Static", "Configurar Atualização");
    d.open<Muda>("Não responde");
    auto& oculta = d.open<SimWindow>("Oculta");
    oculta.add("Static", "Configurar Atualização");
    oculta.hide();

    EXPECT_EQ(_find_window_visible_text_containing("Configurar Atualização"),
              (FoundWindow{comTitulo.handle(), "Configurações"}));
    const auto lidas = transcript().only({"winGetTextByHandle"});
    ASSERT_EQ(lidas.size(), 2u);  // the unreadable one, then the match; never the hidden one
    EXPECT_NE(lidas[0].find("falhou"), std::string::npos);

    // An empty title does not rule a window out, because the match rests on its text; the result
    // then carries the empty title.
    comTitulo.hide();
    EXPECT_EQ(_find_window_visible_text_containing("Configurar Atualização"),
              (FoundWindow{semTitulo.handle(), ""}));
    // Letter case and accents must both match exactly.
    EXPECT_EQ(_find_window_visible_text_containing("configurar atualização"), std::nullopt);
    EXPECT_EQ(_find_window_visible_text_containing("Configurar Atualizacao"), std::nullopt);
}

TEST_F(WindowSearchTest, AFailingEnumerationGivesNoResultAndNoFailure) {
    auto& d = sim().desktop();
    d.open<SimWindow>("Solvena Folha");
    d.open<SimWindow>("Outra");
    // The enumeration hands over one window, "Outra" on top, and fails before it gets to "Solvena
    // Folha". One failing run uses the setting up, so it is set again for the second search.
    d.failEnumerationAfter(1);
    EXPECT_EQ(_find_window_title_containing("Solvena Folha"), std::nullopt);
    d.failEnumerationAfter(1);
    EXPECT_EQ(_find_window_visible_text_containing("x"), std::nullopt);
    // A window that vanishes between the enumeration and the read of its title is passed over.
    d.failNext("getWindowText");
    // The failed read falls on "Outra", which is on top; the search carries on and finds the
    // window below it.
    EXPECT_EQ(_find_window_title_containing("Solvena Folha")->titulo, "Solvena Folha");
}

}  // namespace trevalo::test
