#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "run/Channel.h"
#include "run/RunFacts.h"
#include "run/Settings.h"
#include "support/SimMachineTest.h"
#include "system/DotNetFramework.h"

namespace trevalo::test {
namespace {

using platform::RegistryValue;

constexpr const char* CHAVE = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";

class NetFramework : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        retirarFatos();
    }
    void TearDown() override {
        definirSettings(antes_);
        SimMachineTest::TearDown();
    }
    void origem(const std::string& pasta) {
        Settings s = settings();
        s.DOTNET_ORIGEM = pasta;
        definirSettings(s);
    }
    // The one fact noted about the framework.
    std::string fato() {
        const auto f = retirarFatos();
        if (f.size() != 1 || f[0].assunto != ".NET Framework 3.5") {
            ADD_FAILURE() << "esperava um fato do .NET Framework 3.5, vieram " << f.size();
            return {};
        }
        return f[0].texto;
    }
    Settings antes_ = settings();
    // DISM is the project's stand-in, told by its environment what to do.
    void dism(std::map<std::string, std::string> ambiente) {
        sim().processes().registerCommand(platform::sim::DISM_DO_SISTEMA, TREVALO_DISM_SIM, std::move(ambiente));
    }
    std::vector<std::string> progressos() const {
        std::vector<std::string> r;
        for (const auto& e : events)
            if (e.rfind("progress: ", 0) == 0) r.push_back(e.substr(10));
        return r;
    }
};

TEST_F(NetFramework, OnlyADwordOfOneCountsAsInstalled) {
    struct Caso {
        const char* nome;
        std::optional<RegistryValue> valor;  // nullopt: the key exists without "Install"
        bool esperado;
    };
    const std::vector<Caso> casos = {
        {"dword 1", RegistryValue{.type = RegistryValue::Type::Dword, .dword = 1}, true},
        {"dword 0", RegistryValue{.type = RegistryValue::Type::Dword, .dword = 0}, false},
        {"dword 2", RegistryValue{.type = RegistryValue::Type::Dword, .dword = 2}, false},
        {"texto 1", RegistryValue{.type = RegistryValue::Type::String, .text = "1"}, false},
        {"outro tipo", RegistryValue{.type = RegistryValue::Type::Other, .dword = 1}, false},
        {"sem valor", std::nullopt, false},
    };
    EXPECT_FALSE(check_net_framework()) << "sem a chave";
    for (const auto& c : casos) {
        sim().registry().removeKey(CHAVE);
        sim().registry().setKey(CHAVE);
        if (c.valor) sim().registry().setValue(CHAVE, "Install", *c.valor);
        EXPECT_EQ(check_net_framework(), c.esperado) << c.nome;
    }
    EXPECT_TRUE(logs().empty());
}

TEST_F(NetFramework, RealToolOutputIsLoggedLineByLineInCodePage850) {
    ativar_net_framework_dism();
    const auto l = logs();
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l[0], "Ativando o recurso do Windows .NET Framework 3.5. Esse processo pode levar alguns minutos...");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "Ferramenta de Gerenciamento e Manutenção de Imagens de Implantação");
    EXPECT_EQ(std::count(l.begin(), l.end(), "Habilitando recurso(s)"), 1);
    // Every in-place rewrite of the bar is a line of its own.
    const auto barras = std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("[=", 0) == 0; });
    EXPECT_EQ(barras, 10);
    EXPECT_GE(std::count(l.begin(), l.end(), ""), 3);
    EXPECT_EQ(l[l.size() - 2], "A operação foi concluída com êxito.");
    EXPECT_EQ(l.back(), "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.");
    // The real tool shows one decimal place, which gives no progress until the end.
    EXPECT_EQ(progressos(), (std::vector<std::string>{"0/100", "100/100"}));
    EXPECT_EQ(statuses(), (std::vector<std::string>{"Ativando .NET Framework 3.5...", "Ativando .NET Framework 3.5",
                                                    ".NET Framework ativado"}));
}

TEST_F(NetFramework, WholePercentagesBecomeProgressAndSuccessFollowsTheLastLine) {
    dism({{"TREVALO_DISM_PROGRESSO", "10,12.5,45,100"}});
    ativar_net_framework_dism();
    // The full bar has no blank around "100%", so that line gives no progress of its own.
    EXPECT_EQ(progressos(), (std::vector<std::string>{"0/100", "10/100", "45/100", "100/100"}));
    const auto s = statuses();
    EXPECT_NE(std::find(s.begin(), s.end(), ".NET Framework: 45%"), s.end());
    EXPECT_EQ(std::find(s.begin(), s.end(), ".NET Framework: 12%"), s.end());
    // The progress of a line comes right after the line.
    const auto linha45 = std::find_if(events.begin(), events.end(),
                                      [](const std::string& e) { return e.rfind("log: [", 0) == 0 && e.find(" 45%") != std::string::npos; });
    ASSERT_NE(linha45, events.end());
    EXPECT_EQ(*(linha45 + 1), "progress: 45/100");
    EXPECT_EQ(*(linha45 + 2), "status: .NET Framework: 45%");
    EXPECT_EQ(events[events.size() - 3], "log: O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.");
}

TEST_F(NetFramework, FailureCodeIsReportedUnsignedWithTheErrorOutputAndNoSuccess) {
    struct Caso {
        std::string codigo, texto;
    };
    const std::vector<Caso> casos = {
        {"2148469791", "2148469791"},  // 0x800F081F, source files not found
        {"87", "87"},
        {"256", "256"},                // no low byte at all: still a failure
        {"4294967295", "4294967295"},
    };
    for (const auto& c : casos) {
        events.clear();
        dism({{"TREVALO_DISM_CODIGO", c.codigo}, {"TREVALO_DISM_PROGRESSO", "20,40"}});
        ativar_net_framework_dism();
        const auto l = logs();
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[l.size() - 3], "Houve um erro ao ativar o .NET Framework 3.5. Código de erro: " + c.texto);
        EXPECT_EQ(l[l.size() - 2], "") << "no error output gives an empty entry";
        EXPECT_EQ(l.back().rfind("Código do DISM 0x", 0), 0u) << l.back();
        EXPECT_EQ(std::find(l.begin(), l.end(), "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso."),
                  l.end());
        EXPECT_EQ(progressos(), (std::vector<std::string>{"0/100", "20/100", "40/100"})) << "no final progress";
        EXPECT_EQ(statuses().back(), ".NET Framework: 40%");
    }
}

// 3010 is DISM's "done, restart Windows to finish": the feature is on, which is no error.
TEST_F(NetFramework, RestartRequiredIsSuccessWithTheRestartSaid) {
    dism({{"TREVALO_DISM_CODIGO", "3010"}, {"TREVALO_DISM_PROGRESSO", "50,100"}});
    ativar_net_framework_dism();
    const auto l = logs();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 2], "Reinicie o Windows para concluir esta operação.");
    EXPECT_EQ(l.back(),
              "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso. O Windows precisa ser reiniciado para "
              "concluir a ativação: reinicie esta máquina ao final da instalação.");
    for (const auto& linha : l) EXPECT_EQ(linha.find("Houve um erro"), std::string::npos) << linha;
    EXPECT_EQ(progressos().back(), "100/100");
    EXPECT_EQ(statuses().back(), ".NET Framework ativado (reinício necessário)");
}

// The output is read in the machine's OEM code page: the same bytes give other letters on a
// Windows whose console page is 437 (0xC6 is 'ã' in 850, '╞' in 437; 0x87 is 'ç' in both).
TEST_F(NetFramework, OutputIsReadInTheMachinesOemCodePage) {
    struct Caso {
        unsigned pagina;
        std::string titulo, erro;
    };
    const std::vector<Caso> casos = {
        {850, "Ferramenta de Gerenciamento e Manutenção de Imagens de Implantação", "Não foi possível"},
        {437, "Ferramenta de Gerenciamento e Manutenç╞o de Imagens de Implantaç╞o", "N╞o foi poss\u00EDvel"},
    };
    for (const auto& c : casos) {
        events.clear();
        sim().setOemCodePage(c.pagina);
        dism({{"TREVALO_DISM_CODIGO", "87"}, {"TREVALO_DISM_ERRO_BYTES", "0"}});
        ativar_net_framework_dism();
        const auto l = logs();
        EXPECT_NE(std::find(l.begin(), l.end(), c.titulo), l.end()) << c.pagina;
        EXPECT_NE(std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(c.erro, 0) == 0; }),
                  l.end())
            << c.pagina;
    }
}

TEST_F(NetFramework, LargeErrorOutputIsDrainedWhileDismRunsAndLoggedWhole) {
    // Written before the progress: a reader that left the error pipe alone would never see
    // the end of the standard output.
    const std::size_t bytes = 1 << 20;
    dism({{"TREVALO_DISM_CODIGO", "5"}, {"TREVALO_DISM_ERRO_BYTES", std::to_string(bytes)}});
    ativar_net_framework_dism();
    const std::string linha = "Aviso: ação não concluída na origem \\\\servidor\\fonte\n";
    const std::size_t bytesPorLinha = 54;  // in code page 850, with its CR LF
    std::string esperado;
    for (std::size_t n = 0; n * bytesPorLinha < bytes; ++n) esperado += linha;
    const auto l = logs();
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], "Houve um erro ao ativar o .NET Framework 3.5. Código de erro: 5");
    EXPECT_EQ(l[l.size() - 2].size(), esperado.size());
    EXPECT_TRUE(l[l.size() - 2] == esperado);
    const auto barras = std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("[=", 0) == 0; });
    EXPECT_EQ(barras, 10);
}

TEST_F(NetFramework, LinesArriveWhileDismStillRuns) {
    // The stand-in holds after its first bar until this file exists; the log callback makes
    // it when it sees that bar. Output collected only at the end would make DISM give up (99).
    const auto sinal = root_.path() / "sinal";
    dism({{"TREVALO_DISM_SINAL", sinal.string()}, {"TREVALO_DISM_PROGRESSO", "10,20"}});
    configure_ui_callbacks([&](const std::string& t) {
        events.push_back("log: " + t);
        if (t.find("10%") != std::string::npos) writeFile(sinal, "");
    });
    ativar_net_framework_dism();
    EXPECT_EQ(logs().back(), "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.");
}

TEST_F(NetFramework, DismRunsFromTheSystemFolderNeverThroughTheSearchForItsName) {
    // A DISM.exe planted in the program's or the current folder is what the search for the
    // name "DISM" would find first; it fails here, where the system's succeeds.
    for (const char* plantado : {"DISM", "dism.exe"}) sim().processes().registerCommand(plantado, "/bin/false");
    dism({});
    ativar_net_framework_dism();
    EXPECT_EQ(logs().back(), "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.");
}

// A DISM that waits on an update server it cannot reach never ends by itself: it is ended once
// its named limit has passed on the machine's clock, and the log and the report say so and what
// to do. With a medium's folder given, the advice is about that folder.
TEST_F(NetFramework, AStalledDismIsEndedAtItsLimitAndSaysWhatToDo) {
    struct Caso {
        std::string origem, conselho;
    };
    const std::vector<Caso> casos = {
        {"", "O DISM costuma parar assim à espera do Windows Update (um servidor WSUS, um proxy, a falta de internet): "
             "para não depender dele, indique em DOTNET_ORIGEM, no Trevalo.ini, a pasta sources\\sxs de uma mídia desta "
             "mesma versão do Windows (o DVD, a ISO montada ou uma cópia dela na rede). Reinicie o Windows antes de "
             "executar o Trevalo novamente: o DISM foi encerrado no meio do trabalho."},
        {"D:\\sources\\sxs", "Confira se esta máquina alcança a pasta de DOTNET_ORIGEM, no Trevalo.ini, e se ela é a "
                               "pasta sources\\sxs de uma mídia desta mesma versão do Windows. Reinicie o Windows antes "
                               "de executar o Trevalo novamente: o DISM foi encerrado no meio do trabalho."},
    };
    for (const auto& c : casos) {
        events.clear();
        origem(c.origem);
        // Its banner and a first bar (code page 850), then nothing more.
        sim().processes().stall(platform::sim::DISM_DO_SISTEMA,
                                "\r\nVers\xC6o: 10.0.19041.3636\r\n\r\n[==========                 65.8%        ]\r");
        const double inicio = clock().now();
        ativar_net_framework_dism();
        EXPECT_DOUBLE_EQ(clock().now() - inicio, limites::DISM_CONCLUIR);
        EXPECT_EQ(limites::DISM_CONCLUIR, 90 * 60) << "the texts below say 90 minutes";
        const auto l = logs();
        EXPECT_NE(std::find(l.begin(), l.end(), "Versão: 10.0.19041.3636"), l.end()) << "what it wrote is logged";
        const std::string parou = "o DISM não terminou em 90 minutos e foi encerrado. ";
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l.back(), "Houve um erro ao ativar o .NET Framework 3.5: " + parou + c.conselho);
        EXPECT_EQ(std::find(l.begin(), l.end(), "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso."),
                  l.end());
        EXPECT_EQ(fato(), "NÃO foi ativado: " + parou + c.conselho);
        EXPECT_NE(progressos().back(), "100/100");
    }
}

// DISM's code in hexadecimal, as Microsoft's pages and DISM's own log give it, with what it
// means and what to do, in the log after the Part's own lines and in the report's fact.
TEST_F(NetFramework, AFailingCodeIsGivenInHexWithWhatItMeansAndWhatToDo) {
    struct Caso {
        std::string decimal, hexa, significado, conselho;
        std::string origem;
    };
    const std::vector<Caso> casos = {
        {"2148468767", "0x800F081F", "os arquivos de origem do .NET Framework 3.5 não foram encontrados",
         "Para não depender do Windows Update, indique em DOTNET_ORIGEM", ""},
        {"2148468767", "0x800F081F", "não foram encontrados na pasta de DOTNET_ORIGEM",
         "Confira se DOTNET_ORIGEM, no Trevalo.ini, é a pasta sources\\sxs", "E:\\sources\\sxs"},
        {"2148469076", "0x800F0954", "servidor WSUS", "indique em DOTNET_ORIGEM", ""},
        {"2148468998", "0x800F0906", "não puderam ser baixados do Windows Update", "o proxy", ""},
        {"740", "0x000002E4", "direitos de administrador", "Execute o Trevalo como administrador.", ""},
        {"4294967295", "0xFFFFFFFF", "", "C:\\Windows\\Logs\\DISM\\dism.log", ""},
    };
    for (const auto& c : casos) {
        events.clear();
        origem(c.origem);
        dism({{"TREVALO_DISM_CODIGO", c.decimal}, {"TREVALO_DISM_ORIGEM", c.origem}});
        ativar_net_framework_dism();
        const auto l = logs();
        ASSERT_GE(l.size(), 3u);
        EXPECT_EQ(l[l.size() - 3], "Houve um erro ao ativar o .NET Framework 3.5. Código de erro: " + c.decimal);
        const std::string linha = l.back();
        EXPECT_EQ(linha.rfind("Código do DISM " + c.hexa + (c.significado.empty() ? ". " : ": "), 0), 0u) << linha;
        EXPECT_NE(linha.find(c.significado), std::string::npos) << linha;
        EXPECT_NE(linha.find(c.conselho), std::string::npos) << linha;
        const std::string f = fato();
        EXPECT_EQ(f.rfind("NÃO foi ativado: o DISM terminou com o código " + c.decimal + " (" + c.hexa + ")", 0), 0u) << f;
        EXPECT_NE(f.find(c.significado), std::string::npos) << f;
        EXPECT_NE(f.find(c.conselho), std::string::npos) << f;
    }
}

// DOTNET_ORIGEM gives DISM the medium's folder and keeps it away from Windows Update; the
// stand-in takes no other command line (87 otherwise). A folder with blanks is one argument.
TEST_F(NetFramework, AMediumsFolderIsGivenToDismAsItsOnlySource) {
    const std::string pasta = "\\\\SERVIDOR01\\Midia do Windows\\sources\\sxs";
    dism({{"TREVALO_DISM_ORIGEM", pasta}});
    ativar_net_framework_dism();
    EXPECT_EQ(logs().back(), "Código do DISM 0x00000057: o DISM não aceitou uma das opções. Confira o valor de "
                             "DOTNET_ORIGEM no Trevalo.ini: uma pasta, sem aspas.")
        << "without the setting, the stand-in refuses the command line";
    retirarFatos();

    events.clear();
    origem(pasta);
    ativar_net_framework_dism();
    const auto l = logs();
    ASSERT_GE(l.size(), 2u);
    EXPECT_EQ(l[1], "O .NET Framework 3.5 será ativado a partir de \\\\SERVIDOR01\\Midia do Windows\\sources\\sxs "
                    "(DOTNET_ORIGEM), sem consultar o Windows Update.");
    EXPECT_EQ(l.back(), "O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.");
    EXPECT_EQ(fato(), "Ativado pelo DISM nesta execução.");
}

TEST_F(NetFramework, DismThatCannotStartFailsTheCaller) {
    sim().processes().registerCommand(platform::sim::DISM_DO_SISTEMA, root_.path() / "nao-existe");
    EXPECT_THROW(ativar_net_framework_dism(), WindowsCallError);
    EXPECT_EQ(logs(), (std::vector<std::string>{
                          "Ativando o recurso do Windows .NET Framework 3.5. Esse processo pode levar alguns minutos..."}));
}

}  // namespace
}  // namespace trevalo::test
