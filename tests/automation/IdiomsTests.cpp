// The foreground wait and the dialog sweep, against simulated windows that show at given
// virtual times; each case is checked on the transcript of what the idiom read, did and paused.
#include <gtest/gtest.h>

#include "automation/Idioms.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "platform/sim/SimWindow.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using platform::sim::SimControl;
using platform::sim::SimWindow;
using Linhas = std::vector<std::string>;

class IdiomTest : public RecordedMachineTest {
protected:
    // A window that shows at virtual time `t` with one Static per text.
    SimWindow& janelaEm(double t, const std::string& titulo, std::initializer_list<std::string> textos = {}) {
        auto& w = sim().desktop().open<SimWindow>(titulo);
        for (const auto& texto : textos) w.add("Static", texto);
        w.hide();
        if (t <= 0)
            w.show();
        else
            sim().desktop().after(t, [&w] { w.show(); });
        return w;
    }
    // A dialog whose Button1 closes it.
    SimWindow& dialogoEm(double t, const std::string& titulo, std::initializer_list<std::string> textos = {}) {
        auto& w = janelaEm(t, titulo, textos);
        w.add("Button", "OK").onClick = [&w] { w.close(); };
        return w;
    }
    Linhas transcrito() { return Transcript::folded(transcript().lines()); }
};

// --- The foreground wait ---

TEST_F(IdiomTest, WaitReadsTitleAndTextOnEveryPassWithoutPauseUntilItsTitleShows) {
    janelaEm(0, "aviso");  // other letter case: not the awaited window
    janelaEm(1.001, "Aviso", {"Clique OK"});
    EXPECT_EQ(esperaEmPrimeiroPlano({.ramos = {{tituloContem("Aviso"), nullptr, After::Sai}}}), 0u);
    EXPECT_EQ(transcrito(), (Linhas{
                                "0.000 winGetTitle('[active]') = 'aviso' ×250",
                                "0.002 winGetText('[active]') = '' ×250",
                                "1.000 winGetTitle('[active]') = 'Aviso'",
                                "1.002 winGetText('[active]') = 'Clique OK\\n'",
                            }));
}

TEST_F(IdiomTest, WaitPausesItsMissPauseAndMayReadTheTitleAlone) {
    janelaEm(2.5, "Gerenciador de Atualizações");
    esperaEmPrimeiroPlano(
        {.ramos = {{tituloContem("Gerenciador de Atualizações"), nullptr, After::Sai}}, .pausaNaFalta = 1});
    EXPECT_EQ(transcrito(), (Linhas{
                                "0.000 winGetTitle('[active]') = '' ×3",
                                "0.002 winGetText('[active]') = '' ×3",
                                "0.004 pausa(1) ×3",
                                "3.012 winGetTitle('[active]') = 'Gerenciador de Atualizações'",
                                "3.014 winGetText('[active]') = ''",
                            }));

    transcript().restart();
    sim().desktop().windows()[0]->close();
    janelaEm(0.5, "Gerenciador de Atualizações");
    esperaTitulo("Gerenciador de Atualizações", ReadingMode::SoTitulo);
    EXPECT_EQ(transcrito(), (Linhas{
                                "0.000 winGetTitle('[active]') = '' ×249",
                                // read from 0.498, it answers at 0.5, when the window shows
                                "0.498 winGetTitle('[active]') = 'Gerenciador de Atualizações'",
                            }));
}

TEST_F(IdiomTest, WaitTestsBranchesInOrderAndRepeatsTheBranchesThatStay) {
    // An installer page that holds both texts until 2 s after its button's third press, and a
    // security dialog that shows meanwhile, answered by {DOWN}{ENTER}.
    auto& assistente =
        janelaEm(0, "Assistente de Instalação", {"O assistente irá criar", "Para completar a instalação do Solvena"});
    int cliques = 0;
    assistente.add("TNewButton", "Avançar").onClick = [&] {
        if (++cliques == 3) assistente.after(2.0, [&] { assistente.control("Static1")->visible = false; });
    };
    auto& seguranca = janelaEm(1.25, "Segurança do Windows", {"Deseja instalar este software?"});
    seguranca.onKey = [&seguranca](const KeyStroke& k) {
        if (k.name == "ENTER") seguranca.close();
    };

    const auto ramo = esperaEmPrimeiroPlano({
        .ramos =
            {
                {tituloContem("Segurança do Windows"),
                 [] {
                     pausa(1);
                     teclas("{DOWN}");
                     pausa(0.1);
                     teclas("{ENTER}");
                     pausa(0.1);
                 },
                 After::Continua},
                {tituloETextoContem("Assistente de Instalação", "O assistente irá criar"),
                 [] {
                     pausa(1);
                     for (int i = 0; i < 3; ++i) {
                         clique("[CLASSNN:TNewButton1]");
                         pausa(0.1);
                     }
                 },
                 After::Continua},
                {tituloETextoContem("Assistente de Instalação", "Para completar a instalação do Solvena"),
                 [] { pausa(1); }, After::Sai},
            },
        .pausaNaFalta = 1,
    });
    EXPECT_EQ(ramo, 2u);
    EXPECT_EQ(transcript().actions(), (Linhas{
                                          // b, not c: the page holds both texts
                                          "0.004 pausa(1)",
                                          "1.004 controlClick('', '[CLASSNN:TNewButton1]')",
                                          "1.006 pausa(0.1)",
                                          "1.106 controlClick('', '[CLASSNN:TNewButton1]')",
                                          "1.108 pausa(0.1)",
                                          "1.208 controlClick('', '[CLASSNN:TNewButton1]')",
                                          "1.210 pausa(0.1)",
                                          // a: the dialog that showed at 1.25
                                          "1.314 pausa(1)",
                                          "2.314 sendKeys('{DOWN}')",
                                          "2.316 pausa(0.1)",
                                          "2.416 sendKeys('{ENTER}')",
                                          "2.418 pausa(0.1)",
                                          // b again, at once: the page has not changed yet
                                          "2.522 pausa(1)",
                                          "3.522 controlClick('', '[CLASSNN:TNewButton1]')",
                                          "3.524 pausa(0.1)",
                                          "3.624 controlClick('', '[CLASSNN:TNewButton1]')",
                                          "3.626 pausa(0.1)",
                                          "3.726 controlClick('', '[CLASSNN:TNewButton1]')",
                                          "3.728 pausa(0.1)",
                                          // c: the last text alone, since 3.21
                                          "3.832 pausa(1)",
                                      }));
}

TEST_F(IdiomTest, WaitFailsAtItsLimitAndPassesReadFailuresOn) {
    try {
        esperaEmPrimeiroPlano(
            {.ramos = {{tituloContem("Aviso"), nullptr, After::Sai}}, .limite = janelaNaoApareceu("Aviso", 2)});
        FAIL() << "the wait did not end";
    } catch (const TimeoutError& e) {
        EXPECT_STREQ(e.what(), "Janela 'Aviso' não apareceu dentro do tempo limite.");
    }
    // The last pass starts at 2 s, not after.
    EXPECT_EQ(transcrito(),
              (Linhas{"0.000 winGetTitle('[active]') = '' ×501", "0.002 winGetText('[active]') = '' ×501"}));

    janelaEm(0, "Aviso");
    sim().desktop().failNext("winGetText");
    EXPECT_THROW(esperaTitulo("Aviso"), AutomationError);
}

TEST_F(IdiomTest, TitleWaitIsBoundedByTheWindowLimit) {
    platform::installMachine(&sim());  // 300 000 reads: not worth a transcript
    const double inicio = clock().now();
    try {
        esperaTitulo("Agente de Comunicação");
        FAIL() << "the wait did not end";
    } catch (const TimeoutError& e) {
        EXPECT_STREQ(e.what(), "Janela 'Agente de Comunicação' não apareceu dentro do tempo limite.");
    }
    EXPECT_NEAR(clock().now() - inicio, limites::JANELA_APARECER, 0.01);
}

// The session locks while a script waits, sweeps, clicks or types: the idiom fails at once saying
// so, instead of waiting out its limit for windows that a locked session never shows.
TEST_F(IdiomTest, ALockedSessionEndsEveryIdiomAtOnceSayingSo) {
    platform::installMachine(&sim());
    struct Caso {
        const char* nome;
        double bloqueiaEm;
        std::function<void()> idioma;
    };
    const Caso casos[] = {
        {"espera", 5, [] { esperaTitulo("Agente de Comunicação"); }},
        {"varredura que tenta de novo", 5,
         [] {
             varreDialogos({.limite = 60,
                            .dialogos = {{tituloContem("Erro"), nullptr}},
                            .regraDeFalha = FailureRule::TentaDeNovo,
                            .pausaEntrePassadas = 0.5});
         }},
        {"clique", 0, [] { clique("[CLASSNN:Button1]"); }},
        {"teclas", 0, [] { teclas("{ENTER}"); }},
        {"texto", 0, [] { teclasLiterais("abc"); }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto& janela = janelaEm(0, "Bloco de notas");
        janela.add("Button", "OK");
        sim().shell().setInputDesktopIsUsers(true);
        if (c.bloqueiaEm > 0) sim().desktop().after(c.bloqueiaEm, [this] { sim().shell().setInputDesktopIsUsers(false); });
        else sim().shell().setInputDesktopIsUsers(false);
        const double inicio = clock().now();
        try {
            c.idioma();
            ADD_FAILURE() << "o idioma terminou com a sessão bloqueada";
        } catch (const SessionLockedError& e) {
            EXPECT_NE(std::string(e.what()).find("A sessão do Windows foi bloqueada"), std::string::npos) << e.what();
        }
        EXPECT_LT(clock().now() - inicio, c.bloqueiaEm + 1.5);
        janela.close();
    }
    sim().shell().setInputDesktopIsUsers(true);
}

// --- A click ---

// A click brings up a page that the program builds a moment later (on a loaded machine, later
// than the script's pause): the next click waits for its control, and fails naming it when it
// never comes. A window that is not there fails at once, as before.
TEST_F(IdiomTest, AClickWaitsWithinItsBoundForAControlThePageStillBuilds) {
    platform::installMachine(&sim());
    auto& w = janelaEm(0, "Assistente");
    int cliques = 0;
    sim().desktop().after(0.35, [&] { w.add("Button", "Avançar").onClick = [&] { ++cliques; }; });
    double inicio = clock().now();
    clique("[CLASSNN:Button1]");
    EXPECT_EQ(cliques, 1);
    EXPECT_GE(clock().now() - inicio, 0.35);
    EXPECT_LT(clock().now() - inicio, 0.35 + limites::CONTROLE_AUSENTE_PASSO + 1e-6);

    inicio = clock().now();
    try {
        clique("[CLASSNN:Button2]");
        ADD_FAILURE() << "a click on a control that never comes should fail";
    } catch (const ControlNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Controle '[CLASSNN:Button2]' não encontrado na janela 'Assistente'.");
    }
    EXPECT_NEAR(clock().now() - inicio, limites::CONTROLE_AUSENTE, limites::CONTROLE_AUSENTE_PASSO + 1e-6);

    inicio = clock().now();
    EXPECT_THROW(clique("[CLASSNN:Button1]", "Outra janela"), AutomationError);
    EXPECT_LT(clock().now() - inicio, limites::CONTROLE_AUSENTE_PASSO);
    EXPECT_EQ(cliques, 1);
}

// --- The dialog sweep ---

TEST_F(IdiomTest, SweepWithoutItsDialogEndsAtTheFirstPassThatStartsAfterItsLimit) {
    const auto respondidos = varreDialogos({
        .limite = 3,
        .dialogos = {{tituloContem("Atenção"),
                      [] {
                          pausa(1);
                          clique("[CLASSNN:Button1]");
                      }}},
    });
    EXPECT_TRUE(respondidos.empty());
    // Passes at 0, 0.004, … 3.000: the one at exactly 3 s still runs.
    EXPECT_EQ(transcrito(),
              (Linhas{"0.000 winGetTitle('[active]') = '' ×751", "0.002 winGetText('[active]') = '' ×751"}));
    EXPECT_NEAR(transcript().time(), 3.004, 1e-9);
}

TEST_F(IdiomTest, SweepAnswersEachDialogOnceAndOnePerPass) {
    // Two dialogs whose conditions both hold on one window: one per pass, in the sweep's order.
    // The "Atenção" dialog shows again after its answer: it is not answered twice.
    auto& atencao = dialogoEm(0.1, "Atenção - Aviso");
    atencao.control("Button1")->onClick = [&] {
        atencao.hide();
        atencao.after(0.5, [&] { atencao.show(); });
    };
    const auto respondidos = varreDialogos({
        .limite = 3,
        .dialogos =
            {
                {tituloContem("Atenção"),
                 [] {
                     pausa(1);
                     clique("[CLASSNN:Button1]");
                 }},
                {tituloContem("Aviso"), [] { pausa(1); }},
                {tituloContem("Erro"), [] { clique("[CLASSNN:Button1]"); }},  // never shows
            },
        .pausaEntrePassadas = 0.5,
    });
    EXPECT_EQ(respondidos, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(transcrito(),
              (Linhas{
                  "0.000 winGetTitle('[active]') = ''", "0.002 winGetText('[active]') = ''", "0.004 pausa(0.5)",
                  "0.504 winGetTitle('[active]') = 'Atenção - Aviso'", "0.506 winGetText('[active]') = 'OK\\n'",
                  "0.508 pausa(1)",  // dialog a
                  "1.508 controlClick('', '[CLASSNN:Button1]')", "1.510 pausa(0.5)",
                  "2.010 winGetTitle('[active]') = 'Atenção - Aviso'",  // shown again at 2.010
                  "2.012 winGetText('[active]') = 'OK\\n'",
                  "2.014 pausa(1)",  // dialog b, in the next pass
                  "3.014 pausa(0.5)",
                  // 3.514 > 3: no further pass, though "Atenção" is still there
              }));
}

TEST_F(IdiomTest, SweepFailureRules) {
    struct Caso {
        const char* nome;
        FailureRule regra;
        Linhas esperado;
        std::vector<std::size_t> respondidos;
    };
    const Caso casos[] = {
        {"end: the failed read ends the sweep", FailureRule::Termina, {"0.000 winGetTitle('[active]') falhou"}, {}},
        {"retry: the failed read is tried again at once, without the pass pause",
         FailureRule::TentaDeNovo,
         {"0.000 winGetTitle('[active]') falhou", "0.002 winGetTitle('[active]') = 'Erro'",
          "0.004 winGetText('[active]') = 'OK\\n'", "0.006 controlClick('', '[CLASSNN:Button1]')", "0.008 pausa(0.5)"},
         {0}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto& erro = dialogoEm(0, "Erro");
        sim().desktop().failNext("winGetTitle");
        transcript().restart();
        const auto respondidos = varreDialogos({
            .limite = 3,
            .dialogos = {{tituloContem("Erro"), [] { clique("[CLASSNN:Button1]"); }}},
            .regraDeFalha = caso.regra,
            .pausaEntrePassadas = 0.5,
        });
        EXPECT_EQ(respondidos, caso.respondidos);
        EXPECT_EQ(transcrito(), caso.esperado);
        erro.close();
    }
}

TEST_F(IdiomTest, SweepRowsThatFailLeaveTheDialogUnansweredUnderRetry) {
    // The first click fails (the program did not take it); the next pass answers again. (A button
    // that is not there yet is waited for by the click itself: see the click's own test.)
    dialogoEm(0, "Aviso");
    sim().desktop().failNext("controlClick");
    const auto respondidos = varreDialogos({
        .limite = 10,
        .dialogos = {{tituloContem("Aviso"),
                      [] {
                          pausa(0.3);
                          clique("[CLASSNN:Button1]");
                      }}},
        .regraDeFalha = FailureRule::TentaDeNovo,
        .pausaEntrePassadas = 0.5,
    });
    EXPECT_EQ(respondidos, std::vector<std::size_t>{0});
    EXPECT_EQ(transcript().actions(), (Linhas{
                                          "0.004 pausa(0.3)", "0.304 controlClick('', '[CLASSNN:Button1]') falhou",
                                          "0.310 pausa(0.3)", "0.610 controlClick('', '[CLASSNN:Button1]')",
                                          "0.612 pausa(0.5)",  // every pass ends with its pause
                                      }));
}

TEST_F(IdiomTest, SweepComparesTimeOnlyAtTheStartOfAPass) {
    // Dialog a's rows carry the sweep past its limit; b, visible by then, is not answered.
    dialogoEm(0, "Atenção");
    dialogoEm(2, "Backup");
    const auto respondidos = varreDialogos({
        .limite = 1,
        .dialogos = {{tituloContem("Atenção"),
                      [] {
                          pausa(2);
                          clique("[CLASSNN:Button1]");
                      }},
                     {tituloContem("Backup"), [] { clique("[CLASSNN:Button1]"); }}},
    });
    EXPECT_EQ(respondidos, std::vector<std::size_t>{0});
    EXPECT_EQ(transcript().actions(), (Linhas{"0.004 pausa(2)", "2.004 controlClick('', '[CLASSNN:Button1]')"}));
}

TEST_F(IdiomTest, SweepFurtherReadsComeAfterTitleAndTextOnEveryPass) {
    // "Aviso" is answered only when its second Static says "Sua versão". The further read fails
    // while no "Aviso" window is there; it counts as an empty text, not as a failure of the pass
    // (which, under the rule "end", would end the sweep).
    auto& atencao = janelaEm(0, "Atenção", {"Outra mensagem"});
    atencao.after(0.007, [&] { atencao.close(); });
    auto& outro = janelaEm(0.007, "Aviso", {"Atenção", "Outra mensagem"});
    outro.after(0.013, [&] { outro.close(); });
    janelaEm(0.013, "Aviso", {"Atenção", "Sua versão está desatualizada"}).add("Button", "OK");
    const auto respondidos = varreDialogos({
        .limite = 10,
        .dialogos = {{[](const Reading& l) {
                          return contem(l.titulo, "Aviso") && contem(l.extras.at(0), "Sua versão");
                      },
                      [] { clique("[CLASSNN:Button1]"); }}},
        .regraDeFalha = FailureRule::Termina,
        .leiturasExtras = {[] {
            try {
                return platform::machine().desktop().controlGetText("Aviso", "[CLASSNN:Static2]");
            } catch (const AutomationError&) {
                return std::string{};
            }
        }},
    });
    EXPECT_EQ(respondidos, std::vector<std::size_t>{0});
    EXPECT_EQ(transcript().lines(),
              (Linhas{
                  "0.000 winGetTitle('[active]') = 'Atenção'",
                  "0.002 winGetText('[active]') = 'Outra mensagem\\n'",
                  "0.004 controlGetText('Aviso', '[CLASSNN:Static2]') falhou",
                  "0.006 winGetTitle('[active]') = 'Aviso'",
                  "0.008 winGetText('[active]') = 'Atenção\\nOutra mensagem\\n'",
                  "0.010 controlGetText('Aviso', '[CLASSNN:Static2]') = 'Outra mensagem'",
                  "0.012 winGetTitle('[active]') = 'Aviso'",
                  "0.014 winGetText('[active]') = 'Atenção\\nSua versão está desatualizada\\nOK\\n'",
                  "0.016 controlGetText('Aviso', '[CLASSNN:Static2]') = 'Sua versão está desatualizada'",
                  "0.018 controlClick('', '[CLASSNN:Button1]')",
              }));
}

// --- Bounded polls ---

TEST_F(IdiomTest, ADeadlineIsReachedOnItsBoundAndPassedOnlyBeyondIt) {
    struct Caso {
        const char* nome;
        std::vector<double> pausas;
        bool alcancado;
        bool passou;
    };
    const Caso casos[] = {
        {"nothing yet", {}, false, false},
        {"just short", {2.999}, false, false},
        // Thirty pauses of 0.1 s do not sum to 3 exactly in binary; to the microsecond they do.
        {"on the bound by a sum of pauses", std::vector<double>(30, 0.1), true, false},
        {"on the bound at once", {3}, true, false},
        {"a millisecond beyond", {3.001}, true, true},
    };
    for (const auto& c : casos) {
        const Deadline prazo(3);
        for (double p : c.pausas) clock().pause(p);
        EXPECT_EQ(prazo.alcancado(), c.alcancado) << c.nome;
        EXPECT_EQ(prazo.passou(), c.passou) << c.nome;
    }
}

}  // namespace trevalo::test
