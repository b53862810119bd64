// The installer and update steps against the models of "Instala.exe" and of the update program,
// launched through the steps themselves, checked on the recording desktop's transcript.
//
// Reading the times: every desktop operation costs 0.002 s. The installer's first page shows at
// 1.501 s after the launch, its pages' checks take 0.501 and 2.001 s; the update's first page
// shows at 0.801 s and the update itself takes 20.001 s (the models' headers have the rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/scripts/InstallerWizards.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "office/InstallerWizardsSetupModel.h"
#include "office/InstallerWizardsUpdateModel.h"
#include "support/CaseNames.h"
#include "support/RecordingDesktop.h"
#include "system/DotNetFramework.h"

namespace trevalo::test {
namespace {

using namespace platform::sim;
using namespace office;
using T = SetupStep::Kind;

constexpr const char* CHAVE_NET35 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";
constexpr const char* INSTALADO = "O sistema Solvena foi instalado com sucesso!";
constexpr const char* ATUALIZADO = "O sistema Solvena foi atualizado com sucesso!";
const std::string FALHA_INSTALACAO = "Não foi possível realizar a instalação. ";
const std::string FALHA_ATUALIZACAO = "Não foi possível realizar a atualização. ";
const std::string JANELA_DO_INSTALADOR = "Assistente de Instalação do Solvena";

// Transcript lines, as the recording desktop writes them.
std::string em(double t, const std::string& s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f ", t);
    return b + s;
}
std::string C(double t, const std::string& controle) {
    return em(t, "controlClick('', '[CLASSNN:" + controle + "]')");
}
std::string P(double t, double s) {
    char b[32];
    std::snprintf(b, sizeof b, "pausa(%g)", s);
    return em(t, b);
}
std::string K(double t, const std::string& keys) {
    return em(t, "sendKeys('" + keys + "')");
}
std::string L(double t, const std::string& msg) {
    return em(t, "log '" + msg + "'");
}

std::vector<std::string> juntar(std::initializer_list<std::vector<std::string>> partes) {
    std::vector<std::string> r;
    for (const auto& p : partes) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Short installations that show every branch: two security dialogs and two components, with file
// copies before, between none, and after.
SetupPlan planoCurto() {
    SetupPlan plano;
    plano.servidor = {{T::Copia, 2.001},
                      {T::Seguranca},
                      {T::Componente, 0, "Servidor Solvena"},
                      {T::Seguranca},
                      {T::Componente, 0, "Agentes Solvena"},
                      {T::Copia, 1.501}};
    plano.estacao = plano.servidor;
    return plano;
}

class Assistentes : public RecordedMachineTest {
protected:
    void SetUp() override {
        RecordedMachineTest::SetUp();
        netFramework35(true);
        // DISM runs only where a test wants it: this one cannot even start, so a run fails the step.
        sim().processes().registerCommand(platform::sim::DISM_DO_SISTEMA, root_.path() / "sem-dism");
        writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Instala.exe"), "MZ");
    }

    void netFramework35(bool instalado) {
        sim().registry().removeKey(CHAVE_NET35);
        if (instalado)
            sim().registry().setValue(
                CHAVE_NET35, "Install",
                platform::RegistryValue{.type = platform::RegistryValue::Type::Dword, .dword = 1});
    }

    std::vector<std::string> abertos() {
        std::vector<std::string> r;
        for (const auto& c : sim().shell().calls()) r.push_back(c.file);
        return r;
    }

    // Times of the reads `op` between `desde` and `ate`.
    std::vector<double> leituras(const std::string& op, double desde, double ate) {
        std::vector<double> r;
        for (const auto& e : transcript().entries())
            if (e.operation == op && e.time >= desde - 1e-9 && e.time <= ate + 1e-9) r.push_back(e.time);
        return r;
    }

    // Every pass of a wait reads the title and, 0.002 s later, the text.
    void cadaPassadaLeTituloETexto(double desde, double ate) {
        const auto titulos = leituras("winGetTitle", desde, ate);
        const auto textos = leituras("winGetText", desde, ate + 0.002);
        ASSERT_EQ(titulos.size(), textos.size());
        for (std::size_t i = 0; i < titulos.size(); ++i) EXPECT_NEAR(textos[i] - titulos[i], 0.002, 1e-6);
    }

    static BaixarArquivos semDownload() {
        return [] {
            ADD_FAILURE() << "download inesperado";
            return false;
        };
    }
};

// --- autoInstalaServidor ----------------------------------------------------------------------

TEST_F(Assistentes, ServerScriptFollowsItsTableThroughEveryBranch) {
    const auto registro = registrarInstalador(sim(), planoCurto());
    EXPECT_TRUE(autoInstalaServidorCom(semDownload()));

    const auto clique = [](double t, const char* c) { return std::vector<std::string>{C(t, c), P(t + 0.002, 0.1)}; };
    EXPECT_EQ(transcript().actions(),
              juntar({
                  {P(1.504, 1)},                           // 1: the wizard seen at 1.500
                  clique(2.504, "TNewButton1"),            // 2
                  clique(2.606, "TNewButton2"),            // 3
                  clique(2.708, "TNewRadioButton1"),       // 4
                  clique(2.810, "TNewButton2"),            // 5
                  clique(2.912, "TNewCheckBox1"),          // 6
                  {C(3.014, "TNewButton2"), P(3.016, 1)},  // 7
                  clique(4.016, "TNewButton3"),            // 8
                  {C(4.118, "TNewButton4"), P(4.120, 3)},  // 9
                  clique(7.120, "TNewCheckBox1"),          // 10
                  clique(7.222, "TNewButton4"),            // 11
                  clique(7.324, "TNewButton5"),            // 12
                  clique(7.426, "TNewButton5"),            // 13
                  clique(7.528, "TNewButton5"),            // 14: the copy runs to 9.531
                  // 15: two passes miss (7.630, 8.634), each followed by its pause
                  {P(7.634, 1), P(8.638, 1)},
                  // a, at the pass of 9.638
                  {P(9.642, 1), K(10.642, "{DOWN}"), P(10.644, 0.1), K(10.744, "{ENTER}"), P(10.746, 0.1)},
                  // b, at once at the pass of 10.846: pause 1 s, three clicks
                  {P(10.850, 1)},
                  clique(11.850, "TNewButton5"),
                  clique(11.952, "TNewButton5"),
                  clique(12.054, "TNewButton5"),
                  // a again (12.156), b again (13.364)
                  {P(12.160, 1), K(13.160, "{DOWN}"), P(13.162, 0.1), K(13.262, "{ENTER}"), P(13.264, 0.1)},
                  {P(13.368, 1)},
                  clique(14.368, "TNewButton5"),
                  clique(14.470, "TNewButton5"),
                  clique(14.572, "TNewButton5"),
                  // the last copy runs to 16.075: two misses, then c at the pass of 16.682
                  {P(14.678, 1), P(15.682, 1)},
                  {P(16.686, 1), C(17.686, "TNewRadioButton2"), P(17.688, 1), C(18.688, "TNewButton5"), P(18.690, 0.1),
                   L(18.790, INSTALADO)},
              }));

    // Row 1 polls without a miss pause from the launch on; row 15 reads the title, then the text,
    // on every one of its passes.
    const auto primeiras = leituras("winGetTitle", 0, 1.5);
    ASSERT_EQ(primeiras.size(), 376u);
    EXPECT_NEAR(primeiras.back() - primeiras.front(), 375 * 0.004, 1e-6);
    const auto passadas = leituras("winGetTitle", 7.530, 20);
    ASSERT_EQ(passadas.size(), 9u);
    for (std::size_t i = 0; i < passadas.size(); ++i)
        EXPECT_NEAR(passadas[i],
                    (std::vector<double>{7.630, 8.634, 9.638, 10.846, 12.156, 13.364, 14.674, 15.678, 16.682})[i],
                    1e-6);
    cadaPassadaLeTituloETexto(7.530, 20);

    // What the installer did, and left behind.
    ASSERT_EQ(registro->execucoes.size(), 1u);
    const auto& inst = registro->execucoes[0];
    EXPECT_EQ(inst.perfil, "Servidor");
    EXPECT_TRUE(inst.servidorDeBanco);
    EXPECT_TRUE(inst.utilitarios);
    EXPECT_EQ(inst.respostasDeSeguranca, (std::vector<std::string>{"Instalar", "Instalar"}));
    EXPECT_EQ(inst.componentes, (std::vector<std::string>{"Servidor Solvena", "Agentes Solvena"}));
    EXPECT_TRUE(inst.concluida);
    EXPECT_FALSE(inst.reiniciarAgora);
    for (const char* arquivo :
         {"C:\\Program Files\\Solvena Sistemas\\Servidor Solvena\\servidorsolvena.exe", "C:\\Reruzire\\contabil.exe",
          "C:\\Reruzire\\Utilitários\\mantupd.exe", "C:\\Reruzire\\Utilitários\\agendador.exe",
          "C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento\\Agente_comunicacao.exe",
          "C:\\Reruzire\\Agente de Execução do Assistente Virtual\\AgenteExecucaoAssistenteVirtual.exe"})
        EXPECT_TRUE(sim().files().exists(arquivo)) << arquivo;
    EXPECT_EQ(sim().desktop().find(JANELA_DO_INSTALADOR), nullptr);
    // .NET Framework 3.5 is there: nothing about it, and DISM (which could not even start) never ran.
    EXPECT_EQ(logs(), std::vector<std::string>{INSTALADO});
    EXPECT_EQ(abertos(), std::vector<std::string>{"C:\\Reruzire\\Atualiza\\Instala.exe"});
}

// --- autoInstalaEstacao -----------------------------------------------------------------------

TEST_F(Assistentes, WorkstationScriptFollowsItsTableAndItsBranchBDoesNotPauseFirst) {
    const auto registro = registrarInstalador(sim(), planoCurto());
    EXPECT_TRUE(autoInstalaEstacaoCom(semDownload()));

    const auto clique = [](double t, const char* c) { return std::vector<std::string>{C(t, c), P(t + 0.002, 0.1)}; };
    EXPECT_EQ(transcript().actions(),
              juntar({
                  {P(1.504, 1)},                           // 1
                  clique(2.504, "TNewButton1"),            // 2
                  clique(2.606, "TNewButton2"),            // 3
                  clique(2.708, "TNewButton2"),            // 4
                  clique(2.810, "TNewButton2"),            // 5
                  {C(2.912, "TNewButton3"), P(2.914, 3)},  // 6: the page's checks end at 4.915
                  clique(5.914, "TNewCheckBox1"),          // 7
                  clique(6.016, "TNewButton3"),            // 8
                  {C(6.118, "TNewButton4"), P(6.120, 1)},  // 9
                  clique(7.120, "TNewButton4"),            // 10
                  clique(7.222, "TNewButton4"),            // 11: the copy runs to 9.225
                  // 12: misses at 7.324 and 8.328; a at 9.332
                  {P(7.328, 1), P(8.332, 1)},
                  {P(9.336, 1), K(10.336, "{DOWN}"), P(10.338, 0.1), K(10.438, "{ENTER}"), P(10.440, 0.1)},
                  // b at the pass of 10.540: the first click follows its reads at once
                  clique(10.544, "TNewButton4"),
                  clique(10.646, "TNewButton4"),
                  clique(10.748, "TNewButton4"),
                  {P(10.854, 1), K(11.854, "{DOWN}"), P(11.856, 0.1), K(11.956, "{ENTER}"), P(11.958, 0.1)},
                  clique(12.062, "TNewButton4"),
                  clique(12.164, "TNewButton4"),
                  clique(12.266, "TNewButton4"),
                  // the last page shows at 13.769: misses at 12.368 and 13.372, c at 14.376
                  {P(12.372, 1), P(13.376, 1)},
                  {P(14.380, 1), C(15.380, "TNewRadioButton2"), P(15.382, 1), C(16.382, "TNewButton4"), P(16.384, 0.1),
                   L(16.484, INSTALADO)},
              }));
    cadaPassadaLeTituloETexto(7.224, 20);

    const auto& inst = registro->execucoes.at(0);
    EXPECT_EQ(inst.perfil, "Estação");
    EXPECT_TRUE(inst.atalhoNaAreaDeTrabalho);
    EXPECT_EQ(inst.respostasDeSeguranca, (std::vector<std::string>{"Instalar", "Instalar"}));
    EXPECT_EQ(inst.componentes.size(), 2u);
    EXPECT_TRUE(inst.concluida);
    EXPECT_FALSE(inst.reiniciarAgora);
    EXPECT_EQ(inst.arquivos, std::vector<std::string>{"C:\\Reruzire\\contabil.exe"});
    EXPECT_TRUE(sim().files().exists("C:\\Reruzire\\contabil.exe"));
    EXPECT_FALSE(sim().files().exists("C:\\Reruzire\\Utilitários"));
    EXPECT_EQ(logs(), std::vector<std::string>{INSTALADO});
}

// --- Both installers' last wait ----------------------------------------------------------------

TEST_F(Assistentes, APageWithBothTextsIsTakenByBranchBAndOnlyTheLastPageEndsTheStep) {
    auto plano = planoCurto();
    plano.estacao = {
        {T::Componente, 0, "Relatórios", "Para completar a instalação do Solvena, instale também os relatórios."},
        {T::Copia, 2.001}};
    const auto registro = registrarInstalador(sim(), plano);
    EXPECT_TRUE(autoInstalaEstacaoCom(semDownload()));

    // Row 11 opens the component's page at once; the pass of 7.324 sees both texts and clicks
    // three times (b); the last page shows at 9.535 and is the only one answered by c.
    const auto a = transcript().actions();
    const std::vector<std::string> depoisDaLinha11(a.begin() + 21, a.end());
    EXPECT_EQ(depoisDaLinha11,
              (std::vector<std::string>{C(7.328, "TNewButton4"), P(7.330, 0.1), C(7.430, "TNewButton4"), P(7.432, 0.1),
                                        C(7.532, "TNewButton4"), P(7.534, 0.1), P(7.638, 1),
                                        P(8.642, 1),  // misses at 7.634, 8.638
                                        P(9.646, 1), C(10.646, "TNewRadioButton2"), P(10.648, 1),
                                        C(11.648, "TNewButton4"), P(11.650, 0.1), L(11.750, INSTALADO)}));
    EXPECT_EQ(registro->execucoes.at(0).componentes, std::vector<std::string>{"Relatórios"});
    EXPECT_TRUE(registro->execucoes.at(0).concluida);
}

TEST_F(Assistentes, TheServersLastWaitAlsoTakesAPageWithBothTextsByBranchB) {
    auto plano = planoCurto();
    plano.servidor = {
        {T::Componente, 0, "Relatórios", "Para completar a instalação do Solvena, instale também os relatórios."},
        {T::Copia, 2.001}};
    const auto registro = registrarInstalador(sim(), plano);
    EXPECT_TRUE(autoInstalaServidorCom(semDownload()));

    // The component's page gets b's three clicks; c answers only the last page, once.
    const auto cliques = transcript().only({"controlClick"});
    EXPECT_EQ(cliques.size(), 13u + 3u + 2u);
    EXPECT_EQ(std::count_if(cliques.begin(), cliques.end(),
                            [](const std::string& c) { return c.find("TNewRadioButton2") != std::string::npos; }),
              1);
    EXPECT_EQ(registro->execucoes.at(0).componentes, std::vector<std::string>{"Relatórios"});
    EXPECT_TRUE(registro->execucoes.at(0).concluida);
    EXPECT_FALSE(registro->execucoes.at(0).reiniciarAgora);
    EXPECT_EQ(logs(), std::vector<std::string>{INSTALADO});
}

TEST_F(Assistentes, APageThatStaysGetsThreeClicksOnEveryPass) {
    auto plano = planoCurto();
    // The component's page opens at 7.530; its forward button is enabled at 10.331.
    plano.servidor = {{T::Componente, 0, "Servidor Solvena", "", 2.801}, {T::Copia, 1.001}};
    const auto registro = registrarInstalador(sim(), plano);
    EXPECT_TRUE(autoInstalaServidorCom(semDownload()));

    // Passes at 7.630, 8.940 and 10.250 see the page and run b; only the third one's clicks count.
    std::vector<double> rodadas;
    const auto a = transcript().actions();
    const auto b5 = [&](std::size_t i) { return a[i].find("TNewButton5") != std::string::npos; };
    for (std::size_t i = 0; i + 5 < a.size(); ++i)
        if (a[i].find("pausa(1)") != std::string::npos && b5(i + 1) && b5(i + 3) && b5(i + 5))
            rodadas.push_back(std::stod(a[i]));
    EXPECT_EQ(rodadas, (std::vector<double>{7.634, 8.944, 10.254}));
    EXPECT_EQ(transcript().only({"controlClick"}).size(), 13u + 9u + 2u);
    EXPECT_EQ(registro->execucoes.at(0).componentes, std::vector<std::string>{"Servidor Solvena"});
    EXPECT_TRUE(registro->execucoes.at(0).concluida);
}

TEST_F(Assistentes, ALastPageThatNeverComesFailsTheStepAtItsBound) {
    auto plano = planoCurto();
    plano.estacao = {{T::Copia, 4000.001}};
    registrarInstalador(sim(), plano);
    EXPECT_FALSE(autoInstalaEstacaoCom(semDownload()));
    const std::string falha =
        FALHA_INSTALACAO + "O Assistente de Instalação não chegou à sua última página dentro do tempo limite.";
    EXPECT_EQ(logs(), std::vector<std::string>{falha});
    // The wait began at 7.324 and passes every 1.004 s; the first pass past an hour does not start.
    EXPECT_EQ(transcript().actions().back(), L(7.324 + 3586 * 1.004, falha));
}

// A page that opens later than the script's pause after the click that brought it up (a loaded
// machine, an antivirus that opens every file the installer writes): the next click waits for its
// control, and the installation ends as on a quick machine. The database page's check takes
// 0.501 s × 3, past row 7's pause of 1 s.
TEST_F(Assistentes, APageLaterThanTheScriptsPauseIsWaitedForByTheClickThatNeedsIt) {
    auto plano = planoCurto();
    plano.lentidao = 3;
    const auto registro = registrarInstalador(sim(), plano);
    EXPECT_TRUE(autoInstalaServidorCom(semDownload()));
    EXPECT_EQ(logs(), std::vector<std::string>{"O sistema Solvena foi instalado com sucesso!"});
    const auto linhas = transcript().lines();
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), C(4.016, "TNewButton3") + " falhou"), linhas.end());
    EXPECT_TRUE(registro->execucoes.at(0).concluida);
}

// --- A click whose control is missing ----------------------------------------------------------

struct CasoSemControle {
    const char* nome;
    bool servidor;
    double clique;  // when the failing click is made
    const char* controle;
    const char* janela;  // the foreground window then
    double lentidao = 1;
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoSemControle& c, std::ostream* os) { *os << c.nome; }

class ControleAusente : public Assistentes, public ::testing::WithParamInterface<CasoSemControle> {};

TEST_P(ControleAusente, FailsTheStepWithTheInstallationMessageAndNothingFollows) {
    const auto& c = GetParam();
    auto plano = planoCurto();
    plano.lentidao = c.lentidao;
    const auto registro = registrarInstalador(sim(), plano);
    if (std::string(c.janela) != JANELA_DO_INSTALADOR)
        sim().desktop().after(c.clique - 0.051, [this, janela = std::string(c.janela)] {
            sim().desktop().open<SimWindow>(janela).add("Static", "Há atualizações disponíveis.");
        });

    EXPECT_FALSE(c.servidor ? autoInstalaServidorCom(semDownload()) : autoInstalaEstacaoCom(semDownload()));

    const std::string controle = std::string("[CLASSNN:") + c.controle + "]";
    const std::string falha =
        FALHA_INSTALACAO + "Controle '" + controle + "' não encontrado na janela '" + c.janela + "'.";
    EXPECT_EQ(logs(), std::vector<std::string>{falha});
    // The click looks for its control from the row's time on, every 0.1 s (each look takes the
    // simulated desktop 2 ms) for 10 s; the last look fails the step.
    const double ultimaOlhada = c.clique + 99 * (limites::CONTROLE_AUSENTE_PASSO + 0.002);
    const auto linhas = transcript().lines();
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_NE(std::find(linhas.begin(), linhas.end(), C(c.clique, c.controle) + " falhou"), linhas.end());
    EXPECT_EQ(linhas[linhas.size() - 2], C(ultimaOlhada, c.controle) + " falhou");
    EXPECT_EQ(linhas.back(), L(ultimaOlhada + 0.002, falha));
    EXPECT_FALSE(registro->execucoes.at(0).concluida);
}

// Every click row of both scripts with another window on top; and the two rows that follow a
// page's checks, on a machine so slow that the page opens only after the click's wait.
INSTANTIATE_TEST_SUITE_P(
    LinhasDeClique, ControleAusente,
    ::testing::Values(CasoSemControle{"servidor_2", true, 2.504, "TNewButton1", "Windows Update"},
                      CasoSemControle{"servidor_3", true, 2.606, "TNewButton2", "Windows Update"},
                      CasoSemControle{"servidor_4", true, 2.708, "TNewRadioButton1", "Windows Update"},
                      CasoSemControle{"servidor_5", true, 2.810, "TNewButton2", "Windows Update"},
                      CasoSemControle{"servidor_6", true, 2.912, "TNewCheckBox1", "Windows Update"},
                      CasoSemControle{"servidor_7", true, 3.014, "TNewButton2", "Windows Update"},
                      CasoSemControle{"servidor_8", true, 4.016, "TNewButton3", "Windows Update"},
                      CasoSemControle{"servidor_9", true, 4.118, "TNewButton4", "Windows Update"},
                      CasoSemControle{"servidor_10", true, 7.120, "TNewCheckBox1", "Windows Update"},
                      CasoSemControle{"servidor_11", true, 7.222, "TNewButton4", "Windows Update"},
                      CasoSemControle{"servidor_12", true, 7.324, "TNewButton5", "Windows Update"},
                      CasoSemControle{"servidor_13", true, 7.426, "TNewButton5", "Windows Update"},
                      CasoSemControle{"servidor_14", true, 7.528, "TNewButton5", "Windows Update"},
                      CasoSemControle{"estacao_2", false, 2.504, "TNewButton1", "Windows Update"},
                      CasoSemControle{"estacao_3", false, 2.606, "TNewButton2", "Windows Update"},
                      CasoSemControle{"estacao_4", false, 2.708, "TNewButton2", "Windows Update"},
                      CasoSemControle{"estacao_5", false, 2.810, "TNewButton2", "Windows Update"},
                      CasoSemControle{"estacao_6", false, 2.912, "TNewButton3", "Windows Update"},
                      CasoSemControle{"estacao_7", false, 5.914, "TNewCheckBox1", "Windows Update"},
                      CasoSemControle{"estacao_8", false, 6.016, "TNewButton3", "Windows Update"},
                      CasoSemControle{"estacao_9", false, 6.118, "TNewButton4", "Windows Update"},
                      CasoSemControle{"estacao_10", false, 7.120, "TNewButton4", "Windows Update"},
                      CasoSemControle{"estacao_11", false, 7.222, "TNewButton4", "Windows Update"},
                      // the database page's check takes 0.501 s × 25, past row 7's pause of 1 s and
                      // the click's 10 s
                      CasoSemControle{"servidor_8_pagina_atrasada", true, 4.016, "TNewButton3",
                                      "Assistente de Instalação do Solvena", 25},
                      // the folder page's check takes 2.001 s × 7, past row 6's pause of 3 s and
                      // the click's 10 s
                      CasoSemControle{"estacao_7_pagina_atrasada", false, 5.914, "TNewCheckBox1",
                                      "Assistente de Instalação do Solvena", 7}),
    [](const ::testing::TestParamInfo<CasoSemControle>& i) { return std::string(i.param.nome); });

// --- .NET Framework 3.5 ------------------------------------------------------------------------

struct CasoDism {
    const char* codigo;
    const char* fimDoDism;    // DISM's last message
    std::size_t depoisDoFim;  // entries DISM logs after it (its error output, its code explained)
};
// Cases print as their name (gtest's output and the test names).
void PrintTo(const CasoDism& c, std::ostream* os) { *os << c.codigo; }

class NetFrameworkAusente : public Assistentes, public ::testing::WithParamInterface<CasoDism> {};

TEST_P(NetFrameworkAusente, IsEnabledWithDismThenTheInstallerStartsWhateverDismsExit) {
    const auto& caso = GetParam();
    netFramework35(false);
    sim().processes().registerCommand(platform::sim::DISM_DO_SISTEMA, TREVALO_DISM_SIM,
                                      {{"TREVALO_DISM_CODIGO", caso.codigo}, {"TREVALO_DISM_PROGRESSO", "50,100"}});
    // Told before the model of every file the shell opens: how much had been logged by then.
    std::vector<std::size_t> registradoAoAbrir;
    sim().addLauncher([&](const std::string&, const std::string&) {
        registradoAoAbrir.push_back(logs().size());
        return false;
    });
    registrarInstalador(sim(), planoCurto());

    EXPECT_TRUE(autoInstalaServidorCom(semDownload()));
    const auto l = logs();
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "O recurso do Windows .NET Framework 3.5 não está ativado.");
    EXPECT_EQ(l[1], "Ativando o recurso do Windows .NET Framework 3.5. Esse processo pode levar alguns minutos...");
    const auto fim = std::find(l.begin(), l.end(), caso.fimDoDism);
    ASSERT_NE(fim, l.end());
    // The installer is opened once, after everything DISM said; then only the wizard's success.
    const auto dism = static_cast<std::size_t>(fim - l.begin()) + 1 + caso.depoisDoFim;
    EXPECT_EQ(registradoAoAbrir, std::vector<std::size_t>{dism});
    EXPECT_EQ(l.size(), dism + 1);
    EXPECT_EQ(l.back(), INSTALADO);
}

INSTANTIATE_TEST_SUITE_P(
    CodigosDeSaida, NetFrameworkAusente,
    ::testing::Values(CasoDism{"0", "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.", 0},
                      CasoDism{"2148469791", "Houve um erro ao ativar o .NET Framework 3.5. Código de erro: 2148469791",
                               2}),
                         NomeDoCaso());

TEST_F(Assistentes, DismThatCannotStartFailsTheStepAndNothingIsLaunched) {
    netFramework35(false);
    registrarInstalador(sim(), planoCurto());
    std::string textoDaFalhaDoDism;
    try {
        ativar_net_framework_dism();
        FAIL() << "DISM começou";
    } catch (const Error& e) {
        textoDaFalhaDoDism = e.what();
    }
    events.clear();

    EXPECT_FALSE(autoInstalaEstacaoCom(semDownload()));
    EXPECT_EQ(logs(),
              (std::vector<std::string>{
                  "O recurso do Windows .NET Framework 3.5 não está ativado.",
                  "Ativando o recurso do Windows .NET Framework 3.5. Esse processo pode levar alguns minutos...",
                  FALHA_INSTALACAO + textoDaFalhaDoDism}));
    EXPECT_TRUE(abertos().empty());
    EXPECT_TRUE(transcript().only({"winGetTitle", "controlClick"}).empty());
}

// --- The acquisition ---------------------------------------------------------------------------

TEST_F(Assistentes, AnAcquisitionFailureIsLoggedOnceAndNoWizardIsAwaited) {
    struct Caso {
        const char* nome;
        std::function<bool(const BaixarArquivos&)> etapa;
        const char* busca;
        const char* semRede;
        const char* falha;
    };
    const std::vector<Caso> casos = {
        {"servidor", autoInstalaServidorCom, "Localizando o arquivo de instalação na rede...",
         "O arquivo de instalação não foi encontrado na rede. Baixando para esta máquina...",
         "Não foi possível localizar/baixar o arquivo de instalação."},
        {"estacao", autoInstalaEstacaoCom, "Localizando o arquivo de instalação na rede...",
         "O arquivo de instalação não foi encontrado na rede. Baixando arquivos para esta máquina...",
         "O arquivo de instalação não foi encontrado localmente nem na rede."},
        {"atualizacao", autoAtualizaCom, "Localizando o arquivo de atualização na rede...",
         "O arquivo de atualização não foi encontrado na rede. Baixando arquivos para esta máquina...",
         "O arquivo de atualização não foi encontrado localmente nem na rede."},
    };
    std::filesystem::remove(onDriveC("C:\\Reruzire\\Atualiza\\Instala.exe"));
    registrarInstalador(sim(), planoCurto());
    registrarAssistenteDeAtualizacao(sim(), {});
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        events.clear();
        transcript().restart();
        int downloads = 0;
        EXPECT_FALSE(c.etapa([&] { return ++downloads, false; }));
        EXPECT_EQ(downloads, 1);
        EXPECT_EQ(logs(), (std::vector<std::string>{c.busca, c.semRede, std::string("Ocorreu um erro: ") + c.falha}));
        EXPECT_TRUE(transcript().only({"winGetTitle", "winGetText", "controlClick", "pausa"}).empty());
    }
    EXPECT_TRUE(abertos().empty());
}

// --- autoAtualiza ------------------------------------------------------------------------------

class Atualizacao : public Assistentes {
protected:
    void SetUp() override {
        Assistentes::SetUp();
        writeFile(onDriveC("C:\\Reruzire\\contabil.exe"), "MZ");
        writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Atualizacao_01.exe"), "MZ");
    }
};

TEST_F(Atualizacao, ScriptFollowsItsTableAndClicksTheFinishPageOneSecondAfterSeeingIt) {
    const auto registro = registrarAssistenteDeAtualizacao(sim(), {});
    EXPECT_TRUE(autoAtualizaCom(semDownload()));

    // Row 6 passes from 5.112 every 1.004 s; the last page shows at 22.113, first read at 22.182.
    std::vector<std::string> esperadas = {
        P(0.804, 1),  // 1: the wizard seen at 0.800
        C(1.804, "TNewButton1"),
        P(1.806, 0.1),  // 2
        C(1.906, "TNewButton2"),
        P(1.908, 0.1),  // 3
        C(2.008, "TNewButton3"),
        P(2.010, 0.1),  // 4
        C(2.110, "TNewButton3"),
        P(2.112, 3),  // 5
    };
    for (int i = 0; i < 17; ++i) esperadas.push_back(P(5.116 + i * 1.004, 1));  // 6: misses
    for (const auto& l : {P(22.184, 1),                                         // 6: the page seen
                          C(23.184, "TNewButton3"), P(23.186, 0.1),             // 7
                          L(23.286, ATUALIZADO)})
        esperadas.push_back(l);
    EXPECT_EQ(transcript().actions(), esperadas);
    EXPECT_EQ(leituras("winGetTitle", 0, 0.8).size(), 201u);  // row 1: no miss pause
    cadaPassadaLeTituloETexto(5.112, 23);

    // The click comes 1 s after the read that first held the finish text had ended.
    double vista = -1;
    for (const auto& e : transcript().entries())
        if (vista < 0 && e.operation == "winGetText" &&
            e.text.find("O Assistente terminou de atualizar") != std::string::npos)
            vista = e.time + 0.002;
    EXPECT_NEAR(vista, 22.184, 1e-6);
    EXPECT_EQ(transcript().only({"controlClick"}).back(), C(vista + 1, "TNewButton3"));

    ASSERT_EQ(registro->execucoes.size(), 1u);
    EXPECT_EQ(registro->execucoes[0].arquivo, "C:\\Reruzire\\Atualiza\\Atualizacao_01.exe");
    EXPECT_TRUE(registro->execucoes[0].concluida);
    EXPECT_EQ(logs(), std::vector<std::string>{ATUALIZADO});
}

TEST_F(Atualizacao, WithoutTheProductTheUpdateShowsItsMessageAndTheStepFails) {
    std::filesystem::remove(onDriveC("C:\\Reruzire\\contabil.exe"));
    const auto registro = registrarAssistenteDeAtualizacao(sim(), {});
    EXPECT_FALSE(autoAtualizaCom(semDownload()));
    EXPECT_EQ(logs(),
              std::vector<std::string>{FALHA_ATUALIZACAO + "Controle '[CLASSNN:TNewButton1]' não encontrado na janela "
                                                           "'Assistente de Atualização do Solvena'."});
    EXPECT_TRUE(registro->execucoes.at(0).produtoAusente);
    EXPECT_FALSE(registro->execucoes.at(0).concluida);
}

TEST_F(Atualizacao, AnUnlistableLocalFolderIsTheStepsOwnFailure) {
    registrarAssistenteDeAtualizacao(sim(), {});
    sim().files().denyListing("C:\\Reruzire\\Atualiza");
    EXPECT_FALSE(autoAtualizaCom(semDownload()));
    const auto l = logs();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].rfind(FALHA_ATUALIZACAO, 0), 0u) << l[0];
    EXPECT_NE(l[0].find("Acesso negado."), std::string::npos) << l[0];
    EXPECT_TRUE(abertos().empty());
}

// The first wait is bounded too: a program that never shows its wizard fails its step. Without
// the recorder, since the wait polls without pause for ten virtual minutes.
class SemGravacao : public SimMachineTest {};

TEST_F(SemGravacao, AWizardThatNeverShowsFailsTheStepAtTheFirstWaitsBound) {
    // The files exist, but no program answers for them.
    writeFile(onDriveC("C:\\Reruzire\\contabil.exe"), "MZ");
    writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Atualizacao_01.exe"), "MZ");
    EXPECT_FALSE(autoAtualizaCom([] { return false; }));
    EXPECT_EQ(logs(),
              std::vector<std::string>{FALHA_ATUALIZACAO +
                                       "Janela 'Assistente de Atualização' não apareceu dentro do tempo limite."});
    EXPECT_NEAR(clock().now(), 600, 0.01);
}

}  // namespace
}  // namespace trevalo::test
