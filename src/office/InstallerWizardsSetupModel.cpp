// Simulated office.
#include "office/InstallerWizardsSetupModel.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "office/WizardPage.h"
#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

namespace fs = std::filesystem;

// Passed to every wizard page, so the title does not identify a page; its texts and buttons do.
const std::string TITULO = "Assistente de Instalação do Solvena";

using Kind = WizardPage::Kind;

// The order of the enumerators carries no meaning for navigation: seguinte() decides what follows.
// The first three pages are common to both profiles.
enum class Pagina {
    BoasVindas,
    Informacoes,
    TipoDeInstalacao,
    // server
    BancoDeDados,
    PastaDeDestinoDoServidor,
    PastaDosDados,
    Utilitarios,
    Agentes,
    Servicos,
    ProntoNoServidor,
    // workstation
    ServidorDaRede,
    PastaDeDestinoDaEstacao,
    Atalhos,
    Componentes,
    Resumo,
    ProntoNaEstacao,
};

// An options page: its layout, its forward button and how long it works after that button.
struct PageDefinition {
    // avancar is the 1-based position of the forward button in layout.botoes and must change with
    // that list. trabalho is in seconds, before plano_.lentidao multiplies it; 0 moves on at once.
    WizardPageLayout layout;
    int avancar = 0;
    double trabalho = 0;
};

// A small window of the same launch that comes before the wizard.
class PreparingWindow : public SimWindow {
public:
    PreparingWindow() : SimWindow("Instalação") { add("TNewStaticText", "Preparando a instalação do Solvena..."); }
};

// Windows asks whether to install a driver that it cannot verify. The focus starts on the first
// choice; {DOWN} (or {TAB}) moves it to the second, {UP} back, {ENTER} takes the focused one.
class SecurityWindow : public SimWindow {
public:
    using AoResponder = std::function<void(const std::string& resposta)>;

    explicit SecurityWindow(AoResponder aoResponder)
        : SimWindow("Segurança do Windows"), aoResponder_(std::move(aoResponder)) {
        add("Static", "O Windows não pode verificar o editor deste software de driver");
        escolhas_[0] = &add("Button", "Não instalar este software de driver");
        escolhas_[1] = &add("Button", "Instalar este software de driver mesmo assim");
        focus(escolhas_[0]);
        escolhas_[0]->onClick = [this] { responder(0); };
        escolhas_[1]->onClick = [this] { responder(1); };
        // {ENTER} accepts the driver only when the second choice has the focus; in any other case
        // it refuses, which is also the result of pressing it right after the window opens.
        onKey = [this](const KeyStroke& k) {
            if (k.kind != KeyStroke::Kind::Named) return;
            if (k.name == "DOWN" || (k.name == "TAB" && !k.shift)) focus(escolhas_[1]);
            if (k.name == "UP" || (k.name == "TAB" && k.shift)) focus(escolhas_[0]);
            if (k.name == "ENTER") responder(focused() == escolhas_[1] ? 1 : 0);
        };
    }

private:
    void responder(int escolha) {
        // One answer per window. A second click or {ENTER} would call the callback again, and the
        // wizard would run the next step of the plan twice.
        if (respondida_) return;
        respondida_ = true;
        // Closed before the callback, because the callback goes on with the plan and may open the
        // next window at once.
        close();
        aoResponder_(escolha == 1 ? "Instalar" : "Não instalar");
    }

    AoResponder aoResponder_;
    SimControl* escolhas_[2] = {nullptr, nullptr};
    bool respondida_ = false;
};

// One launch of the installer. The options pages fill in the record, then proximoPasso() runs the
// profile's plan step by step and concluirCopia() leaves the files and shows the last page.
// Nothing outside owns the object: the callbacks hold a shared_ptr to it, and that keeps it alive
// between events.
class SetupWizard : public std::enable_shared_from_this<SetupWizard> {
public:
    SetupWizard(SimMachine& machine, const SetupPlan& plano, std::shared_ptr<SetupRecord> registro)
        : machine_(machine), plano_(plano), registro_(std::move(registro)) {
        // Each launch appends its own entry. The index is kept instead of a reference, since a
        // later launch can grow the list and move its elements.
        registro_->execucoes.emplace_back();
        indice_ = registro_->execucoes.size() - 1;
    }

    void iniciar() {
        // Needs an object already owned by a shared_ptr, so this work cannot move to the
        // constructor, where shared_from_this() would throw.
        auto self = shared_from_this();
        // When the first page is already showing, because preparo is shorter than abertura, the
        // preparing window is not opened: it would appear on top of the wizard instead of before
        // it.
        desktop().after(plano_.abertura, [self] {
            if (!self->pagina_) self->preparo_ = &self->desktop().open<PreparingWindow>();
        });
        desktop().after(plano_.preparo, [self] { self->mostrarOpcoes(Pagina::BoasVindas); });
    }

private:
    SimDesktop& desktop() { return machine_.desktop(); }
    Installation& estado() { return registro_->execucoes[indice_]; }
    // Any profile other than "Servidor" is treated as a workstation. The page order, the buttons,
    // the plan and the files all depend on this test.
    bool servidor() { return estado().perfil == "Servidor"; }

    // --- The pages, one window each ---

    void mostrar(const WizardPageLayout& layout, WizardPage::AoClicar aoClicar) {
        // The new page opens before the preparing window and the previous page close, so the
        // wizard is not left without a window between two pages. From here on pagina_ means the
        // new page.
        auto& nova = desktop().open<WizardPage>(TITULO, layout, std::move(aoClicar));
        if (preparo_) preparo_->close();
        preparo_ = nullptr;
        if (pagina_) pagina_->close();
        pagina_ = &nova;
    }

    // Built from the record at each call, so a page reached again with "< Voltar" shows the
    // choices made earlier. After the layout come the forward button's number and, where the page
    // works before moving on, its seconds.
    PageDefinition definicao(Pagina p) {
        const std::vector<std::string> voltarAvancar = {"< Voltar", "Avançar >"};
        auto& e = estado();
        switch (p) {
            case Pagina::BoasVindas:
                return {{{"Bem-vindo ao Assistente de Instalação do Solvena",
                          "Este assistente instalará o Solvena Contábil neste computador. Recomenda-se fechar "
                          "os outros programas antes de continuar."},
                         {"Avançar >"}},
                        1};
            case Pagina::Informacoes:
                return {
                    {{"Informações", "Leia as informações importantes a seguir antes de continuar."}, voltarAvancar},
                    2};
            case Pagina::TipoDeInstalacao:
                // Both radios derive from servidor(), so exactly one starts selected.
                return {{{"Tipo de Instalação", "Escolha como este computador usará o Solvena."},
                         voltarAvancar,
                         {{"Servidor: este computador guarda o banco de dados", servidor()},
                          {"Estação: este computador usa o banco de dados de um servidor", !servidor()}}},
                        2};
            case Pagina::BancoDeDados:
                // The empty braces fill the place of the radios; without them the check box would
                // be taken for a radio.
                return {{{"Servidor de Banco de Dados",
                          "O servidor guarda o banco de dados do Solvena e atende as estações da rede."},
                         voltarAvancar,
                         {},
                         {{"Instalar o Servidor de Banco de Dados Solvena neste computador", e.servidorDeBanco}}},
                        2,
                        0.501};
            case Pagina::PastaDeDestinoDoServidor:
                return {{{"Pasta de Destino", "O Solvena será instalado na seguinte pasta:", "C:\\Reruzire"},
                         {"< Voltar", "Procurar...", "Avançar >"}},
                        3};
            case Pagina::PastaDosDados:
                // "Procurar..." and "Padrão" push "Avançar >" to position 4, hence the 4 below.
                // The 2.001 s of work then delay the next page.
                return {{{"Pasta dos Dados", "O banco de dados ficará na seguinte pasta:", "C:\\Reruzire\\Dados"},
                         {"< Voltar", "Procurar...", "Padrão", "Avançar >"}},
                        4,
                        2.001};
            case Pagina::Utilitarios:
                return {{{"Utilitários", "O Gerenciador de Atualizações e o Agendador de Backup ficarão na pasta:",
                          "C:\\Reruzire\\Utilitários"},
                         {"< Voltar", "Procurar...", "Padrão", "Avançar >"},
                         {},
                         {{"Instalar os Utilitários neste computador", e.utilitarios}}},
                        4};
            case Pagina::Agentes:
                return {
                    {{"Agentes", "Os agentes de comunicação e do Assistente Virtual ficarão na pasta:", "C:\\Reruzire"},
                     {"< Voltar", "Procurar...", "Padrão", "Detalhes...", "Avançar >"}},
                    5};
            case Pagina::Servicos:
                return {
                    {{"Serviços", "Os serviços do Solvena serão iniciados com o Windows, na conta:", "Sistema Local"},
                     {"< Voltar", "Procurar...", "Padrão", "Detalhes...", "Avançar >"}},
                    5};
            case Pagina::ProntoNoServidor:
                return {{{"Pronto para Instalar", "O Assistente está pronto para instalar o Solvena neste servidor."},
                         {"< Voltar", "Salvar resumo...", "Imprimir", "Detalhes...", "Instalar"}},
                        5};
            case Pagina::ServidorDaRede:
                return {{{"Servidor da Rede", "Esta estação usará o banco de dados do servidor Solvena da rede."},
                         voltarAvancar},
                        2};
            case Pagina::PastaDeDestinoDaEstacao:
                return {{{"Pasta de Destino", "O Solvena será instalado na seguinte pasta:", "C:\\Reruzire"},
                         {"< Voltar", "Procurar...", "Avançar >"}},
                        3,
                        2.001};
            case Pagina::Atalhos:
                return {{{"Atalhos", "Escolha os atalhos do Solvena."},
                         {"< Voltar", "Procurar...", "Avançar >"},
                         {},
                         {{"Criar um atalho na Área de Trabalho", e.atalhoNaAreaDeTrabalho}}},
                        3};
            case Pagina::Componentes:
                return {{{"Componentes", "Serão instalados o Solvena Contábil e os seus relatórios."},
                         {"< Voltar", "Procurar...", "Padrão", "Avançar >"}},
                        4,
                        0.501};
            case Pagina::Resumo:
                return {{{"Resumo", "Perfil: Estação. Pasta: C:\\Reruzire."},
                         {"< Voltar", "Salvar resumo...", "Imprimir", "Avançar >"}},
                        4};
            case Pagina::ProntoNaEstacao:
                return {{{"Pronto para Instalar", "O Assistente está pronto para instalar o Solvena nesta estação."},
                         {"< Voltar", "Salvar resumo...", "Imprimir", "Instalar"}},
                        4};
        }
        return {};
    }

    // The page after `p`; nullopt: the installation starts.
    std::optional<Pagina> seguinte(Pagina p) {
        switch (p) {
            case Pagina::BoasVindas:
                return Pagina::Informacoes;
            case Pagina::Informacoes:
                return Pagina::TipoDeInstalacao;
            case Pagina::TipoDeInstalacao:
                // Decided with the profile at the moment of the click, so going back and changing
                // the radio leads into the other branch.
                return servidor() ? Pagina::BancoDeDados : Pagina::ServidorDaRede;
            case Pagina::BancoDeDados:
                return Pagina::PastaDeDestinoDoServidor;
            case Pagina::PastaDeDestinoDoServidor:
                return Pagina::PastaDosDados;
            case Pagina::PastaDosDados:
                return Pagina::Utilitarios;
            case Pagina::Utilitarios:
                return Pagina::Agentes;
            case Pagina::Agentes:
                return Pagina::Servicos;
            case Pagina::Servicos:
                return Pagina::ProntoNoServidor;
            case Pagina::ServidorDaRede:
                return Pagina::PastaDeDestinoDaEstacao;
            case Pagina::PastaDeDestinoDaEstacao:
                return Pagina::Atalhos;
            case Pagina::Atalhos:
                return Pagina::Componentes;
            case Pagina::Componentes:
                return Pagina::Resumo;
            case Pagina::Resumo:
                return Pagina::ProntoNaEstacao;
            // The ready pages of both profiles have no successor; the nullopt makes their forward
            // button start the installation.
            case Pagina::ProntoNoServidor:
            case Pagina::ProntoNaEstacao:
                break;
        }
        return std::nullopt;
    }

    void mostrarOpcoes(Pagina p) {
        const auto def = definicao(p);
        auto self = shared_from_this();
        // The definition is copied into the callback because clicks arrive long after this method
        // has returned.
        mostrar(def.layout, [self, p, def](WizardPage& pagina, Kind tipo, int numero) {
            self->clicouEmOpcoes(pagina, p, def, tipo, numero);
        });
    }

    // Handles a click on an options page. Radios and boxes only update the record; buttons move
    // forward or back.
    void clicouEmOpcoes(WizardPage& pagina, Pagina p, const PageDefinition& def, Kind tipo, int numero) {
        auto& e = estado();
        if (tipo == Kind::Radio && p == Pagina::TipoDeInstalacao) e.perfil = numero == 1 ? "Servidor" : "Estação";
        if (tipo == Kind::Caixa) {
            const bool marcada = pagina.caixa(numero).checked;
            if (p == Pagina::BancoDeDados) e.servidorDeBanco = marcada;
            if (p == Pagina::Utilitarios) e.utilitarios = marcada;
            if (p == Pagina::Atalhos) e.atalhoNaAreaDeTrabalho = marcada;
        }
        if (tipo != Kind::Botao) return;
        if (numero == def.avancar) {
            // The next page is fixed at the click, before any work, while the history grows only
            // when the page is really left.
            const auto proxima = seguinte(p);
            auto self = shared_from_this();
            auto ir = [self, p, proxima] {
                self->historico_.push_back(p);
                if (proxima)
                    self->mostrarOpcoes(*proxima);
                else
                    self->instalar();
            };
            if (def.trabalho > 0) {
                pagina.ocupada(true);
                // With lentidao 2, the data folder page works for 2.001 * 2 = 4.002 s before the
                // next page appears.
                pagina.after(def.trabalho * plano_.lentidao, ir);
            } else {
                ir();
            }
        } else if (numero == 1 && p != Pagina::BoasVindas && !historico_.empty()) {  // "< Voltar"
            // Going back removes the page from the history and does not add the current one. On
            // the installation type page the history is BoasVindas, Informacoes; "< Voltar" shows
            // Informacoes and leaves only BoasVindas.
            const Pagina anterior = historico_.back();
            historico_.pop_back();
            mostrarOpcoes(anterior);
        }
        // Browse, restore-default, details, save and print buttons open nothing in the model.
    }

    // --- The installation ---

    // The profile's buttons during the installation; the last one goes forward.
    std::vector<std::string> botoesDaInstalacao(const std::string& ultimo) {
        // The forward button is the fifth for a server and the fourth for a workstation, the same
        // positions as on their ready pages.
        if (servidor()) return {"< Voltar", "Ajuda", "Detalhes...", "Registro...", ultimo};
        return {"< Voltar", "Ajuda", "Detalhes...", ultimo};
    }

    // A page of the installation on which only the last button may be enabled.
    WizardPage& mostrarDaInstalacao(WizardPageLayout layout, bool avancarHabilitado,
                                            std::function<void()> aoAvancar) {
        const int ultimo = static_cast<int>(layout.botoes.size());
        // Clicks on radios and on the other buttons are ignored here. The callback may be empty,
        // as on the "Instalando" page, so it is tested before the call.
        mostrar(layout, [aoAvancar, ultimo](WizardPage&, Kind tipo, int numero) {
            if (tipo == Kind::Botao && numero == ultimo && aoAvancar) aoAvancar();
        });
        // Set after the page is built, overriding the state the buttons were created with. "<
        // Voltar" stays disabled, so there is no return to the options once the installation has
        // begun.
        for (int b = 1; b <= pagina_->botoes(); ++b) pagina_->botao(b).enabled = b == ultimo && avancarHabilitado;
        return *pagina_;
    }

    // The status goes in as the third text, which is the one that the plan's steps rewrite through
    // texto(3).
    void mostrarInstalando(const std::string& status) {
        mostrarDaInstalacao(
            {{"Instalando", "Aguarde enquanto o Assistente instala o Solvena neste computador.", status},
             botoesDaInstalacao("Avançar >")},
            false, nullptr);
    }

    void instalar() {
        estado().instalando = true;
        // This page must be showing before the first step runs, since the steps write their status
        // on the current page.
        mostrarInstalando("Extraindo arquivos...");
        proximoPasso();
    }

    const std::vector<SetupStep>& plano() { return servidor() ? plano_.servidor : plano_.estacao; }

    // Runs one step and returns; the step's timer, answer or last button calls it again. When no
    // steps are left, the files are put in place.
    void proximoPasso() {
        if (passo_ >= plano().size()) {
            concluirCopia();
            return;
        }
        // passo_ advances before the step runs, so whatever calls back later finds the following
        // step.
        const SetupStep p = plano()[passo_++];
        auto self = shared_from_this();
        switch (p.tipo) {
            case SetupStep::Kind::Copia:
                pagina_->texto(3).text = "Copiando arquivos...";
                // The copying time is used as given: lentidao slows only the work of the options
                // pages.
                desktop().after(p.segundos, [self] { self->proximoPasso(); });
                break;
            case SetupStep::Kind::Seguranca:
                pagina_->texto(3).text = "Instalando o driver de proteção do Solvena...";
                // No timer here: the plan waits until the driver question is answered. Either
                // answer is recorded and lets the installation continue.
                desktop().open<SecurityWindow>([self](const std::string& resposta) {
                    self->estado().respostasDeSeguranca.push_back(resposta);
                    self->proximoPasso();
                });
                break;
            case SetupStep::Kind::Componente:
                componente(p);
                break;
        }
    }

    // A component's own setup: its Start menu page, its tasks page, its ready page.
    void componente(const SetupStep& p) {
        auto self = shared_from_this();
        WizardPageLayout primeira{{"Selecionar a Pasta do Menu Iniciar",
                                 "O assistente irá criar os atalhos do programa na seguinte pasta do Menu Iniciar.",
                                 "Solvena\\" + p.componente},
                                botoesDaInstalacao("Avançar >")};
        // Becomes the page's fourth text, after the title, the explanation and the folder.
        if (!p.textoAdicional.empty()) primeira.textos.push_back(p.textoAdicional);
        // Each page's forward button opens the next one, so the callbacks are nested. They copy
        // the step, because the reference points to a local variable of proximoPasso() that no
        // longer exists when the user clicks.
        auto tarefas = [self, p] {
            self->mostrarDaInstalacao(
                {{"Tarefas Adicionais", "Selecione as tarefas adicionais para " + p.componente + "."},
                 self->botoesDaInstalacao("Avançar >")},
                true, [self, p] {
                    self->mostrarDaInstalacao(
                        {{"Pronto para Instalar", p.componente + " está pronto para ser instalado."},
                         self->botoesDaInstalacao("Instalar")},
                        true, [self, p] {
                            // The component counts as installed only after "Instalar" on its ready
                            // page. The "Instalando" page then comes back, giving the next step
                            // its third text to write on.
                            self->estado().componentes.push_back(p.componente);
                            self->mostrarInstalando("Instalando " + p.componente + "...");
                            self->proximoPasso();
                        });
                });
        };
        // With avancarHabilitadoApos at 3, the page opens with its forward button disabled and the
        // timer below enables it 3 s later. Zero or less enables it from the start.
        auto& pagina = mostrarDaInstalacao(primeira, p.avancarHabilitadoApos <= 0, tarefas);
        if (p.avancarHabilitadoApos > 0) {
            auto* avancar = &pagina.botao(pagina.botoes());
            pagina.after(p.avancarHabilitadoApos, [avancar] { avancar->enabled = true; });
        }
    }

    // Creates a real file at the native path that stands for the simulated one, with any missing
    // folders. The record keeps the Windows path.
    void deixarArquivo(const std::string& caminho) {
        const fs::path destino = machine_.files().native(caminho);
        fs::create_directories(destino.parent_path());
        if (plano_.imagemDosProgramas.empty()) {
            std::ofstream(destino, std::ios::binary | std::ios::trunc) << "MZ";
        } else {
            // Removed first: MinGW's copy_file refuses to overwrite any existing file.
            std::error_code ec;
            // The error code keeps a failed removal from throwing here. If the old file is still
            // there, copy_file below throws, and the path is not recorded.
            fs::remove(destino, ec);
            fs::copy_file(plano_.imagemDosProgramas, destino);
        }
        estado().arquivos.push_back(caminho);
    }

    // Both profiles get contabil.exe. A server with both boxes checked gets six files, with
    // neither three, and a workstation just the one.
    void concluirCopia() {
        auto& e = estado();
        deixarArquivo("C:\\Reruzire\\contabil.exe");
        if (servidor()) {
            if (e.servidorDeBanco)
                deixarArquivo("C:\\Program Files\\Solvena Sistemas\\Servidor Solvena\\servidorsolvena.exe");
            if (e.utilitarios) {
                deixarArquivo("C:\\Reruzire\\Utilitários\\mantupd.exe");
                deixarArquivo("C:\\Reruzire\\Utilitários\\agendador.exe");
            }
            deixarArquivo("C:\\Reruzire\\Agente de Comunicação com o Solvena Atendimento\\Agente_comunicacao.exe");
            deixarArquivo(
                "C:\\Reruzire\\Agente de Execução do Assistente Virtual\\AgenteExecucaoAssistenteVirtual.exe");
        }
        auto self = shared_from_this();
        mostrarDaInstalacao(
            {{"Concluindo o Assistente de Instalação do Solvena",
              "Para completar a instalação do Solvena, o computador precisa ser reiniciado. "
              "Deseja reiniciar agora?"},
             botoesDaInstalacao("Concluir"),
             {{"Sim, reiniciar o computador agora", true}, {"Não, vou reiniciar o computador mais tarde", false}}},
            true, [self] {
                auto& est = self->estado();
                est.concluida = true;
                // The radio is read when "Concluir" is clicked, as radio clicks are ignored on
                // this page, and before the page closes. The answer is only recorded; nothing here
                // restarts the machine.
                est.reiniciarAgora = self->pagina_->radio(1).checked;
                self->pagina_->close();
            });
    }

    SimMachine& machine_;
    // A copy, so that each launch keeps its plan whatever happens to the one it was given.
    SetupPlan plano_;
    std::shared_ptr<SetupRecord> registro_;
    std::size_t indice_ = 0;
    SimWindow* preparo_ = nullptr;
    // Null until the first page opens, which is how iniciar() knows whether the wizard is already
    // showing.
    WizardPage* pagina_ = nullptr;
    // Options pages left with the forward button, the latest at the end.
    std::vector<Pagina> historico_;
    // Index of the next step of the profile's plan, not of the one in progress.
    std::size_t passo_ = 0;
};

}  // namespace

std::vector<SetupStep> SetupPlan::planoPadraoDoServidor() {
    using T = SetupStep::Kind;
    // Kind, seconds, component name. The copies add up to 33.005 s, to which the time taken to
    // answer two driver questions and go through two component setups is added.
    return {
        {T::Copia, 12.001}, {T::Seguranca}, {T::Copia, 4.001}, {T::Componente, 0, "Servidor Solvena"},
        {T::Copia, 8.001},  {T::Seguranca}, {T::Copia, 3.001}, {T::Componente, 0, "Agentes Solvena"},
        {T::Copia, 6.001},
    };
}

std::vector<SetupStep> SetupPlan::planoPadraoDaEstacao() {
    using T = SetupStep::Kind;
    // The copies take 20.003 s in all, with one driver question and one component setup in
    // between.
    return {
        {T::Copia, 10.001}, {T::Seguranca}, {T::Copia, 4.001}, {T::Componente, 0, "Solvena Contábil"},
        {T::Copia, 6.001},
    };
}

std::shared_ptr<const SetupRecord> registrarInstalador(SimMachine& machine, SetupPlan plano) {
    auto registro = std::make_shared<SetupRecord>();
    // Every launch creates its own wizard but shares the record. The temporary shared_ptr may go
    // at once, because the timers set by iniciar() already hold the wizard. The machine is
    // captured by reference and must outlive the handler.
    addProgram(machine, fileNamed("Instala.exe"), [&machine, plano, registro](SimDesktop&, const std::string&) {
        std::make_shared<SetupWizard>(machine, plano, registro)->iniciar();
    });
    return registro;
}

void registrarInstalador(SimMachine& machine) {
    // The explicit SetupPlan selects the overload with two parameters; the record it returns is
    // dropped.
    registrarInstalador(machine, SetupPlan{});
}

}  // namespace trevalo::office
