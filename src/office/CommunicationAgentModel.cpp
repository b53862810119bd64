// Simulated office.
#include "office/CommunicationAgentModel.h"

#include <algorithm>

#include "office/ModelForm.h"
#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

// Goes with opcoes.tag into each class name made by winformsClass here, so a change renames the
// classes of the tabs, buttons, field and list together.
const std::string HASH = "141b42a";
const std::string PROCESSO = "Agente_comunicacao.exe";
// Tab indexes, in the order of the labels given to abas in the constructor.
enum Pagina { CONFIGURACAO, SERVICO };

// A dialog whose Button1 runs `aoConfirmar` and closes it.
void abreDialogo(SimDesktop& desktop, const std::string& titulo, const std::string& texto,
                 std::function<void()> aoConfirmar = {}) {
    auto& dialogo = desktop.open<SimWindow>(titulo);
    dialogo.add("Static", texto);
    // The handler owns its copy of aoConfirmar, because the click comes after abreDialogo has
    // returned.
    dialogo.add("Button", "OK").onClick = [&dialogo, aoConfirmar = std::move(aoConfirmar)] {
        // An empty std::function throws when called, and a plain notice passes none. The action
        // runs before the close, so its work is done when the dialog goes.
        if (aoConfirmar) aoConfirmar();
        dialogo.close();
    };
}

// Keeps settings and service apart: "Salvar" writes the file through grava, at once or after a
// dialog, while "Iniciar serviço" just sets a flag that "Concluir" reads to start the process.
// Creation order numbers the buttons' classes, so a button added in the middle would shift the
// ones after it.
class CommunicationAgentWindow : public ModelForm {
public:
    CommunicationAgentWindow(SimMachine& maquina, const CommunicationAgentOptions& opcoes)
        : ModelForm("Agente de Comunicação - Solvena Atendimento"), maquina_(maquina), opcoes_(opcoes) {
        const auto BOTAO = winformsClass("BUTTON", HASH, opcoes.tag);

        rotulo("Agente de Comunicação com o Solvena Atendimento");
        auto& abas = this->abas(winformsClass("SysTabControl32", HASH, opcoes.tag), {"Configuração", "Serviço"});
        // The buttons in the order the program creates them: ClassNNs "…_ad11" to "…_ad19".
        auto& cancelar = botao(BOTAO, "Cancelar");                                   // ad11
        auto& concluir = botao(BOTAO, "Concluir");                                   // ad12
        auto& salvar = botao(BOTAO, "Salvar");                                       // ad13
        auto& procurar = botao(BOTAO, "Procurar...", CONFIGURACAO);                  // ad14
        iniciarComWindows_ = &botao(BOTAO, "Iniciar com o Windows", CONFIGURACAO);   // ad15
        testar_ = &botao(BOTAO, "Testar conexão", SERVICO);                          // ad16
        auto& iniciar = botao(BOTAO, "Iniciar serviço", SERVICO);                    // ad17
        auto& parar = botao(BOTAO, "Parar serviço", SERVICO);                        // ad18
        comoServico_ = &botao(BOTAO, "Registrar como serviço do Windows", SERVICO);  // ad19
        pasta_ = &campo(winformsClass("EDIT", HASH, opcoes.tag), PASTA_ANTIGA_AGENTE_COMUNICACAO,
                        CONFIGURACAO);  // EDIT ad11
        modo_ = &lista(winformsClass("COMBOBOX", HASH, opcoes.tag), {"Manual", "Automático"}, CONFIGURACAO);
        // The starting folder counts as saved, so a first save that leaves it unchanged opens no
        // dialog.
        pastaSalva_ = pasta_->text;
        testar_->enabled = false;

        // Tab order differs from creation order: "Cancelar" is created first and reached last.
        ordemDeTab({&abas, modo_, iniciarComWindows_, pasta_, &procurar, comoServico_, &iniciar, &parar, testar_,
                    &salvar, &concluir, &cancelar});

        for (auto* marca : {iniciarComWindows_, comoServico_})
            marca->onClick = [marca] { marca->checked = !marca->checked; };
        salvar.onClick = [this] {
            // Writes directly unless the option is on and the folder differs from the last one
            // saved. After a change from A to B, the first save asks; once its OK has run grava, B
            // is the saved folder and the next save does not ask.
            if (!opcoes_.atencaoAoSalvar || pasta_->text == pastaSalva_) return grava();
            after(0.301, [this] {
                abreDialogo(desktop(), "Atenção",
                            "A pasta do agente foi alterada. Os arquivos serão movidos para a nova pasta.",
                            [this] { grava(); });
            });
        };
        // The connection test becomes available conectaEm seconds after this click, not with it,
        // so whoever drives the window has to wait for the button to be enabled.
        iniciar.onClick = [this] {
            servicoIniciado_ = true;
            after(opcoes_.conectaEm, [this] { testar_->enabled = true; });
        };
        parar.onClick = [this] {
            servicoIniciado_ = false;
            testar_->enabled = false;
        };
        // Does not call grava: changes not saved before are lost. The process starts here, if the
        // service was started and no process of that name runs yet.
        concluir.onClick = [this] {
            const auto nomes = maquina_.processes().runningNames();
            if (servicoIniciado_ && std::find(nomes.begin(), nomes.end(), PROCESSO) == nomes.end())
                maquina_.processes().start(PROCESSO);
            close();
        };
        // Leaves without writing or starting anything; a file saved earlier stays as it is.
        cancelar.onClick = [this] { close(); };
    }

private:
    // Reads the controls when it runs, which in the dialog's case is at its OK and not at the
    // click on "Salvar".
    void grava() {
        pastaSalva_ = pasta_->text;
        gravaArquivo(maquina_.files(), CONFIGURACAO_AGENTE_COMUNICACAO,
                     "Modo=" + modo_->text + "\n" + "IniciarComWindows=" + (iniciarComWindows_->checked ? "1" : "0") +
                         "\n" + "Pasta=" + pasta_->text + "\n" + "ComoServico=" + (comoServico_->checked ? "1" : "0") +
                         "\n");
    }

    SimMachine& maquina_;
    // A copy, so the handlers can read the options long after the constructor has ended.
    CommunicationAgentOptions opcoes_;
    SimControl *iniciarComWindows_, *testar_, *comoServico_, *pasta_, *modo_;
    std::string pastaSalva_;
    bool servicoIniciado_ = false;
};

}  // namespace

// The options are copied into the launch handler and again into the delayed one, since the window
// opens after both calls have returned; the machine is held by reference and must live on.
void registrarAgenteDeComunicacao(SimMachine& maquina, CommunicationAgentOptions opcoes) {
    addProgram(
        maquina, fileNamed("Agente_comunicacao.exe"), [&maquina, opcoes](SimDesktop& desktop, const std::string&) {
            desktop.after(1.001, [&desktop, &maquina, opcoes] { desktop.open<CommunicationAgentWindow>(maquina, opcoes); });
            // Counted from the same start as the window, so the error appears 0.2 s after it. Its
            // OK has no action and just closes the dialog.
            if (opcoes.erroAoIniciar)
                desktop.after(1.201, [&desktop] {
                    abreDialogo(desktop, "Erro", "Não foi possível conectar ao Solvena Atendimento.");
                });
        });
}

}  // namespace trevalo::office
