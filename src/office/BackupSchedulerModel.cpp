// Simulated office.
#include "office/BackupSchedulerModel.h"

#include <algorithm>
#include <vector>

#include "office/ModelForm.h"
#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

// Used for both the running check and the start in "Ativar agendamentos"; the check is an exact
// comparison, so case matters.
const std::string SERVICO = "ServicoAgendador.exe";
// Tab indexes, in the order of the labels given to abas below: GERAL is 0 for "Geral", RETENCAO 3
// for "Retenção". The two orders must stay the same.
enum Pagina { GERAL, DESTINO, AGENDA, RETENCAO };

// Holds one draft entry in its controls: "Confirmar" fixes the name, "Salvar" turns the controls'
// values into text kept in entradas_, and grava writes the file from that list. Creation order and
// Tab order are separate: the first gives the controls their ranks within a class, the second is
// set through ordemDeTab.
class BackupSchedulerWindow : public ModelForm {
public:
    BackupSchedulerWindow(SimMachine& maquina, int botoes)
        : ModelForm("Agendador de Backup - Solvena"), maquina_(maquina), botoes_(botoes) {
        rotulo("Backup do sistema Solvena");
        banco_ = &lista("ComboBox", {"(nenhum)", "Solvena"});  // ComboBox1
        auto& abas = this->abas("SysTabControl32", {"Geral", "Destino", "Agenda", "Retenção"});

        // The controls of class Button, in the order the program creates them; the ranks between
        // are hidden group boxes.
        ativo_ = botaoNa(1, "Ativo", GERAL);
        auto* confirmar = botaoNa(2, "Confirmar", GERAL);
        auto* novo = botaoNa(6, "Novo", GERAL);
        auto* incluirDados = botaoNa(7, "Incluir os dados", DESTINO);
        auto* incluirConfiguracoes = botaoNa(8, "Incluir as configurações", DESTINO);
        auto* verificar = botaoNa(9, "Verificar a cópia", DESTINO);
        auto* procurar = botaoNa(10, "Procurar...", DESTINO);
        // From this rank on a button may be nullptr in an older build, so later uses are guarded:
        // with botoes 45, "Ativar agendamentos" exists, "Fechar" and "Salvar" do not.
        auto* ativar = botaoNa(43, "Ativar agendamentos");
        auto* fechar = botaoNa(48, "Fechar");
        auto* salvar = botaoNa(49, "Salvar");
        // Fills the ranks left up to the build's count: none for 49, ranks 44 and 45 for 45.
        ocultos("Button", botoes_);

        rotulo("Nome:", GERAL);
        nome_ = &campo("Edit", "", GERAL);  // Edit1
        rotulo("Tipo:", GERAL);
        tipo_ = &lista("ComboBox", {"Completo", "Diferencial", "Incremental"}, GERAL);  // ComboBox2
        rotulo("Horário:", GERAL);
        horario_ = &campo("Edit", "", GERAL);                                                  // Edit2
        destino_ = &lista("ComboBox", {"Nenhum", "Unidade externa", "Pasta local"}, DESTINO);  // ComboBox3
        rotulo("Pasta de trabalho:", DESTINO);
        pastaDeTrabalho_ = &campo("Edit", "", DESTINO);                               // Edit3
        compactacao_ = &lista("ComboBox", {"Nenhuma", "Normal", "Máxima"}, DESTINO);  // ComboBox4
        rotulo("Pasta de destino:", DESTINO);
        pastaDeDestino_ = &campo("Edit", "", DESTINO);  // Edit4
        rotulo("Dias da semana: todos", AGENDA);
        retencao_ = &lista("ComboBox", {"1 dia", "7 dias", "30 dias"}, RETENCAO);  // ComboBox5

        // clang-format off
        std::vector<SimControl*> ordem = {
            banco_, &abas,
            novo, nome_, confirmar, ativo_, tipo_, horario_,                           // Geral
            incluirDados, incluirConfiguracoes, verificar, destino_, pastaDeTrabalho_,  // Destino
            procurar, compactacao_, pastaDeDestino_,
            retencao_,                                                                  // Retenção
            salvar, ativar, fechar,
        };
        // clang-format on
        std::erase(ordem, nullptr);
        // Comes after the erase, since buttons absent from the build are null in the list.
        ordemDeTab(ordem);

        // Must wait until the fields, lists and ativo_ exist, because it writes through their
        // pointers.
        limpaEntrada();
        // These buttons, up to rank 9, are used without a null check; the minimum of 10 buttons
        // covers them.
        for (auto* marca : {ativo_, incluirDados, incluirConfiguracoes, verificar})
            marca->onClick = [marca] { marca->checked = !marca->checked; };
        novo->onClick = [this] {
            limpaEntrada();
            focaComTab(*nome_);
        };
        // Takes a copy: a name edited afterwards has no effect on "Salvar" until it is confirmed
        // again.
        confirmar->onClick = [this] { nomeConfirmado_ = nome_->text; };
        if (salvar)
            salvar->onClick = [this, abas = &abas] {
                if (nomeConfirmado_.empty()) return;
                // Saving a name again replaces its entry and moves it to the end: A, B, then A
                // gives B, A.
                std::erase_if(entradas_, [this](const auto& e) { return e.first == nomeConfirmado_; });
                entradas_.emplace_back(nomeConfirmado_, entrada());
                grava();
                focaComTab(*abas);
            };
        if (ativar)
            ativar->onClick = [this] {
                // Set before grava so that the file gets AgendamentosAtivos=1; nothing resets it,
                // so later saves from this window keep the 1.
                ativado_ = true;
                grava();
                // Leaves the handler when the service already runs: a second click writes the file
                // again but starts no second process.
                for (const auto& n : maquina_.processes().runningNames())
                    if (n == SERVICO) return;
                maquina_.processes().start(SERVICO);
            };
        if (fechar) fechar->onClick = [this] { close(); };
    }

private:
    // The Button of rank `posicao`, after hidden ones up to it; nullptr beyond the build's count.
    SimControl* botaoNa(int posicao, const std::string& texto, int pagina = SEM_PAGINA) {
        if (posicao > botoes_) return nullptr;
        // Ranks must be requested in rising order, as hidden buttons fill each gap: 3 to 5 come
        // before "Novo" at 6.
        ocultos("Button", posicao - 1);
        return &botao("Button", texto, pagina);
    }
    void limpaEntrada() {
        nomeConfirmado_.clear();
        nome_->text.clear();
        horario_->text.clear();
        pastaDeTrabalho_->text.clear();
        pastaDeDestino_->text.clear();
        escolhe(*tipo_, 0);
        escolhe(*destino_, 0);
        escolhe(*compactacao_, 0);
        // Index 1 is "7 dias"; the other lists reset here go back to their first item.
        escolhe(*retencao_, 1);
        ativo_->checked = true;
    }
    // Every line ends in a newline, so that grava can put the next section directly after it.
    std::string entrada() const {
        return std::string("Ativo=") + (ativo_->checked ? "1" : "0") + "\n" + "Tipo=" + tipo_->text + "\n" +
               "Horario=" + horario_->text + "\n" + "Destino=" + destino_->text + "\n" +
               "PastaDeTrabalho=" + pastaDeTrabalho_->text + "\n" + "Compactacao=" + compactacao_->text + "\n" +
               "PastaDeDestino=" + pastaDeDestino_->text + "\n" + "Retencao=" + retencao_->text + "\n";
    }
    // Builds the whole text anew each time: the bank as chosen at that moment and the activation
    // flag, then one [name] section per entry.
    void grava() {
        std::string texto = "Banco=" + banco_->text + "\n" + "AgendamentosAtivos=" + (ativado_ ? "1" : "0") + "\n";
        for (const auto& [nome, valores] : entradas_) texto += "[" + nome + "]\n" + valores;
        gravaArquivo(maquina_.files(), CONFIGURACAO_AGENDADOR, texto);
    }

    SimMachine& maquina_;
    int botoes_;
    SimControl *banco_, *ativo_, *nome_, *tipo_, *horario_;
    SimControl *destino_, *pastaDeTrabalho_, *compactacao_, *pastaDeDestino_, *retencao_;
    std::string nomeConfirmado_;
    std::vector<std::pair<std::string, std::string>> entradas_;  // name, its lines
    bool ativado_ = false;
};

}  // namespace

// The machine is captured by reference and must outlive the registered program; botoes is copied.
void registrarAgendadorDeBackup(SimMachine& maquina, int botoes) {
    addProgram(maquina, fileNamed("agendador.exe"), [&maquina, botoes](SimDesktop& desktop, const std::string&) {
        desktop.after(2.001, [&desktop, &maquina, botoes] { desktop.open<BackupSchedulerWindow>(maquina, botoes); });
    });
}

}  // namespace trevalo::office
