// Simulated office.
#include "office/VirtualAssistantAgentModel.h"

#include <algorithm>

#include "office/ModelForm.h"
#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

const std::string PROCESSO = "AgenteExecucaoAssistenteVirtual.exe";
enum Pagina { GERAL, SERVICO };
// The order matters: "Concluir" uses the value as an index into its table of state names, so a new
// state needs its name at the same position there.
enum class Servico { Ausente, Instalado, Iniciado };

// Keeps the service's state in servico_, which the buttons of the "Serviço" tab move one step at a
// time, and turns it into effects only in "Concluir": the file is written and the agent process
// may be started there. Until then nothing outside the window changes, so "Cancelar" just closes
// it. Each new window begins with the service absent, whatever an earlier one saved.
class VirtualAssistantAgentWindow : public ModelForm {
public:
    VirtualAssistantAgentWindow(SimMachine& maquina, const VirtualAssistantAgentOptions& o)
        : ModelForm("Agente de Execução do Assistente Virtual - Solvena"), maquina_(maquina) {
        const auto BOTAO = winformsClass("BUTTON", o.hash, o.tag);

        rotulo("Execução do Assistente Virtual Solvena");
        auto& abas = this->abas(winformsClass("SysTabControl32", o.hash, o.tag), {"Geral", "Serviço"});
        // The buttons in the order the program creates them: ClassNNs "…_ad11" to "…_ad17".
        auto& cancelar = botao(BOTAO, "Cancelar");                         // ad11
        auto& iniciar = botao(BOTAO, "Iniciar serviço", SERVICO);          // ad12
        auto& concluir = botao(BOTAO, "Concluir");                         // ad13
        auto& parar = botao(BOTAO, "Parar serviço", SERVICO);              // ad14
        auto& instalar = botao(BOTAO, "Instalar serviço", SERVICO);        // ad15
        auto& desinstalar = botao(BOTAO, "Desinstalar serviço", SERVICO);  // ad16
        auto& testar = botao(BOTAO, "Testar conexão", SERVICO);            // ad17
        ambiente_ = &lista(winformsClass("COMBOBOX", o.hash, o.tag), {"Homologação", "Produção"}, GERAL);

        // The tab order follows the steps of the service (install, start, test), unlike the
        // creation order above, which fixes the ClassNNs.
        ordemDeTab({&abas, ambiente_, &instalar, &iniciar, &testar, &parar, &desinstalar, &concluir, &cancelar});

        // Acts only when the service is absent, so a click on an installed or started service does
        // not set it back.
        instalar.onClick = [this] {
            if (servico_ == Servico::Ausente) servico_ = Servico::Instalado;
        };
        // Works from any state, even a started one, and drops the test result, which belonged to
        // the removed service.
        desinstalar.onClick = [this] {
            servico_ = Servico::Ausente;
            conexaoTestada_ = false;
        };
        // Needs an installed service; when it is absent the click is ignored. Only the state
        // changes here, and the process waits for "Concluir".
        iniciar.onClick = [this] {
            if (servico_ == Servico::Instalado) servico_ = Servico::Iniciado;
        };
        parar.onClick = [this] {
            if (servico_ == Servico::Iniciado) servico_ = Servico::Instalado;
        };
        // Each click replaces the earlier result, so testing while the service is not started
        // turns a passed test back to false.
        testar.onClick = [this] { conexaoTestada_ = servico_ == Servico::Iniciado; };
        // Writes the file in whatever state the service is. After install, start and test the last
        // two lines read Servico=Iniciado and ConexaoTestada=1; with no clicks on that tab they
        // read Servico=Ausente and ConexaoTestada=0.
        concluir.onClick = [this] {
            static const char* const estados[] = {"Ausente", "Instalado", "Iniciado"};
            gravaArquivo(maquina_.files(), CONFIGURACAO_ASSISTENTE_VIRTUAL,
                         "Ambiente=" + ambiente_->text + "\n" + "Servico=" + estados[static_cast<int>(servico_)] +
                             "\n" + "ConexaoTestada=" + (conexaoTestada_ ? "1" : "0") + "\n");
            const auto nomes = maquina_.processes().runningNames();
            // The process is started only for a started service, and only if its name is not
            // already in the list, which avoids a duplicate.
            if (servico_ == Servico::Iniciado && std::find(nomes.begin(), nomes.end(), PROCESSO) == nomes.end())
                maquina_.processes().start(PROCESSO);
            close();
        };
        cancelar.onClick = [this] { close(); };
    }

private:
    SimMachine& maquina_;
    SimControl* ambiente_;
    Servico servico_ = Servico::Ausente;
    bool conexaoTestada_ = false;
};

}  // namespace

// The options are copied into both callbacks, because the window opens about two seconds after
// launch, long after this call has returned. The machine is held by reference and must outlive
// them.
void registrarAgenteAssistenteVirtual(SimMachine& maquina, VirtualAssistantAgentOptions opcoes) {
    addProgram(maquina, fileNamed("AgenteExecucaoAssistenteVirtual.exe"),
               [&maquina, opcoes](SimDesktop& desktop, const std::string&) {
                   desktop.after(
                       2.001, [&desktop, &maquina, opcoes] { desktop.open<VirtualAssistantAgentWindow>(maquina, opcoes); });
               });
}

}  // namespace trevalo::office
