// Simulated office.
#include "office/InstallerWizardsUpdateModel.h"

#include <utility>

#include "office/WizardPage.h"
#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

// Plays one run of the update program for each matching file that is opened. A launcher creates an
// UpdateWizard, which appends its own entry to the shared UpdateRecord and then lives only through
// the callbacks that hold it: timers and page handlers. The option pages follow the order of
// Pagina, with a history for going back, and the last of them starts the update, which is a wait
// in virtual time before the closing page. The entry is filled in step by step, so it also tells
// how far a run got.
const std::string TITULO = "Assistente de Atualização do Solvena";

using Kind = WizardPage::Kind;

// The values are in page order, since mostrarOpcoes goes forward by adding one. A new page goes in
// at its place here and needs a case in layout.
enum class Pagina { BoasVindas, Informacoes, PastaDoSolvena, Pronto };

class UpdateWizard : public std::enable_shared_from_this<UpdateWizard> {
public:
    UpdateWizard(SimMachine& machine, const UpdatePlan& plano, std::shared_ptr<UpdateRecord> registro,
                const std::string& arquivo)
        : machine_(machine), plano_(plano), registro_(std::move(registro)) {
        registro_->execucoes.push_back({.arquivo = arquivo});
        // An index rather than a reference, because a later launch appends to the same vector and
        // may move its elements.
        indice_ = registro_->execucoes.size() - 1;
    }

    void iniciar() {
        auto self = shared_from_this();
        // The product is looked for at the launch, not when the first window shows, so
        // produtoAusente is set before its message appears.
        if (!machine_.files().exists("C:\\Reruzire\\contabil.exe")) {
            estado().produtoAusente = true;
            desktop().after(plano_.abertura, [self] {
                auto& aviso = self->desktop().open<SimWindow>(TITULO);
                aviso.add("Static", "O Solvena não está instalado neste computador. Instale-o antes de atualizar.");
                aviso.add("Button", "OK").onClick = [&aviso] { aviso.close(); };
            });
            return;
        }
        desktop().after(plano_.abertura, [self] { self->mostrarOpcoes(Pagina::BoasVindas); });
    }

private:
    SimDesktop& desktop() { return machine_.desktop(); }
    AppliedUpdate& estado() { return registro_->execucoes[indice_]; }

    void mostrar(const WizardPageLayout& layout, WizardPage::AoClicar aoClicar) {
        auto& nova = desktop().open<WizardPage>(TITULO, layout, std::move(aoClicar));
        // The old page closes only after the new one is open, so there is no moment between two
        // pages without a wizard window.
        if (pagina_) pagina_->close();
        pagina_ = &nova;
    }

    // The first list holds the page's texts, the second its buttons. The forward button comes last
    // and "< Voltar", where there is one, first: mostrarOpcoes knows them by these positions, not
    // by their captions.
    static WizardPageLayout layout(Pagina p) {
        switch (p) {
            case Pagina::BoasVindas:
                return {{"Bem-vindo ao Assistente de Atualização do Solvena",
                         "Este assistente atualizará o Solvena Contábil instalado neste computador."},
                        {"Avançar >"}};
            case Pagina::Informacoes:
                return {{"Informações", "Leia as novidades desta atualização antes de continuar."},
                        {"< Voltar", "Avançar >"}};
            case Pagina::PastaDoSolvena:
                return {
                    {"Pasta do Solvena", "A atualização será aplicada ao Solvena da seguinte pasta:", "C:\\Reruzire"},
                    {"< Voltar", "Procurar...", "Avançar >"}};
            case Pagina::Pronto:
                return {{"Pronto para Atualizar",
                         "O Assistente está pronto para atualizar o Solvena. Feche o Solvena nas estações antes de "
                         "continuar."},
                        {"< Voltar", "Detalhes...", "Atualizar"}};
        }
        return {};
    }

    void mostrarOpcoes(Pagina p) {
        auto self = shared_from_this();
        // Buttons count from 1, so their number is also that of the last one: 1 on BoasVindas, 2
        // on Informacoes, 3 on the other two.
        const int avancar = static_cast<int>(layout(p).botoes.size());
        mostrar(layout(p), [self, p, avancar](WizardPage&, Kind tipo, int numero) {
            if (tipo != Kind::Botao) return;
            if (numero == avancar) {
                // Going from BoasVindas to Informacoes leaves BoasVindas in the history; "<
                // Voltar" takes it off again and shows it, so the first page is back with an empty
                // history.
                self->historico_.push_back(p);
                if (p == Pagina::Pronto)
                    self->atualizar();
                else
                    self->mostrarOpcoes(static_cast<Pagina>(static_cast<int>(p) + 1));
            } else if (numero == 1 && !self->historico_.empty()) {  // "< Voltar"
                const Pagina anterior = self->historico_.back();
                self->historico_.pop_back();
                self->mostrarOpcoes(anterior);
            }
            // "Procurar..." and "Detalhes..." open nothing in the model.
        });
    }

    // A page of the update itself: only "Concluir", on the last one, takes a click.
    void mostrarDaAtualizacao(std::vector<std::string> textos, const std::string& ultimo,
                              std::function<void()> aoConcluir) {
        mostrar({std::move(textos), {"< Voltar", "Detalhes...", ultimo}},
                [aoConcluir](WizardPage&, Kind tipo, int numero) {
                    if (tipo == Kind::Botao && numero == 3 && aoConcluir) aoConcluir();
                });
        // Both pages of the update carry three buttons, so the closing one keeps number 3, but it
        // is enabled only when it has an action. aoConcluir can still be tested here because the
        // handler above took a copy.
        for (int b = 1; b <= pagina_->botoes(); ++b) pagina_->botao(b).enabled = b == 3 && aoConcluir;
    }

    void atualizar() {
        // Set before the wait begins: an entry with atualizando true and concluida false is an
        // update still running or one whose last page was not confirmed.
        estado().atualizando = true;
        mostrarDaAtualizacao(
            {"Atualizando", "Aguarde enquanto o Assistente atualiza o Solvena.", "Atualizando os arquivos..."},
            "Avançar >", nullptr);
        auto self = shared_from_this();
        desktop().after(plano_.duracao, [self] {
            self->mostrarDaAtualizacao({"Concluindo o Assistente de Atualização do Solvena",
                                        "O Assistente terminou de atualizar o Solvena neste computador."},
                                       "Concluir", [self] {
                                           self->estado().concluida = true;
                                           self->pagina_->close();
                                       });
        });
    }

    SimMachine& machine_;
    UpdatePlan plano_;
    std::shared_ptr<UpdateRecord> registro_;
    std::size_t indice_ = 0;
    // Not owned; null until the first page opens.
    WizardPage* pagina_ = nullptr;
    std::vector<Pagina> historico_;
};

}  // namespace

std::shared_ptr<const UpdateRecord> registrarAssistenteDeAtualizacao(SimMachine& machine,
                                                                              UpdatePlan plano) {
    auto registro = std::make_shared<UpdateRecord>();
    // Keyed on the opened path itself, because the record names the update that was applied.
    machine.addLauncher([&machine, plano, registro, casa = fileNameLike("Atualiza", ".exe")](const std::string& caminho,
                                                                                             const std::string&) {
        if (!casa(caminho)) return false;
        // The pointer made here is gone at the end of the statement. The timer set by iniciar
        // keeps the wizard alive, and later the page handlers or the timer of the update do.
        std::make_shared<UpdateWizard>(machine, plano, registro, caminho)->iniciar();
        return true;
    });
    return registro;
}

void registrarAssistenteDeAtualizacao(SimMachine& machine) {
    registrarAssistenteDeAtualizacao(machine, UpdatePlan{});
}

}  // namespace trevalo::office
