// Simulated office.
#include "office/DatabaseServerModel.h"

#include <array>
#include <utility>

#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

// A message box: an icon (empty Static1), the message (Static2) and its buttons, each of which
// closes it before its own action.
SimWindow& abreMensagem(SimDesktop& desktop, const std::string& titulo, const std::string& mensagem,
                        std::vector<std::pair<std::string, std::function<void()>>> botoes) {
    auto& janela = desktop.open<SimWindow>(titulo);
    janela.add("Static");
    janela.add("Static", mensagem);
    // Each action is moved into its button's handler, so the handlers stay usable after the
    // argument list is gone. The window closes before its action runs, so an action that opens
    // another window does not leave this one in front. The actions may be empty, as in {{"OK",
    // {}}}, and calling an empty std::function would throw, hence the test.
    for (auto& [rotulo, acao] : botoes)
        janela.add("Button", rotulo).onClick = [&janela, acao = std::move(acao)] {
            janela.close();
            if (acao) acao();
        };
    return janela;
}

// Main window of the utility. click() routes the controls, slow operations finish in after()
// callbacks, and whatever must survive the window goes to the shared record.
class ServerWindow : public SimWindow {
public:
    ServerWindow(SimMachine& machine, std::shared_ptr<DatabaseServerRecord> registro, std::string processo)
        : SimWindow("Servidor Solvena - Configuração"),
          machine_(machine),
          registro_(std::move(registro)),
          processo_(std::move(processo)) {
        // The order of the add() calls gives the controls their numbers: this label is Static1,
        // the database Static2, the next label Static3 and the status line Static4. A control
        // inserted in between would renumber those after it.
        add("Static", "Banco de dados:");
        banco_ = &add("Static", "(nenhum)");  // Static2
        add("Static", "Parâmetros do servidor:");
        parametros_ = &add("Edit");  // Edit1
        static const std::array<const char*, 14> rotulos = {
            "Novo",  "Remover",          "Propriedades", "Parar serviço",     "Reiniciar",
            "Log",   "Instalar serviço", "Fechar",       "Iniciar servidor",  "Ajuda",
            "Sobre", "Localizar...",     "Limpar",       "Aplicar parâmetros"};
        // Button n takes rotulos[n - 1], so "Localizar...", at index 11, becomes Button12.
        // Reordering the labels also changes which button click() reacts to.
        for (std::size_t i = 0; i < rotulos.size(); ++i) botoes_[i] = &add("Button", rotulos[i]);
        situacao_ = &add("Static", "Servidor parado.");
    }

    // The file accepted by "Localizar arquivo".
    void escolheBanco(const std::string& caminho) {
        // The label is for display only. instalaServico() tests the record, because the label
        // starts as "(nenhum)" and is not empty even without a database.
        banco_->text = caminho;
        registro_->bancoDeDados = caminho;
    }

protected:
    // Controls are told apart by address. Buttons without a branch here, such as "Novo" or
    // "Limpar", do nothing.
    void click(SimControl& c) override {
        if (&c == parametros_) {
            focus(parametros_);
        } else if (&c == botao(12)) {
            after(0.301, [this] { abreLocalizarArquivo(); });
        } else if (&c == botao(14)) {
            // Text typed in Edit1 reaches the record only through this button. Starting the server
            // without it writes the previously applied parameters to the registry.
            registro_->parametros = parametros_->text;
        } else if (&c == botao(7)) {
            instalaServico();
        } else if (&c == botao(9)) {
            iniciaServidor();
        } else if (&c == botao(8)) {
            registro_->fechado = true;
            close();
        }
    }

private:
    // Takes the 1-based button number, from 1 to 14: botao(12) is botoes_[11].
    SimControl* botao(int n) { return botoes_[static_cast<std::size_t>(n - 1)]; }

    // Defined after FindFileDialog, since opening that dialog needs its complete type.
    void abreLocalizarArquivo();

    void instalaServico() {
        if (registro_->bancoDeDados.empty()) {
            abreMensagem(desktop(), "Erro", "Selecione o banco de dados antes de instalar o serviço.", {{"OK", {}}});
            return;
        }
        situacao_->text = "Instalando o serviço...";
        // The service counts as installed only when this delay ends. "Iniciar servidor" clicked
        // one second after "Instalar serviço" still gets the "Erro".
        after(2.001, [this] {
            registro_->servicoInstalado = true;
            situacao_->text = "Serviço instalado.";
        });
    }

    void iniciaServidor() {
        if (!registro_->servicoInstalado) {
            abreMensagem(desktop(), "Erro", "O serviço do servidor não está instalado.", {{"OK", {}}});
            return;
        }
        situacao_->text = "Iniciando o servidor...";
        // The record is read when the delay ends, not at the click, so parameters applied
        // meanwhile are the ones written. The process is started and the values are stored before
        // the "Aviso" opens, so whoever waits for that window finds both done.
        after(1.501, [this] {
            machine_.processes().start(processo_);
            auto& registro = machine_.registry();
            registro.setValue(CHAVE_SERVIDOR_SOLVENA, "BancoDeDados",
                              {RegistryValue::Type::String, 0, registro_->bancoDeDados});
            registro.setValue(CHAVE_SERVIDOR_SOLVENA, "Parametros",
                              {RegistryValue::Type::String, 0, registro_->parametros});
            registro_->servidorIniciado = true;
            situacao_->text = "Servidor em execução.";
            abreMensagem(desktop(), "Aviso", "Servidor de banco de dados iniciado com sucesso.", {{"OK", {}}});
        });
    }

    SimMachine& machine_;
    // The same record serves later launches of the utility, so an installed service stays
    // installed for a new window.
    std::shared_ptr<DatabaseServerRecord> registro_;
    std::string processo_;
    SimControl* banco_;
    SimControl* parametros_;
    SimControl* situacao_;
    std::array<SimControl*, 14> botoes_{};
};

// The file dialog: the typed name goes to Edit1; "Abrir" accepts a file that exists.
class FindFileDialog : public SimWindow {
public:
    FindFileDialog(SimMachine& machine, ServerWindow& dono)
        : SimWindow("Localizar arquivo"), machine_(machine), dono_(dono) {
        add("Static", "Nome do arquivo:");
        nome_ = &add("Edit");                    // Edit1
        cancelar_ = &add("Button", "Cancelar");  // Button1
        abrir_ = &add("Button", "Abrir");        // Button2
        focus(nome_);
    }

protected:
    void click(SimControl& c) override {
        if (&c == nome_) {
            focus(nome_);
        } else if (&c == cancelar_) {
            close();
        } else if (&c == abrir_) {
            const auto nome = nome_->text;
            // An empty name, a missing file and an existing folder are all refused in the same
            // way. Only an accepted name changes the owner and closes the dialog.
            if (!nome.empty() && machine_.files().exists(nome) && !machine_.files().isDirectory(nome)) {
                dono_.escolheBanco(nome);
                close();
            } else {
                // The message has the dialog's own title, and the dialog stays open with the
                // refused name, so two windows called "Localizar arquivo" exist until "OK". The
                // title alone does not tell them apart.
                abreMensagem(desktop(), "Localizar arquivo",
                             nome + "\nArquivo não encontrado. Verifique o nome do arquivo e tente novamente.",
                             {{"OK", {}}});
            }
        }
    }

private:
    SimMachine& machine_;
    ServerWindow& dono_;  // windows outlive their closing, so the owner is always there
    SimControl* nome_;
    SimControl* cancelar_;
    SimControl* abrir_;
};

void ServerWindow::abreLocalizarArquivo() {
    desktop().open<FindFileDialog>(machine_, *this);
}

}  // namespace

std::shared_ptr<const DatabaseServerRecord> registrarServidorSolvena(SimMachine& machine,
                                                                        DatabaseServerOptions opcoes) {
    // One record per registration, shared by the launch handler and its callbacks. The caller gets
    // a read-only view that follows later changes.
    auto registro = std::make_shared<DatabaseServerRecord>();
    addProgram(machine, fileNamed("servidorsolvena.exe"),
               [&machine, registro, opcoes](SimDesktop& desktop, const std::string&) {
                   ++registro->inicios;
                   // Both delays count from the launch. With the defaults the main window opens at
                   // 0.501 s and the "Atenção" at 0.801 s, which puts the latter in front; a
                   // shorter atrasoAtencao could reverse the order.
                   desktop.after(opcoes.atrasoJanela, [&machine, &desktop, registro, opcoes] {
                       desktop.open<ServerWindow>(machine, registro, opcoes.processo);
                   });
                   if (!opcoes.atencao) return;
                   desktop.after(opcoes.atrasoAtencao, [&desktop, registro] {
                       auto& atencao = desktop.open<SimWindow>("Atenção");
                       atencao.add("Static");
                       atencao.add("Static", "O banco de dados do servidor ainda não foi configurado.");
                       atencao.add("Button", "Ajuda");
                       atencao.add("Button", "Cancelar").onClick = [&atencao] { atencao.close(); };
                       // Only "OK" marks the warning as answered. "Cancelar" closes it without a
                       // trace in the record, and "Ajuda" has no handler.
                       atencao.add("Button", "OK").onClick = [&atencao, registro] {
                           registro->atencaoRespondida = true;
                           atencao.close();
                       };
                   });
               });
    return registro;
}

void registrarServidorSolvena(SimMachine& machine) {
    registrarServidorSolvena(machine, {});
}

}  // namespace trevalo::office
