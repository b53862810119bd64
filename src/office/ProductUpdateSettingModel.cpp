// Simulated office.
#include "office/ProductUpdateSettingModel.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <utility>

#include "platform/KeyNotation.h"
#include "platform/sim/SimPrograms.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

namespace {

// Acts out the accounting program from launch to exit. Opening its file shows a LoginDialog; a
// login that matches the options leads through a chain of dialogs to the MainWindow, whose
// keyboard menus open the UpdateSettingWindow or start the closing dialogs. The windows and
// pending callbacks share one Product, which carries the options that decide what appears and the
// record of what was answered, typed and saved. Delays run on the desktop's virtual time, and each
// dialog of a chain is set up only once the one before it is answered.
struct Product {
    SimMachine& machine;
    ProductUpdateSettingOptions opcoes;
    std::shared_ptr<ProductUpdateSettingRecord> registro;
};
using ProdutoPtr = std::shared_ptr<Product>;

// One step of a sequence of dialogs: it shows its dialog and calls `proximo` once answered.
using Passo = std::function<void(std::function<void()> proximo)>;

// Runs step i and hands it a callback that runs step i + 1. With two steps, the answer to the
// second calls encadeia with 2, which is past the end and returns. A step that never calls its
// callback ends the chain there, as the final steps of both sequences do. The callback holds the
// shared list, so the steps outlive the function that built them.
void encadeia(std::shared_ptr<std::vector<Passo>> passos, std::size_t i = 0) {
    if (i >= passos->size()) return;
    (*passos)[i]([passos, i] { encadeia(passos, i + 1); });
}

// "ADMIN" matches "admin". Giving both ends to std::equal makes names of different length unequal,
// and the unsigned char parameters keep tolower defined for the bytes of accented letters.
bool mesmoUsuario(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}


// A message box: an icon (empty Static1), the message (Static2) and its buttons; a button closes
// it, records "título: botão" and runs its action.
SimWindow& abreMensagem(SimDesktop& desktop, const ProdutoPtr& produto, const std::string& titulo,
                        const std::string& mensagem,
                        std::vector<std::pair<std::string, std::function<void()>>> botoes) {
    auto& janela = desktop.open<SimWindow>(titulo);
    janela.add("Static");
    janela.add("Static", mensagem);
    for (auto& [rotulo, acao] : botoes)
        janela.add("Button", rotulo).onClick = [&janela, produto, titulo, rotulo, acao = std::move(acao)] {
            // The box closes before its action runs, so a dialog opened by the action never stands
            // beside it. The answer is recorded first too, which keeps dialogos in the order of
            // the answers.
            janela.close();
            produto->registro->dialogos.push_back(titulo + ": " + rotulo);
            if (acao) acao();
        };
    return janela;
}

// Edit boxes as Windows has them: a caret and a selection; a password box shows "*" for each
// character and never its value.
class EditFields {
public:
    // Adds the box with the caret after its initial value and nothing selected, so typing appends
    // to that value. The control is returned as the key for later lookups; a reference to the
    // Field would not do, since campos_ may move its elements when the next box is added.
    SimControl& adiciona(SimWindow& janela, const std::string& valor, bool senha = false) {
        auto& controle = janela.add("Edit");
        campos_.push_back({&controle, decodeUtf8(valor), 0, 0, senha});
        auto& campo = campos_.back();
        campo.cursor = campo.ancora = campo.valor.size();
        mostra(campo);
        return controle;
    }

    // The value must be read here and not from the control's text, which for a password box holds
    // only asterisks. A control that is not one of these boxes gives an empty string.
    std::string valor(const SimControl& controle) const {
        for (const auto& c : campos_)
            if (c.controle == &controle) return encodeUtf8(c.valor);
        return {};
    }

    // A click on an edit box focuses it with the caret at the end. False for another control.
    bool clique(SimWindow& janela, SimControl& controle) {
        auto* campo = de(&controle);
        if (!campo) return false;
        janela.focus(&controle);
        // A click drops any selection, so text typed next goes after the old value. To replace it,
        // a script sends HOME, then Shift+END, then the new text.
        campo->cursor = campo->ancora = campo->valor.size();
        return true;
    }

    // A key for the focused edit box. False when no edit box has the focus.
    bool tecla(SimWindow& janela, const KeyStroke& k) {
        auto* campo = de(janela.focused());
        if (!campo) return false;
        auto& c = *campo;
        // The caret may be before or after the anchor. In a value of four characters, HOME then
        // Shift+END gives anchor 0 and caret 4, END then Shift+HOME the reverse; both give the
        // range 0 to 4.
        const auto inicio = std::min(c.cursor, c.ancora), fim = std::max(c.cursor, c.ancora);
        if (k.kind == KeyStroke::Kind::Named) {
            if (k.name == "HOME" || k.name == "END") {
                c.cursor = k.name == "HOME" ? 0 : c.valor.size();
                if (!k.shift) c.ancora = c.cursor;
            } else if (k.name == "BACKSPACE" || k.name == "BS" || k.name == "DELETE" || k.name == "DEL") {
                const bool atras = k.name == "BACKSPACE" || k.name == "BS";
                // A selection goes as a whole with either key. Otherwise one character goes: with
                // "1234" and the caret at 4, BACKSPACE erases position 3, while DELETE finds
                // nothing after the caret and changes nothing.
                if (inicio != fim)
                    apaga(c, inicio, fim);
                else if (atras && c.cursor > 0)
                    apaga(c, c.cursor - 1, c.cursor);
                else if (!atras && c.cursor < c.valor.size())
                    apaga(c, c.cursor, c.cursor + 1);
            }
            // True even for names not handled above, such as TAB or LEFT: the box takes the key
            // and nothing moves.
            return true;
        }
        // Shortcuts count as taken but insert nothing, so Ctrl+A does not type an "a".
        if (k.control || k.alt || k.win) return true;
        char32_t ch = k.character;
        // Shift changes only the letters a to z; other characters are inserted as they come.
        if (k.shift && ch >= U'a' && ch <= U'z') ch = ch - U'a' + U'A';
        // With an empty range this is a plain insertion at the caret.
        c.valor.replace(inicio, fim - inicio, 1, ch);
        c.cursor = c.ancora = inicio + 1;
        mostra(c);
        return true;
    }

private:
    struct Field {
        SimControl* controle;
        std::u32string valor;
        std::size_t cursor, ancora;
        bool senha;
    };

    Field* de(const SimControl* controle) {
        for (auto& c : campos_)
            if (c.controle == controle) return &c;
        return nullptr;
    }
    void apaga(Field& c, std::size_t inicio, std::size_t fim) {
        c.valor.erase(inicio, fim - inicio);
        c.cursor = c.ancora = inicio;
        mostra(c);
    }
    static void mostra(Field& c) {
        // One asterisk per character, not per byte: "ação" shows four.
        c.controle->text = c.senha ? std::string(c.valor.size(), '*') : encodeUtf8(c.valor);
    }

    std::vector<Field> campos_;
};

// Declared ahead because aposOLogin opens the main window, and the main window calls encerra,
// before either is defined.
void abrePrincipal(SimDesktop& desktop, const ProdutoPtr& produto);
void encerra(SimDesktop& desktop, const ProdutoPtr& produto, SimWindow& principal);

// The dialogs after a successful login, then the main window.
void aposOLogin(SimDesktop& desktop, const ProdutoPtr& produto) {
    // Only the dialogs switched on in the options become steps. With none of them, the main window
    // is the sole step and opens 1.001 seconds after the login.
    auto passos = std::make_shared<std::vector<Passo>>();
    const auto& o = produto->opcoes;
    if (o.avisoDeVersao)
        passos->push_back([&desktop, produto](std::function<void()> proximo) {
            desktop.after(1.001, [&desktop, produto, proximo] {
                abreMensagem(desktop, produto, "Aviso", produto->opcoes.textoDoAviso, {{"OK", proximo}});
            });
        });
    if (o.copiaDeSeguranca)
        passos->push_back([&desktop, produto](std::function<void()> proximo) {
            desktop.after(0.501, [&desktop, produto, proximo] {
                auto& janela = desktop.open<SimWindow>("Cópia de segurança");
                janela.add("Static", "Deseja fazer a cópia de segurança dos dados agora?");
                auto& agora = janela.add("Button", "Fazer a cópia agora");  // Button1
                auto& depois = janela.add("Button", "Não fazer agora");     // Button2
                // These four do nothing when clicked, but they hold ranks 3 to 6 and so keep "OK"
                // at Button7.
                for (const char* rotulo : {"Ajuda", "Configurar...", "Histórico", "Cancelar"})
                    janela.add("Button", rotulo);
                auto& ok = janela.add("Button", "OK");  // Button7
                agora.checked = true;
                // The two choices behave as radio buttons only because each handler clears the
                // other.
                agora.onClick = [&agora, &depois] { agora.checked = true, depois.checked = false; };
                depois.onClick = [&agora, &depois] { agora.checked = false, depois.checked = true; };
                ok.onClick = [&desktop, produto, proximo, &janela, &agora] {
                    janela.close();
                    produto->registro->dialogos.push_back(std::string("Cópia de segurança: ") +
                                                          (agora.checked ? "Fazer a cópia agora" : "Não fazer agora"));
                    // The message is chosen now and carried by value, because it is shown half a
                    // second after this window has closed.
                    const std::string mensagem = agora.checked
                                                     ? "Cópia de segurança concluída."
                                                     : "A cópia de segurança não foi feita. Faça-a assim que possível.";
                    // The chain goes on from the second box, not from this "OK". Keeping the
                    // default choice thus records two entries: "Cópia de segurança: Fazer a cópia
                    // agora", then "Aviso: OK".
                    desktop.after(0.501, [&desktop, produto, proximo, mensagem] {
                        abreMensagem(desktop, produto, "Aviso", mensagem, {{"OK", proximo}});
                    });
                };
            });
        });
    // The last step: it ignores its callback, since nothing follows the main window.
    passos->push_back([&desktop, produto](std::function<void()>) {
        desktop.after(1.001, [&desktop, produto] { abrePrincipal(desktop, produto); });
    });
    encadeia(passos);
}

class LoginDialog : public SimWindow {
public:
    // Controls are added in the order that gives their ranks, so an insertion here renumbers those
    // after it. The boxes start with the values in the options; a script that only types adds to
    // them.
    explicit LoginDialog(ProdutoPtr produto) : SimWindow("Conectando ..."), produto_(std::move(produto)) {
        const auto& o = produto_->opcoes;
        add("Static", "Usuário:");
        usuario_ = &campos_.adiciona(*this, o.usuarioAnterior);  // Edit1
        add("Static", "Senha:");
        senha_ = &campos_.adiciona(*this, o.senhaAnterior, true);  // Edit2
        add("Static", "Base de dados:");
        base_ = &campos_.adiciona(*this, o.baseAnterior);  // Edit3
        add("Button", "Opções");
        add("Button", "Ajuda");
        cancelar_ = &add("Button", "Cancelar");
        conectar_ = &add("Button", "Conectar");  // Button4
        focus(usuario_);
    }

protected:
    void click(SimControl& c) override {
        // An edit box takes the click for focus and caret, and nothing below applies to it.
        if (campos_.clique(*this, c)) return;
        // Cancelling leaves the record as it was: no attempt is counted, and the next line
        // returns.
        if (&c == cancelar_) close();
        if (&c != conectar_) return;
        auto& r = *produto_->registro;
        // Failed attempts count as well, and the user and base recorded are those of the latest
        // attempt. The base is recorded but not compared with anything.
        ++r.tentativasDeLogin;
        r.usuario = campos_.valor(*usuario_);
        r.base = campos_.valor(*base_);
        // Kept apart from the user check, so after a failed login the record shows whether the
        // password was the part that matched. The password must match exactly, while the user name
        // may differ in case.
        r.senhaConferiu = campos_.valor(*senha_) == produto_->opcoes.senha;
        if (!r.senhaConferiu || !mesmoUsuario(r.usuario, produto_->opcoes.usuario)) {
            // The box has no action and the login stays open with its values, ready for another
            // attempt.
            abreMensagem(desktop(), produto_, "Aviso", "Usuário ou senha inválidos.", {{"OK", {}}});
            return;
        }
        r.conectado = true;
        // The desktop is fetched before close(), so the dialogs that follow do not have to ask a
        // closed window for it.
        auto& d = desktop();
        close();
        aposOLogin(d, produto_);
    }
    void key(const KeyStroke& k) override { campos_.tecla(*this, k); }

private:
    ProdutoPtr produto_;
    EditFields campos_;
    SimControl* usuario_ = nullptr;
    SimControl* senha_ = nullptr;
    SimControl* base_ = nullptr;
    SimControl* cancelar_ = nullptr;
    SimControl* conectar_ = nullptr;
};

// Shows the update settings and saves them on "Gravar". Until then, changes live only in the check
// box and the edit fields; neither the record nor the registry sees them.
class UpdateSettingWindow : public SimWindow {
public:
    explicit UpdateSettingWindow(ProdutoPtr produto)
        : SimWindow("Configurar Atualização"), produto_(std::move(produto)) {
        add("Static", "Configurar Atualização");
        add("Button", "Procurar...");
        add("Button", "Testar conexão");
        pelaRede_ = &add("Button", "Atualizar pela rede local");  // Button3, a check box
        // The initial state comes from the options. Saving writes to the record and the registry
        // and leaves the options alone.
        pelaRede_->checked = produto_->opcoes.atualizacaoMarcada;
        add("Static", "Horário da verificação:");
        campos_.adiciona(*this, "08:00");  // Edit1
        add("Static", "Local da atualização:");
        local_ = &campos_.adiciona(*this, produto_->opcoes.localAnterior);  // Edit2
        // These have no action; they take ranks 4 to 6, which puts "Gravar" at 7, "Cancelar" at 8
        // and "Fechar" at 9.
        for (const char* rotulo : {"Atualizar agora", "Histórico", "Ajuda"}) add("Button", rotulo);
        gravar_ = &add("Button", "Gravar");  // Button7
        cancelar_ = &add("Button", "Cancelar");
        fechar_ = &add("Button", "Fechar");  // Button9
        situacao_ = &add("Static");
    }

protected:
    void click(SimControl& c) override {
        if (campos_.clique(*this, c)) return;
        if (&c == pelaRede_) {
            // The check box turns over here, in the window's own click handling; nothing is saved
            // yet.
            pelaRede_->checked = !pelaRede_->checked;
        } else if (&c == gravar_) {
            auto& r = *produto_->registro;
            // Each press counts, even with nothing changed, and the values recorded are those of
            // the last one.
            ++r.gravacoes;
            r.atualizacaoMarcada = pelaRede_->checked;
            r.localDaAtualizacao = campos_.valor(*local_);
            auto& registro = produto_->machine.registry();
            // The check box is stored as a number, 1 or 0, and the location below as a string,
            // both under the same key.
            registro.setValue(CHAVE_CONTABIL, "AtualizacaoPelaRede",
                              {RegistryValue::Type::Dword, r.atualizacaoMarcada ? 1u : 0u, {}});
            registro.setValue(CHAVE_CONTABIL, "LocalDaAtualizacao",
                              {RegistryValue::Type::String, 0, r.localDaAtualizacao});
            // The window stays open after saving, and this text is the visible sign that it
            // happened.
            situacao_->text = "Configuração gravada.";
        } else if (&c == fechar_ || &c == cancelar_) {
            // Both buttons only close: changes not yet saved are dropped, and what "Gravar" wrote
            // stays.
            close();
        }
    }
    void key(const KeyStroke& k) override { campos_.tecla(*this, k); }

private:
    ProdutoPtr produto_;
    EditFields campos_;
    SimControl* pelaRede_;
    SimControl* local_;
    SimControl* gravar_;
    SimControl* cancelar_;
    SimControl* fechar_;
    SimControl* situacao_;
};

// The main window and its two menus: Alt+U "Utilitários" (T: "Configurar Atualização") and Alt+C
// "Controle", whose items beginning with S are "Senhas" and "Sair", chosen in turn by S.
class MainWindow : public SimWindow {
public:
    explicit MainWindow(ProdutoPtr produto) : SimWindow("Solvena Folha 2024 - Reruzire"), produto_(std::move(produto)) {
        add("Static", "Solvena Folha");
        // Base and user are read from the record, so this window may open only after a login has
        // filled them in.
        add("Static", "Empresa: " + produto_->registro->base);
        auto& usuario = add("Static", "Usuário: " + emMaiusculas(produto_->registro->usuario));
        // The label is created either way and only its visibility depends on the option.
        usuario.visible = produto_->opcoes.mostraUsuario;
    }

protected:
    void key(const KeyStroke& k) override {
        // Letters are compared in lower case. Named keys and characters outside ASCII give 0,
        // which matches no menu letter.
        const char32_t ch = k.kind == KeyStroke::Kind::Character && k.character < 0x80
                                ? static_cast<char32_t>(std::tolower(static_cast<int>(k.character)))
                                : 0;
        // Every key closes the open menu unless a branch below opens it again. After Alt+U, an "x"
        // and then a "t" do nothing, because the "x" has already closed the menu.
        const auto menu = menu_;
        menu_ = Menu::Nenhum;
        if (k.alt && ch == U'u') {
            menu_ = Menu::Utilitarios;
        } else if (k.alt && ch == U'c') {
            menu_ = Menu::Controle;
            // No item is chosen yet, so ENTER straight after Alt+C only closes the menu.
            item_ = -1;
        } else if (menu == Menu::Utilitarios && ch == U't' && produto_->opcoes.itemConfigurarAtualizacao) {
            after(0.501, [this] { desktop().open<UpdateSettingWindow>(produto_); });
        } else if (menu == Menu::Controle && ch == U's') {
            // The menu is kept open so that S can be pressed again. From -1 the item goes to 0, 1
            // and back to 0: Alt+C, S, S, ENTER chooses "Sair", while a single S stops at
            // "Senhas".
            menu_ = Menu::Controle;
            item_ = (item_ + 1) % 2;
        } else if (menu == Menu::Controle && k.kind == KeyStroke::Kind::Named && k.name == "ENTER") {
            // Choosing "Senhas" opens nothing; the menu just closes.
            if (item_ == 1) encerra(desktop(), produto_, *this);
        }
    }

private:
    enum class Menu { Nenhum, Utilitarios, Controle };
    ProdutoPtr produto_;
    Menu menu_ = Menu::Nenhum;
    int item_ = -1;  // 0 "Senhas", 1 "Sair"
};

void abrePrincipal(SimDesktop& desktop, const ProdutoPtr& produto) {
    desktop.open<MainWindow>(produto);
}

// The dialogs on leaving, each after the one before it; "Sair: Sim" ends the program.
void encerra(SimDesktop& desktop, const ProdutoPtr& produto, SimWindow& principal) {
    auto passos = std::make_shared<std::vector<Passo>>();
    const auto& o = produto->opcoes;
    // Builds a step that asks a question and goes on after either answer; "Sim" and "Não" differ
    // only in what dialogos records. Title and message are copied, since the box opens after
    // encerra has returned.
    const auto pergunta = [&desktop, produto](std::string titulo, std::string mensagem) {
        return [&desktop, produto, titulo, mensagem](std::function<void()> proximo) {
            desktop.after(0.501, [&desktop, produto, titulo, mensagem, proximo] {
                abreMensagem(desktop, produto, titulo, mensagem, {{"Sim", proximo}, {"Não", proximo}});
            });
        };
    };
    if (o.atencaoBackupEmNuvem) passos->push_back(pergunta("Atenção", o.textoDaAtencao));
    if (o.perguntaBackup) passos->push_back(pergunta("Backup", "Deseja fazer o backup dos dados antes de sair?"));
    // Ends the run. The main window stays open behind the questions until this closes it.
    const auto sai = [produto, &principal] {
        produto->registro->encerrado = true;
        principal.close();
    };
    if (o.perguntaSair)
        passos->push_back([&desktop, produto, sai](std::function<void()>) {
            desktop.after(0.501, [&desktop, produto, sai] {
                // "Não" has no action, so the chain stops, the main window stays open and
                // encerrado is not set. "Sair" can then be chosen again, which repeats the
                // questions from the first.
                abreMensagem(desktop, produto, "Sair", "Deseja sair do Solvena Folha?", {{"Sim", sai}, {"Não", {}}});
            });
        });
    else
        passos->push_back([sai](std::function<void()>) { sai(); });
    encadeia(passos);
}

}  // namespace

std::shared_ptr<const ProductUpdateSettingRecord> registrarContabil(SimMachine& machine, ProductUpdateSettingOptions opcoes) {
    // One Product serves all launches on this machine, so their results gather in one record. It
    // refers to the machine, which must outlive it.
    auto produto = std::make_shared<Product>(Product{machine, std::move(opcoes), std::make_shared<ProductUpdateSettingRecord>()});
    addProgram(machine, fileNamed("contabil.exe"), [produto](SimDesktop& desktop, const std::string& parametros) {
        // The start is noted at the launch, before the login shows. inicios adds up over the
        // launches and parametros keeps the latest; conectado and encerrado are not reset here, so
        // they may stem from an earlier run.
        ++produto->registro->inicios;
        produto->registro->parametros = parametros;
        desktop.after(produto->opcoes.atrasoLogin, [&desktop, produto] { desktop.open<LoginDialog>(produto); });
    });
    return produto->registro;
}

void registrarContabil(SimMachine& machine) {
    registrarContabil(machine, {});
}

}  // namespace trevalo::office
