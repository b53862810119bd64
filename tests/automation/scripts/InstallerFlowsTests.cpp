// The installer and update steps in their flows, run by the worker on the test's own thread,
// against the models with their usual plans (tens of seconds of virtual time each).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ExecucaoWorker.h"
#include "office/InstallerWizardsSetupModel.h"
#include "office/InstallerWizardsUpdateModel.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {
namespace {

namespace fs = std::filesystem;
using namespace platform::sim;
using namespace office;

constexpr const char* CHAVE_NET35 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";

// Fixture that runs whole flows through the real worker on a simulated machine. Both programs'
// models are registered for every test, but no installer file exists until a test writes it
// locally or shares it, and that choice decides which path the steps open.
class FluxosDeInstalacao : public SimMachineTest {
protected:
    void SetUp() override {
        SimMachineTest::SetUp();
        sim().network().setLocal("ESTACAO01", "192.168.10.57");
        // Registering a model only sets how the program behaves once it is started. The returned
        // records fill up as the wizards run, so an empty `execucoes` means that the program never
        // started.
        instalador_ = registrarInstalador(sim(), SetupPlan{});
        atualizador_ = registrarAssistenteDeAtualizacao(sim(), UpdatePlan{});
    }

    // The server at 192.168.10.2 shares both files in its Atualiza folder.
    void servidorCompartilhaOsArquivos() {
        // A folder under the test's own root plays the share, so the steps can find real files
        // behind the network path.
        const fs::path compartilhamento = root_.path() / "lan" / "SERVIDOR01" / "Atualiza";
        writeFile(compartilhamento / "Instala.exe", "MZ");
        writeFile(compartilhamento / "Atualizacao_01.exe", "MZ");
        // The host is added by its address, while the paths the steps open carry its name, as in
        // \\SERVIDOR01\Atualiza.
        sim().network().addHost("192.168.10.2",
                                SimHost{.nome = "SERVIDOR01", .compartilhamentos = {{"atualiza", compartilhamento}}});
    }

    // Tests that compare the exact signals or time only the launch call this first. Otherwise the
    // DISM messages would come before those of the installer.
    void netFramework35Instalado() {
        sim().registry().setValue(CHAVE_NET35, "Install",
                                  platform::RegistryValue{.type = platform::RegistryValue::Type::Dword, .dword = 1});
    }

    // Runs the worker and returns its signals in order.
    std::vector<std::string> rodar(const QString& perfil, ConstrutorDeFluxo construtor) {
        ExecucaoWorker w(perfil, "", std::move(construtor));
        std::vector<std::string> s;
        // All four signals append to one vector, so the order between different kinds of signal is
        // kept and can be compared. The lambdas have no receiver object, so Qt calls them directly
        // as the worker emits.
        QObject::connect(&w, &ExecucaoWorker::status,
                         [&](const QString& t) { s.push_back("status: " + t.toStdString()); });
        QObject::connect(&w, &ExecucaoWorker::progresso, [&](int v, int t) {
            s.push_back("progresso: " + std::to_string(v) + "/" + std::to_string(t));
        });
        QObject::connect(&w, &ExecucaoWorker::log, [&](const QString& t) { s.push_back("log: " + t.toStdString()); });
        QObject::connect(&w, &ExecucaoWorker::finalizado, [&](bool ok, const QString& r) {
            s.push_back(std::string("finalizado: ") + (ok ? "true" : "false") + " " + r.toStdString());
        });
        // Calling run() directly, without starting a thread, means the flow has ended and the list
        // is complete when it returns.
        w.run();
        return s;
    }

    // Files handed to the shell since the test began, in order. A start that was refused is listed
    // too, and the list is not cleared between runs of the worker.
    std::vector<std::string> abertos() {
        std::vector<std::string> r;
        for (const auto& c : sim().shell().calls()) r.push_back(c.file);
        return r;
    }

    std::shared_ptr<const SetupRecord> instalador_;
    std::shared_ptr<const UpdateRecord> atualizador_;
};

TEST_F(FluxosDeInstalacao, WorkstationRunsToTheEndWithTheFilesOfTheLocalFolder) {
    netFramework35Instalado();
    writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Instala.exe"), "MZ");
    writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Atualizacao_01.exe"), "MZ");

    const auto sinais = rodar("estacao", fluxoPadrao);
    // The whole list is compared, so one extra signal fails the test. Progress is the share of
    // finished steps: with two steps it goes 0, 50, 100, and each value is repeated when the next
    // step, or the end, reports it again. A step's own message comes before its progress, and
    // "Etapa concluída" after it.
    EXPECT_EQ(sinais, (std::vector<std::string>{
                          "status: Executando etapa 1/2: Instalar Estação", "progresso: 0/100",
                          "log: O sistema Solvena foi instalado com sucesso!", "progresso: 50/100",
                          "log: Etapa concluída: Instalar Estação", "status: Executando etapa 2/2: Atualizar Estação",
                          "progresso: 50/100", "log: O sistema Solvena foi atualizado com sucesso!",
                          "progresso: 100/100", "log: Etapa concluída: Atualizar Estação", "status: Concluído",
                          "progresso: 100/100", "finalizado: true Processo concluído com sucesso."}));
    // The installation and the update took their scripted virtual time, and no wait ran out.
    EXPECT_NEAR(clock().now(), 54.316, 1e-6);

    EXPECT_EQ(abertos(), (std::vector<std::string>{"C:\\Reruzire\\Atualiza\\Instala.exe",
                                                   "C:\\Reruzire\\Atualiza\\Atualizacao_01.exe"}));
    ASSERT_EQ(instalador_->execucoes.size(), 1u);
    EXPECT_EQ(instalador_->execucoes[0].perfil, "Estação");
    EXPECT_TRUE(instalador_->execucoes[0].concluida);
    EXPECT_FALSE(instalador_->execucoes[0].reiniciarAgora);
    ASSERT_EQ(atualizador_->execucoes.size(), 1u);
    EXPECT_TRUE(atualizador_->execucoes[0].concluida);
    EXPECT_TRUE(sim().files().exists("C:\\Reruzire\\contabil.exe"));
}

TEST_F(FluxosDeInstalacao, WorkstationTakesBothFilesFromAServersShareAndEnablesNetFrameworkFirst) {
    // No local folder at all; the server at 192.168.10.2 shares both files. DISM is the
    // machine's stand-in, which succeeds.
    servidorCompartilhaOsArquivos();

    const auto sinais = rodar("estacao", fluxoPadrao);
    ASSERT_FALSE(sinais.empty());
    EXPECT_EQ(sinais.back(), "finalizado: true Processo concluído com sucesso.");
    // The same time as with local files and .NET already enabled: neither the network search nor
    // the DISM run adds virtual time here.
    EXPECT_NEAR(clock().now(), 54.316, 1e-6);

    // Index of the first signal equal to `s`, or sinais.size() when there is none.
    const auto posicao = [&](const std::string& s) {
        return static_cast<std::size_t>(std::find(sinais.begin(), sinais.end(), s) - sinais.begin());
    };
    const std::vector<std::string> emOrdem = {
        "log: O recurso do Windows .NET Framework 3.5 não está ativado.",
        "log: O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.",
        "log: Localizando o arquivo de instalação na rede...",
        "log: O sistema Solvena foi instalado com sucesso!",
        "log: Etapa concluída: Instalar Estação",
        "log: Localizando o arquivo de atualização na rede...",
        "log: O sistema Solvena foi atualizado com sucesso!",
        "log: Etapa concluída: Atualizar Estação",
    };
    // Only the relative order matters, so status and progress signals may lie between. Presence is
    // checked separately because a missing message gets the index size(), which would still pass
    // as coming after the one before it.
    for (std::size_t i = 0; i < emOrdem.size(); ++i) {
        EXPECT_LT(posicao(emOrdem[i]), sinais.size()) << emOrdem[i];
        if (i > 0) {
            EXPECT_LT(posicao(emOrdem[i - 1]), posicao(emOrdem[i])) << emOrdem[i];
        }
    }
    EXPECT_EQ(abertos(), (std::vector<std::string>{"\\\\SERVIDOR01\\Atualiza\\Instala.exe",
                                                   "\\\\SERVIDOR01\\Atualiza\\Atualizacao_01.exe"}));
    EXPECT_EQ(atualizador_->execucoes.at(0).arquivo, "\\\\SERVIDOR01\\Atualiza\\Atualizacao_01.exe");
    EXPECT_TRUE(atualizador_->execucoes.at(0).concluida);
    EXPECT_TRUE(sim().files().exists("C:\\Reruzire\\contabil.exe"));
}

// A start that Windows refuses cannot bring a window: the step fails at once, naming the program,
// the system's code and its cause, instead of waiting 10 minutes for the wizard; the run stops
// there.
TEST_F(FluxosDeInstalacao, AStartWindowsRefusesFailsTheStepAtOnceNamingTheProgramAndTheCause) {
    servidorCompartilhaOsArquivos();
    netFramework35Instalado();
    const std::string naRede = "\\\\SERVIDOR01\\Atualiza\\Instala.exe";
    const std::string local = "C:\\Reruzire\\Atualiza\\Instala.exe";
    struct Caso {
        bool noCompartilhamento;
        unsigned long codigo;
        std::string causa;
    };
    // `causa` is only a part of the expected message. In the last case the file does exist and the
    // step finds it; the "not found" comes from the refused start, not from the search.
    const std::vector<Caso> casos = {
        {false, 225, "o antivírus bloqueou o programa, considerando-o uma ameaça. Verifique a quarentena do antivírus"},
        {true, 53, "o caminho de rede não foi encontrado: o computador não respondeu ou não compartilha essa pasta. "
                   "Confira se ele está ligado e na mesma rede, se o firewall dele permite o compartilhamento de "
                   "arquivos e se \\\\SERVIDOR01\\Atualiza abre no Explorador de Arquivos."},
        {true, 1326, "o computador da rede recusou o usuário ou a senha desta máquina. Abra \\\\SERVIDOR01\\Atualiza no "
                     "Explorador de Arquivos"},
        {false, 5, "acesso negado. Confira se o Trevalo foi executado como administrador"},
        {false, 2, "o arquivo não foi encontrado."},
    };
    for (const auto& c : casos) {
        const std::string programa = c.noCompartilhamento ? naRede : local;
        // A local copy wins over the share, so one left from an earlier case would be opened
        // instead. After the 225 case, for example, the 53 case would start the local file, which
        // is no longer refused.
        fs::remove_all(onDriveC("C:\\Reruzire"));
        if (!c.noCompartilhamento) writeFile(onDriveC(local), "MZ");
        sim().shell().refuseStart(programa, c.codigo);
        // The virtual clock runs on from case to case, so each one is measured from its own start.
        const double inicio = clock().now();
        const auto sinais = rodar("estacao", fluxoPadrao);
        const std::string falha = "log: Não foi possível realizar a instalação. Não foi possível iniciar '" + programa +
                                  "' (código " + std::to_string(c.codigo) + "): ";
        // rfind from position 0 matches only at the beginning, so this finds the line that starts
        // with `falha`.
        const auto linha = std::find_if(sinais.begin(), sinais.end(),
                                        [&](const std::string& s) { return s.rfind(falha, 0) == 0; });
        // This must be an ASSERT, since the next check dereferences `linha`.
        ASSERT_NE(linha, sinais.end()) << c.codigo << ": " << ::testing::PrintToString(sinais);
        EXPECT_NE(linha->find(c.causa), std::string::npos) << *linha;
        EXPECT_LT(clock().now() - inicio, 5.0) << c.codigo << ": no wait for a window that cannot come";
        EXPECT_EQ(sinais.back().rfind("finalizado: false", 0), 0u) << sinais.back();
        // Earlier cases' calls are still in the list, so only the last one belongs to this case.
        EXPECT_EQ(abertos().back(), programa);
        // The next case refuses its own program only.
        sim().shell().refuseStart(programa, 0);
    }
    EXPECT_TRUE(instalador_->execucoes.empty()) << "no installer ever started";
}

TEST_F(FluxosDeInstalacao, ServerFlowsInstallAndUpdateStepsLeaveWhatTheToolStepsLaunch) {
    netFramework35Instalado();
    writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Instala.exe"), "MZ");
    writeFile(onDriveC("C:\\Reruzire\\Atualiza\\Atualizacao_01.exe"), "MZ");

    // Steps 3 and 4 of the server flow, as the flow builds them.
    const auto sinais = rodar(
        "servidor",
        [](const std::string& perfil, const std::string& codigo) {
            // Takes the steps at indexes 2 and 3, the end being exclusive. The flow must have at
            // least four steps for these iterators to be valid.
            const auto etapas = fluxoPadrao(perfil, codigo);
            return std::vector<Etapa>(etapas.begin() + 2, etapas.begin() + 4);
        });
    // The worker counts only the steps it is given, hence 1/2 and not 3/4. The name also guards
    // the slice: a step added earlier in the flow would shift it and fail here.
    EXPECT_EQ(sinais.front(), "status: Executando etapa 1/2: Instalar Servidor");
    EXPECT_EQ(sinais.back(), "finalizado: true Processo concluído com sucesso.");
    EXPECT_NEAR(clock().now(), 71.192, 1e-6);

    const auto& inst = instalador_->execucoes.at(0);
    EXPECT_EQ(inst.perfil, "Servidor");
    // The default plan raises two security dialogs, and each must have been answered with
    // "Instalar".
    EXPECT_EQ(inst.respostasDeSeguranca, (std::vector<std::string>{"Instalar", "Instalar"}));
    EXPECT_EQ(inst.componentes, (std::vector<std::string>{"Servidor Solvena", "Agentes Solvena"}));
    // The first path is the utility that configGerServidor opens, so a missing file here would
    // leave a later step with nothing to launch.
    for (const char* arquivo :
         {"C:\\Program Files\\Solvena Sistemas\\Servidor Solvena\\servidorsolvena.exe", "C:\\Reruzire\\contabil.exe",
          "C:\\Reruzire\\Utilitários\\mantupd.exe", "C:\\Reruzire\\Utilitários\\agendador.exe",
          "C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento\\Agente_comunicacao.exe",
          "C:\\Reruzire\\Agente de Execução do Assistente Virtual\\AgenteExecucaoAssistenteVirtual.exe"})
        EXPECT_TRUE(sim().files().exists(arquivo)) << arquivo;
    EXPECT_TRUE(atualizador_->execucoes.at(0).concluida);
}

}  // namespace
}  // namespace trevalo::test
