// Simulated office.
#include "office/UpdateManagerModel.h"

#include <optional>

#include "office/ModelForm.h"
#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

const std::string HASH = "34f5582";
// The same name starts, stops and looks up the service in the machine's process list, so the three
// uses have to agree.
const std::string SERVICO = "ServicoGerenciadorAtualizacao.exe";
// The values follow the order of the tab titles given to abas() in the constructor.
enum Pagina { GERAL, AGENDAMENTO };

// Edits pass through three stages here: the controls hold what is typed, "Aplicar" freezes it as
// text in aplicado_, and "Salvar" writes that text to the file. The service buttons stand apart
// from this and act at once on the machine's process list. Nothing is read back from the file, so
// a new window starts with the values set in the constructor.
class UpdateManagerWindow : public ModelForm {
public:
    UpdateManagerWindow(SimMachine& maquina, const std::string& tag)
        : ModelForm("Gerenciador de Atualizações - Solvena"), maquina_(maquina) {
        const auto BOTAO = winformsClass("BUTTON", HASH, tag);
        const auto EDIT = winformsClass("EDIT", HASH, tag);

        rotulo("Atualizações do sistema Solvena");
        auto& abas = this->abas(winformsClass("SysTabControl32", HASH, tag), {"Geral", "Agendamento"});
        // The buttons in the order the program creates them: ClassNNs "…_ad11" to "…_ad114".
        auto& fechar = botao(BOTAO, "Fechar");                                     // ad11
        // A button inserted among these shifts the number of each one created after it, so a
        // script that finds them by ClassNN would hit the wrong control.
        auto& salvar = botao(BOTAO, "Salvar");                                     // ad12
        auto& cancelar = botao(BOTAO, "Cancelar");                                 // ad13
        botao(BOTAO, "Ajuda");                                                     // ad14
        auto& iniciar = botao(BOTAO, "Iniciar serviço", GERAL);                    // ad15
        auto& parar = botao(BOTAO, "Parar serviço", GERAL);                        // ad16
        auto& editar = botao(BOTAO, "Editar", GERAL);                              // ad17
        auto& aplicar = botao(BOTAO, "Aplicar", AGENDAMENTO);                      // ad18
        auto& procurar = botao(BOTAO, "Procurar...", AGENDAMENTO);                 // ad19
        entreHorarios_ = &botao(BOTAO, "Somente entre os horários", AGENDAMENTO);  // ad110
        diariamente_ = &botao(BOTAO, "Diariamente", AGENDAMENTO);                  // ad111
        semanalmente_ = &botao(BOTAO, "Semanalmente", AGENDAMENTO);                // ad112
        avisar_ = &botao(BOTAO, "Avisar as estações", AGENDAMENTO);                // ad113
        automatica_ = &botao(BOTAO, "Atualizar automaticamente", AGENDAMENTO);     // ad114
        // The edits have a class of their own, so their numbering starts again at ad11.
        horaInicial_ = &campo(EDIT, "00", AGENDAMENTO);                            // EDIT ad11
        horaFinal_ = &campo(EDIT, "23", AGENDAMENTO);                              // EDIT ad12
        pasta_ = &campo(EDIT, "", AGENDAMENTO);                                    // EDIT ad13
        // One of the two frequencies has to start checked, because the click handlers below only
        // move the mark from one to the other.
        semanalmente_->checked = true;

        // Tab order is set apart from creation order, so the focus sequence can change without
        // touching the ClassNNs. "Ajuda" is not in the list.
        ordemDeTab({&abas, &editar, &iniciar, &parar, automatica_, diariamente_, semanalmente_, entreHorarios_,
                    horaInicial_, horaFinal_, avisar_, pasta_, &procurar, &aplicar, &salvar, &cancelar, &fechar});

        // The settings stay locked until "Editar".
        for (auto* c : editaveis()) c->enabled = false;
        // Nothing locks the settings again after "Aplicar" or "Salvar"; they stay enabled until
        // the window is closed.
        editar.onClick = [this] {
            for (auto* c : editaveis()) c->enabled = true;
        };
        // Each handler copies the pointer, since the loop variable is gone by the time of a click.
        for (auto* marca : {automatica_, entreHorarios_, avisar_})
            marca->onClick = [marca] { marca->checked = !marca->checked; };
        // The two frequencies exclude each other by hand: each handler checks its own control and
        // clears the other, so clicking the one already checked changes nothing.
        diariamente_->onClick = [this] {
            diariamente_->checked = true;
            semanalmente_->checked = false;
        };
        semanalmente_->onClick = [this] {
            semanalmente_->checked = true;
            diariamente_->checked = false;
        };
        // Takes a snapshot of the values as they are now. If the initial hour is "08" at "Aplicar"
        // and is then changed to "09", "Salvar" still writes HoraInicial=08 until "Aplicar" is
        // clicked again.
        aplicar.onClick = [this] { aplicado_ = configuracao(); };
        // Without an earlier "Aplicar" there is no snapshot and no file is written. The snapshot
        // is kept after saving, so a second click writes the same text again.
        salvar.onClick = [this] {
            if (aplicado_) gravaArquivo(maquina_.files(), CONFIGURACAO_GERENCIADOR, *aplicado_);
        };
        // The check keeps repeated clicks from starting a second process of the same name. It asks
        // the machine and not a flag of this window, so it also sees a service started from an
        // earlier window.
        iniciar.onClick = [this] {
            if (!rodando()) maquina_.processes().start(SERVICO);
        };
        parar.onClick = [this] { maquina_.processes().stop(SERVICO); };
        fechar.onClick = [this] { close(); };
        cancelar.onClick = [this] { close(); };
    }

private:
    // Builds the list from the member pointers, which have no initial value, so it may be called
    // only after the constructor has created all eight controls.
    std::vector<SimControl*> editaveis() {
        return {automatica_, diariamente_, semanalmente_, entreHorarios_, avisar_, horaInicial_, horaFinal_, pasta_};
    }
    // Renders the settings as the ini text. The frequency depends on diariamente_ alone, with
    // anything else written as weekly. Untouched controls give Automatica=0,
    // Frequencia=Semanalmente, SomenteEntreHorarios=0, HoraInicial=00, HoraFinal=23,
    // AvisarEstacoes=0 and an empty Pasta. The hours and the folder are copied as typed, with no
    // check.
    std::string configuracao() const {
        const auto marca = [](const SimControl* c) { return c->checked ? "1" : "0"; };
        return std::string("[Atualizacao]\n") + "Automatica=" + marca(automatica_) + "\n" +
               "Frequencia=" + (diariamente_->checked ? "Diariamente" : "Semanalmente") + "\n" +
               "SomenteEntreHorarios=" + marca(entreHorarios_) + "\n" + "HoraInicial=" + horaInicial_->text + "\n" +
               "HoraFinal=" + horaFinal_->text + "\n" + "AvisarEstacoes=" + marca(avisar_) + "\n" +
               "Pasta=" + pasta_->text + "\n";
    }
    bool rodando() {
        for (const auto& nome : maquina_.processes().runningNames())
            if (nome == SERVICO) return true;
        return false;
    }

    SimMachine& maquina_;
    SimControl *automatica_, *diariamente_, *semanalmente_, *entreHorarios_, *avisar_;
    SimControl *horaInicial_, *horaFinal_, *pasta_;
    std::optional<std::string> aplicado_;
};

}  // namespace

// The callbacks run after this function has returned, so the tag is copied into them, while the
// machine is held by reference and must outlive them.
void registrarGerenciadorDeAtualizacoes(SimMachine& maquina, const std::string& tag) {
    addProgram(maquina, fileNamed("mantupd.exe"), [&maquina, tag](SimDesktop& desktop, const std::string&) {
        desktop.after(1.501, [&desktop, &maquina, tag] { desktop.open<UpdateManagerWindow>(maquina, tag); });
    });
}

}  // namespace trevalo::office
