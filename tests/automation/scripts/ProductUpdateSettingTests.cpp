// configSolvenaAtualiza against the model of the product, on its transcript.
//
// Times: every desktop operation costs 0.002 s. The login shows 2.001 s after the launch; after
// "Conectar" the version "Aviso" shows at +1.001, each later dialog 0.501 s after the one before
// it is answered, and the main window 1.001 s after the last; "Configurar Atualização" opens
// 0.501 s after "t", and each closing dialog 0.501 s after the key or the answer before it.
#include <gtest/gtest.h>

#include <algorithm>

#include "automation/scripts/ProductUpdateSetting.h"
#include "run/Settings.h"
#include "office/ProductUpdateSettingModel.h"
#include "platform/sim/SimPrograms.h"
#include "support/RecordingDesktop.h"

namespace trevalo::test {

using namespace platform::sim;
using namespace office;

namespace {

const char* const PRODUTO = "C:\\Reruzire\\contabil.exe";
const char* const SUCESSO = "Utilitário Configurar Atualização no Solvena configurado com sucesso!";
const std::string FALHA = "Não foi possível configurar o utilitário Configurar Atualização dentro do Solvena. ";
// Characters of the key notation: typed as notation they would be shift, alt, control and Tab.
const std::string SENHA = "S3+nh@!{TAB}^x";

void defineConta(const std::string& usuario, const std::string& senha) {
    Settings s;
    s.PRODUCT_LOGIN_USER = usuario;
    s.PRODUCT_LOGIN_PASS = senha;
    definirSettings(s);
}

// The transcript's actions from the first that begins with `inicio` to the first that begins
// with `fim` (excluded).
std::vector<std::string> trecho(const std::vector<std::string>& acoes, const std::string& inicio,
                                const std::string& fim) {
    const auto de = std::find_if(acoes.begin(), acoes.end(), [&](const auto& a) { return a.rfind(inicio, 0) == 0; });
    const auto ate = std::find_if(de, acoes.end(), [&](const auto& a) { return a.rfind(fim, 0) == 0; });
    return {de, ate};
}

}  // namespace

class ProductUpdateSetting : public RecordedMachineTest {
protected:
    void SetUp() override {
        RecordedMachineTest::SetUp();
        writeFile(onDriveC(PRODUTO), "MZ");
        defineConta("tolvipa", SENHA);
        sim().network().setLocal("Srv-Contab01", "192.168.10.57");
    }
    void TearDown() override {
        definirSettings(Settings{});
        RecordedMachineTest::TearDown();
    }
    std::shared_ptr<const ProductUpdateSettingRecord> produto(ProductUpdateSettingOptions opcoes = {}) {
        opcoes.senha = SENHA;
        return registrarContabil(sim(), std::move(opcoes));
    }
    void naoVazaASenha() {
        ASSERT_NE(runLogBytes().find("Abrindo o Solvena..."), std::string::npos);
        EXPECT_EQ(runLogBytes().find(SENHA), std::string::npos);
        for (const auto& e : events) EXPECT_EQ(e.find(SENHA), std::string::npos) << e;
    }
};

TEST_F(ProductUpdateSetting, EveryRowRunsWithItsPauseAndTheProductIsConfigured) {
    const auto registro = produto();
    EXPECT_TRUE(configSolvenaAtualiza());

    EXPECT_EQ(transcript().actions(),
              (std::vector<std::string>{
                  "0.000 log 'Abrindo o Solvena...'",
                  "2.004 pausa(1)",                             // 1: the login seen at 2.002
                  "3.004 controlClick('', '[CLASSNN:Edit1]')",  // 2
                  "3.006 pausa(0.1)",
                  "3.106 sendKeys('{HOME}')",  // 3
                  "3.108 pausa(0.1)",
                  "3.208 sendKeys('+{END}')",  // 4
                  "3.210 pausa(0.1)",
                  "3.310 sendKeys('tolvipa', literal)",  // 5
                  "3.312 pausa(0.1)",
                  "3.412 controlClick('', '[CLASSNN:Edit2]')",  // 6
                  "3.414 pausa(0.1)",
                  "3.514 sendKeys('{HOME}')",  // 7
                  "3.516 pausa(0.1)",
                  "3.616 sendKeys('+{END}')",  // 8
                  "3.618 pausa(0.1)",
                  "3.718 sendKeys('" + SENHA + "', literal)",  // 9
                  "3.720 pausa(0.1)",
                  "3.820 controlClick('', '[CLASSNN:Edit3]')",  // 10
                  "3.822 pausa(0.1)",
                  "3.922 sendKeys('{HOME}')",  // 11
                  "3.924 pausa(0.1)",
                  "4.024 sendKeys('+{END}')",  // 12
                  "4.026 pausa(0.1)",
                  "4.126 sendKeys('Reruzire')",  // 13
                  "4.128 pausa(0.1)",
                  "4.228 controlClick('', '[CLASSNN:Button4]')",  // 14
                  "4.230 pausa(1)",
                  // 15, dialog a: the version "Aviso" (5.231) seen at 5.232
                  "5.236 pausa(1)",
                  "6.236 controlClick('', '[CLASSNN:Button1]')",
                  "6.238 pausa(0.5)",
                  // dialog b: "Cópia de segurança" (6.739) seen at 6.740; its "Aviso" shows at 9.249
                  "6.744 pausa(1)",
                  "7.744 controlClick('', '[CLASSNN:Button2]')",
                  "7.746 pausa(1)",
                  "8.746 controlClick('', '[CLASSNN:Button7]')",
                  "8.752 pausa(1)",                                // b1: not there yet, the miss pause
                  "9.756 pausa(1)",                                // seen at 9.754
                  "10.756 controlClick('', '[CLASSNN:Button1]')",  // b2
                  "10.758 pausa(0.5)",                             // the pass pause; both answered, the sweep ends
                  // 16: the main window shows at 11.759
                  "11.260 pausa(0.5)",
                  "11.766 winActivateByHandle(65616)",
                  "11.768 pausa(0.5)",
                  "12.268 pausa(0.5)",
                  "12.770 pausa(0.3)",      // 17: "TOLVIPA" at the first look
                  "13.070 sendKeys('!u')",  // 18
                  "13.072 pausa(0.1)",
                  "13.172 sendKeys('t')",  // 19
                  "13.174 pausa(0.5)",
                  "13.682 winActivateByHandle(65632)",  // 20: the window (13.675) found at once
                  "13.684 pausa(0.3)",
                  "13.984 pausa(0.3)",
                  "14.286 controlClick('', '[CLASSNN:Button3]')",  // 22, after 21 answered "0"
                  "14.288 pausa(0.2)",
                  "14.488 controlClick('', '[CLASSNN:Edit2]')",  // 23
                  "14.490 pausa(0.1)",
                  "14.590 sendKeys('{HOME}')",  // 24
                  "14.592 pausa(0.1)",
                  "14.692 sendKeys('+{END}')",  // 25
                  "14.694 pausa(0.1)",
                  "14.794 sendKeys('\\\\Srv-Contab01\\Atualiza', literal)",  // 26
                  "14.796 pausa(0.1)",
                  "14.896 controlClick('', '[CLASSNN:Button7]')",  // 27
                  "14.898 pausa(3)",
                  "17.898 controlClick('', '[CLASSNN:Button9]')",  // 28
                  "17.900 pausa(1)",
                  "18.900 sendKeys('!c')",  // 29
                  "18.902 pausa(0.1)",
                  "19.002 sendKeys('s')",  // 30
                  "19.004 pausa(0.1)",
                  "19.104 sendKeys('s')",  // 31
                  "19.106 pausa(0.1)",
                  "19.206 sendKeys('{ENTER}')",  // 32
                  "19.208 pausa(1)",
                  // 33: "Atenção" (19.709), "Backup" (21.715), "Sair" (23.221), no pass pause
                  "20.212 pausa(1)",
                  "21.212 controlClick('[active]', '[CLASSNN:Button2]')",
                  "21.718 pausa(1)",
                  "22.718 controlClick('[active]', '[CLASSNN:Button2]')",
                  "23.224 pausa(1)",
                  "24.224 controlClick('[active]', '[CLASSNN:Button1]')",
                  "24.226 pausa(0.1)",
                  std::string("24.326 log '") + SUCESSO + "'",
              }));
    // Sweep 15 reads "Aviso"'s Static2 on every pass; without an "Aviso" the read counts as "".
    EXPECT_EQ(transcript().only({"controlGetText"}),
              (std::vector<std::string>{
                  "5.234 controlGetText('Aviso', '[CLASSNN:Static2]') = 'Sua versão (2024.10.1) está desatualizada. "
                  "Atualize o sistema.'",
                  "6.742 controlGetText('Aviso', '[CLASSNN:Static2]') falhou",
              }));
    EXPECT_EQ(transcript().only({"controlCommand"}),
              std::vector<std::string>{"14.284 controlCommand('', '[CLASSNN:Button3]', 'IsChecked') = '0'"});

    // What the product was given: the old field contents replaced, the password exactly as set.
    EXPECT_EQ(sim().shell().calls().at(0).file, PRODUTO);
    EXPECT_EQ(registro->parametros, "/folha");
    EXPECT_EQ(registro->tentativasDeLogin, 1);
    EXPECT_EQ(registro->usuario, "tolvipa");
    EXPECT_TRUE(registro->senhaConferiu);
    EXPECT_EQ(registro->base, "Reruzire");
    EXPECT_EQ(registro->dialogos, (std::vector<std::string>{"Aviso: OK", "Cópia de segurança: Não fazer agora",
                                                            "Aviso: OK", "Atenção: Não", "Backup: Não", "Sair: Sim"}));
    EXPECT_EQ(registro->gravacoes, 1);
    EXPECT_TRUE(registro->atualizacaoMarcada);
    EXPECT_EQ(registro->localDaAtualizacao, "\\\\Srv-Contab01\\Atualiza");
    EXPECT_EQ(sim().registry().readLocalMachine(CHAVE_CONTABIL, "LocalDaAtualizacao").text,
              "\\\\Srv-Contab01\\Atualiza");
    EXPECT_EQ(sim().registry().readLocalMachine(CHAVE_CONTABIL, "AtualizacaoPelaRede").dword, 1u);
    EXPECT_TRUE(registro->encerrado);
    EXPECT_EQ(logs(), (std::vector<std::string>{"Abrindo o Solvena...", SUCESSO}));
    naoVazaASenha();
}

TEST_F(ProductUpdateSetting, ACheckBoxAlreadyCheckedIsNotClickedAndRow22LeavesNoPause) {
    const auto registro = produto({.atualizacaoMarcada = true});
    EXPECT_TRUE(configSolvenaAtualiza());
    EXPECT_EQ(transcript().only({"controlCommand"}),
              std::vector<std::string>{"14.284 controlCommand('', '[CLASSNN:Button3]', 'IsChecked') = '1'"});
    EXPECT_EQ(trecho(transcript().actions(), "13.984", "14.388"),
              (std::vector<std::string>{"13.984 pausa(0.3)", "14.286 controlClick('', '[CLASSNN:Edit2]')",
                                        "14.288 pausa(0.1)"}));
    EXPECT_TRUE(registro->atualizacaoMarcada);
}

TEST_F(ProductUpdateSetting, WithoutDialogsAfterTheLoginTheSweepLastsItsTenSecondsAndClicksNothing) {
    produto({.avisoDeVersao = false, .copiaDeSeguranca = false});
    EXPECT_TRUE(configSolvenaAtualiza());
    // Passes of three reads (0.006 s) and the 0.5 s pause from 5.230: the 21st would begin at
    // 15.350, more than 10 s in, so the sweep ends there and row 16 finds the main window at once.
    std::vector<std::string> esperado;
    for (int i = 0; i < 20; ++i) {
        char linha[48];
        std::snprintf(linha, sizeof linha, "%.3f pausa(0.5)", 5.236 + 0.506 * i);
        esperado.push_back(linha);
    }
    esperado.push_back("15.356 winActivateByHandle(65568)");
    EXPECT_EQ(trecho(transcript().actions(), "5.236", "15.358"), esperado);
    EXPECT_EQ(transcript().only({"controlGetText"}).size(), 20u);
}

TEST_F(ProductUpdateSetting, AFailingReadInSweep15IsTriedAgainAtOnce) {
    produto({.avisoDeVersao = false, .copiaDeSeguranca = false});
    // Armed during the pause after row 14: the sweep's first title read (5.230) fails.
    sim().desktop().after(5.0, [this] { sim().desktop().failNext("winGetTitle", 1, "Acesso negado."); });
    EXPECT_TRUE(configSolvenaAtualiza());
    const auto linhas = transcript().lines();
    const auto de = std::find(linhas.begin(), linhas.end(), "5.230 winGetTitle('[active]') falhou");
    ASSERT_NE(de, linhas.end());
    EXPECT_EQ(
        std::vector<std::string>(de + 1, de + 5),
        (std::vector<std::string>{"5.232 winGetTitle('[active]') = 'Solvena Folha 2024 - Reruzire'",
                                  "5.234 winGetText('[active]') = 'Solvena Folha\\nEmpresa: Reruzire\\n"
                                  "Usuário: TOLVIPA\\n'",
                                  "5.236 controlGetText('Aviso', '[CLASSNN:Static2]') falhou", "5.238 pausa(0.5)"}));
}

TEST_F(ProductUpdateSetting, AnAvisoWithoutSuaVersaoIsNotAnsweredAndTheMainWindowNeverComes) {
    const auto registro = produto({.textoDoAviso = "Manutenção programada para sábado.", .copiaDeSeguranca = false});
    EXPECT_FALSE(configSolvenaAtualiza());
    // Nothing clicked after "Conectar"; the sweep's 10 s, then 60 s of looking for the main window.
    EXPECT_EQ(transcript().only({"controlClick"}).back(), "4.228 controlClick('', '[CLASSNN:Button4]')");
    EXPECT_EQ(logs().back(), FALHA + "Janela 'Solvena Folha' não apareceu dentro do tempo limite.");
    EXPECT_TRUE(registro->dialogos.empty());
}

TEST_F(ProductUpdateSetting, AFailureTextThatCarriesThePasswordIsLoggedWithoutIt) {
    produto();
    // Row 9's keystrokes (3.718) fail with a text that repeats what they were given.
    sim().desktop().after(3.7, [this] {
        sim().desktop().failNext("sendKeys", 1, "Falha ao digitar '" + SENHA + "' na janela 'Conectando ...'.");
    });
    EXPECT_FALSE(configSolvenaAtualiza());
    EXPECT_EQ(transcript().only({"sendKeys"}).back(), "3.718 sendKeys('" + SENHA + "', literal) falhou");
    EXPECT_EQ(logs().back(), FALHA + "Falha ao digitar '****' na janela 'Conectando ...'.");
    naoVazaASenha();
}

TEST_F(ProductUpdateSetting, AWindowInFrontOfTheUpdateSettingFailsRow21WithTheMissingControl) {
    const auto registro = produto({.avisoDeVersao = false, .copiaDeSeguranca = false});
    // Between row 20 (activation at 17.272) and row 21 (17.874).
    sim().desktop().after(17.5, [this] {
        auto& lembrete = sim().desktop().open<SimWindow>("Lembrete");
        lembrete.add("Static", "Reunião às 10h.");
        lembrete.add("Button", "OK");
    });
    EXPECT_FALSE(configSolvenaAtualiza());
    EXPECT_EQ(logs().back(), FALHA + "Controle '[CLASSNN:Button3]' não encontrado na janela 'Lembrete'.");
    EXPECT_EQ(registro->gravacoes, 0);
}

// Activation of the found window: by handle, else by its title; a failing activation by title
// fails the step.
TEST_F(ProductUpdateSetting, AFailedActivationByHandleFallsBackToTheTitle) {
    produto({.avisoDeVersao = false, .copiaDeSeguranca = false});
    sim().desktop().after(15.0, [this] { sim().desktop().failNext("winActivateByHandle"); });
    EXPECT_TRUE(configSolvenaAtualiza());
    EXPECT_EQ(trecho(transcript().actions(), "15.356", "15.860"),
              (std::vector<std::string>{"15.356 winActivateByHandle(65568) falhou",
                                        "15.358 winActivate('Solvena Folha 2024 - Reruzire')", "15.360 pausa(0.5)"}));
}

TEST_F(ProductUpdateSetting, AFailedActivationByTitleFailsTheStep) {
    produto({.avisoDeVersao = false, .copiaDeSeguranca = false});
    sim().desktop().after(15.0, [this] {
        sim().desktop().failNext("winActivateByHandle");
        sim().desktop().failNext("winActivate", 1, "Acesso negado.");
    });
    EXPECT_FALSE(configSolvenaAtualiza());
    EXPECT_EQ(logs().back(), FALHA + "Acesso negado.");
}

// Sweep 33: whatever it meets, the step succeeds; the success line comes only with "Sair".
struct Saida {
    const char* nome;
    ProductUpdateSettingOptions opcoes;
    bool leituraFalha;  // the sweep's first read fails
    std::string ultimaLinha;
};

void PrintTo(const Saida& caso, std::ostream* os) {
    *os << caso.nome;
}

class ProductUpdateSettingClosing : public ProductUpdateSetting, public ::testing::WithParamInterface<Saida> {};

TEST_P(ProductUpdateSettingClosing, EndsWithoutClickOrSuccessLine) {
    const auto& caso = GetParam();
    auto opcoes = caso.opcoes;
    opcoes.avisoDeVersao = opcoes.copiaDeSeguranca = false;
    produto(opcoes);
    // Without dialogs after the login, sweep 15 takes its 10 s and sweep 33 begins at 23.798.
    if (caso.leituraFalha) sim().desktop().after(23.5, [this] { sim().desktop().failNext("winGetTitle"); });

    EXPECT_TRUE(configSolvenaAtualiza());
    EXPECT_EQ(logs(), std::vector<std::string>{"Abrindo o Solvena..."});
    EXPECT_EQ(transcript().actions().back(), "22.798 pausa(1)");  // after row 32, nothing but reads
    EXPECT_EQ(transcript().lines().back(), caso.ultimaLinha);
}

INSTANTIATE_TEST_SUITE_P(Sweep33, ProductUpdateSettingClosing,
                         ::testing::Values(
                             // An "Atenção" about something else is passed over for the sweep's 10 s: its last pass
                             // began at 33.798, the next would begin more than 10 s in.
                             Saida{
                                 "AtencaoDeOutroAssunto",
                                 {.textoDaAtencao = "Existem lançamentos pendentes."},
                                 false,
                                 "33.800 winGetText('[active]') = '\\nExistem lançamentos pendentes.\\nSim\\nNão\\n'"},
                             // No dialog on leaving: the product closes at once and the sweep reads an empty desktop.
                             Saida{"NenhumDialogo",
                                   {.atencaoBackupEmNuvem = false, .perguntaBackup = false, .perguntaSair = false},
                                   false,
                                   "33.800 winGetText('[active]') = ''"},
                             // Rule end: the first failing read ends the sweep.
                             Saida{"LeituraFalha", {}, true, "23.798 winGetTitle('[active]') falhou"}),
                         [](const auto& info) { return std::string(info.param.nome); });

// The three bounded waits of the step: each looks every 0.5 s while less than its limit has
// passed since it began, and fails the step with its own text at the first look that would begin
// at the limit or later.
struct EsperaLimitada {
    const char* nome;
    const char* usuario;  // in the settings and accepted by the product
    bool senhaCerta;      // the product accepts the password of the settings
    ProductUpdateSettingOptions opcoes;
    std::string mensagem;
    double inicio;  // when the wait began
    double falha;   // when the step logged its failure
};

void PrintTo(const EsperaLimitada& caso, std::ostream* os) {
    *os << caso.nome;
}

class ProductUpdateSettingTimeouts : public ProductUpdateSetting,
                                     public ::testing::WithParamInterface<EsperaLimitada> {};

TEST_P(ProductUpdateSettingTimeouts, FailsTheStepWithItsTextAtItsLimit) {
    const auto& caso = GetParam();
    defineConta(caso.usuario, SENHA);
    auto opcoes = caso.opcoes;
    opcoes.senha = caso.senhaCerta ? SENHA : "outra";
    const auto registro = registrarContabil(sim(), opcoes);

    EXPECT_FALSE(configSolvenaAtualiza());
    EXPECT_EQ(logs().back(), FALHA + caso.mensagem);
    const auto entradas = transcript().entries();
    ASSERT_FALSE(entradas.empty());
    EXPECT_EQ(entradas.back().text, "log '" + FALHA + caso.mensagem + "'");
    EXPECT_NEAR(entradas.back().time, caso.falha, 1e-6);
    // Nothing but the looks' pauses from the wait's beginning to its failure.
    for (const auto& e : entradas) {
        if (e.time > caso.inicio && e.operation != "log") {
            EXPECT_TRUE(e.operation == "pausa" || e.operation == "enumWindows" || e.operation == "isWindowVisible" ||
                        e.operation == "getWindowText" || e.operation == "winGetText" ||
                        e.operation == "winGetTextByHandle")
                << e.text;
        }
    }
    naoVazaASenha();
}

INSTANTIATE_TEST_SUITE_P(
    Rows16To20, ProductUpdateSettingTimeouts,
    ::testing::Values(
        // Row 16: the wrong password keeps the login and its "Aviso"; after sweep 15 (to 15.350)
        // each look reads both windows (0.010 s) before its pause: the 119th would begin 60.18 s in.
        EsperaLimitada{"JanelaPrincipal",
                       "tolvipa",
                       false,
                       {.avisoDeVersao = false, .copiaDeSeguranca = false},
                       "Janela 'Solvena Folha' não apareceu dentro do tempo limite.",
                       15.350,
                       75.530},
        // Row 17: looks of 0.502 s from 16.358; the name as the product shows it, in capitals.
        EsperaLimitada{"UsuarioEmMaiusculas",
                       "joão",
                       true,
                       {.usuario = "joão", .avisoDeVersao = false, .copiaDeSeguranca = false, .mostraUsuario = false},
                       "Texto 'JOÃO' não apareceu no texto visível dentro do tempo limite.",
                       16.358,
                       46.478},
        // Row 20: looks of 0.506 s (the main window's text is read) from 17.264.
        EsperaLimitada{"JanelaDeConfiguracao",
                       "tolvipa",
                       true,
                       {.avisoDeVersao = false, .copiaDeSeguranca = false, .itemConfigurarAtualizacao = false},
                       "Janela 'Configurar Atualização' não apareceu dentro do tempo limite.",
                       17.264,
                       32.444}),
    [](const auto& info) { return std::string(info.param.nome); });

// Row 1 waits at most ten minutes: without recording, and with slower operations (0.05 s) to
// keep the passes few.
class ProductUpdateSettingLogin : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        writeFile(onDriveC(PRODUTO), "MZ");
        defineConta("tolvipa", SENHA);
        sim().desktop().setOperationCost(0.05);
    }
    void TearDown() override {
        definirSettings(Settings{});
        SimMachineTest::TearDown();
    }
};

TEST_F(ProductUpdateSettingLogin, ALoginTitledWithoutTheBlankIsNeverRecognised) {
    addProgram(sim(), fileNamed("contabil.exe"), [](SimDesktop& d, const std::string&) {
        auto& login = d.open<SimWindow>("Conectando...");
        login.add("Edit");
    });
    EXPECT_FALSE(configSolvenaAtualiza());
    EXPECT_EQ(logs(),
              (std::vector<std::string>{"Abrindo o Solvena...",
                                        FALHA + "Janela 'Conectando ...' não apareceu dentro do tempo limite."}));
    EXPECT_NEAR(clock().now(), 600.1, 1e-6);  // passes of 0.1 s from 0; the one at 600.1 fails
}

}  // namespace trevalo::test
