// Simulated office.
#include "office/ModelForm.h"

#include <algorithm>
#include <fstream>

#include "base/Errors.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

// Gives a simulated window its keyboard behaviour by keeping, beside each control made here, a
// role with its kind, page, options and caret. The creation functions go through novo, which fills
// papeis_; click and key look the role up there and act on its kind. Turning a page rewrites the
// visibility of the controls on pages, and Tab passes over what is hidden or disabled. A model
// creates its controls first and then calls ordemDeTab, which places the focus. Carets count
// characters, so text is decoded from UTF-8 for an edit and encoded again after it.
SimControl& ModelForm::novo(Kind tipo, const std::string& classe, const std::string& texto, int pagina) {
    auto& c = add(classe, texto);
    auto& p = papeis_[&c];
    p.tipo = tipo;
    p.pagina = pagina;
    c.visible = pagina == SEM_PAGINA || pagina == pagina_;
    return c;
}

SimControl& ModelForm::botao(const std::string& classe, const std::string& texto, int pagina) {
    return novo(Kind::Botao, classe, texto, pagina);
}

SimControl& ModelForm::campo(const std::string& classe, const std::string& texto, int pagina) {
    return novo(Kind::Field, classe, texto, pagina);
}

SimControl& ModelForm::lista(const std::string& classe, std::vector<std::string> opcoes, int pagina) {
    // The first option is read before the list is moved into the role, and it agrees with the
    // role's initial choice, 0. An empty list gives an empty text.
    auto& c = novo(Kind::Lista, classe, opcoes.empty() ? std::string{} : opcoes.front(), pagina);
    papeis_[&c].opcoes = std::move(opcoes);
    return c;
}

SimControl& ModelForm::abas(const std::string& classe, std::vector<std::string> paginas) {
    // The tab control belongs to no page, so mostraPagina never hides it.
    auto& c = novo(Kind::Abas, classe, paginas.empty() ? std::string{} : paginas.front(), SEM_PAGINA);
    papeis_[&c].opcoes = std::move(paginas);
    abas_ = &c;
    return c;
}

SimControl& ModelForm::rotulo(const std::string& texto, int pagina) {
    return novo(Kind::Rotulo, "Static", texto, pagina);
}

void ModelForm::ocultos(const std::string& classe, int ate) {
    for (;;) {
        // Hidden and visible controls both count: with three of the class and `ate` 5, two are
        // added. They get no role, so mostraPagina cannot bring them into view.
        const auto ja = std::count_if(controls().begin(), controls().end(),
                                      [&](const SimControl& c) { return c.className == classe; });
        if (ja >= ate) return;
        add(classe).visible = false;
    }
}

void ModelForm::ordemDeTab(std::vector<SimControl*> ordem) {
    ordem_ = std::move(ordem);
    // With nothing focused, moveFoco starts ahead of the list and takes the first control that is
    // visible and enabled, which need not be the first in the order.
    focus(nullptr);
    moveFoco(+1);
}

void ModelForm::mostraPagina(int pagina) {
    if (!abas_) return;
    auto& paginas = papeis_[abas_];
    // Turning past an end stays there: with three pages, 3 becomes 2 and -1 becomes 0.
    pagina_ = std::clamp(pagina, 0, static_cast<int>(paginas.opcoes.size()) - 1);
    abas_->text = paginas.opcoes[pagina_];
    // This overrides what a model set itself: a control it hid on a page shows again when that
    // page is shown.
    for (auto& [controle, p] : papeis_)
        if (p.pagina != SEM_PAGINA) controle->visible = p.pagina == pagina_;
}

void ModelForm::focaComTab(SimControl& controle) {
    focus(&controle);
    if (auto* p = papel(&controle); p && p->tipo == Kind::Field) {
        p->ancora = 0;
        p->cursor = decodeUtf8(controle.text).size();
    }
}

int ModelForm::escolha(const SimControl& lista) const {
    const auto it = papeis_.find(&lista);
    return it == papeis_.end() ? 0 : it->second.escolha;
}

void ModelForm::escolhe(SimControl& lista, int indice) {
    auto* p = papel(&lista);
    if (!p || p->opcoes.empty()) return;
    p->escolha = std::clamp(indice, 0, static_cast<int>(p->opcoes.size()) - 1);
    lista.text = p->opcoes[p->escolha];
}

ModelForm::Role* ModelForm::papel(const SimControl* controle) {
    // The map's std::less<> allows a const pointer to be looked up among its non-const keys. A
    // null pointer, as when nothing is focused, finds no role.
    const auto it = papeis_.find(controle);
    return it == papeis_.end() ? nullptr : &it->second;
}

void ModelForm::moveFoco(int passo) {
    const int n = static_cast<int>(ordem_.size());
    if (n == 0) return;
    const auto atual = std::find(ordem_.begin(), ordem_.end(), focused());
    // When the focus is outside the order, -1 or n makes the first step land on the first or the
    // last control.
    int i = atual == ordem_.end() ? (passo > 0 ? -1 : n) : static_cast<int>(atual - ordem_.begin());
    for (int tentativas = 0; tentativas < n; ++tentativas) {
        // % keeps the sign, so n is added before the second one: with three controls, stepping
        // back from 0 gives -1, then 2. If none of the n tries finds a usable control, the focus
        // stays put.
        i = ((i + passo) % n + n) % n;
        if (ordem_[i]->visible && ordem_[i]->enabled) {
            focaComTab(*ordem_[i]);
            return;
        }
    }
}

void ModelForm::click(SimControl& controle) {
    if (auto* p = papel(&controle); p && p->tipo != Kind::Rotulo) {
        // Done before the base class handles the click, so whatever the click sets off finds the
        // control focused.
        focus(&controle);
        if (p->tipo == Kind::Field) p->cursor = p->ancora = decodeUtf8(controle.text).size();
    }
    SimWindow::click(controle);
}

void ModelForm::key(const KeyStroke& tecla) {
    if (tecla.kind == KeyStroke::Kind::Named && tecla.name == "TAB") {
        moveFoco(tecla.shift ? -1 : +1);
        return;
    }
    auto* f = focused();
    auto* p = papel(f);
    if (!p) return;
    switch (p->tipo) {
        case Kind::Abas:
            if (tecla.name == "LEFT") mostraPagina(pagina_ - 1);
            if (tecla.name == "RIGHT") mostraPagina(pagina_ + 1);
            break;
        case Kind::Lista:
            if (tecla.name == "UP") escolhe(*f, p->escolha - 1);
            if (tecla.name == "DOWN") escolhe(*f, p->escolha + 1);
            break;
        case Kind::Field:
            editaCampo(*f, *p, tecla);
            break;
        default:
            break;
    }
}

void ModelForm::editaCampo(SimControl& campo, Role& p, const KeyStroke& tecla) {
    auto texto = decodeUtf8(campo.text);
    if (tecla.kind == KeyStroke::Kind::Named) {
        std::size_t destino = p.cursor;
        if (tecla.name == "HOME")
            destino = 0;
        else if (tecla.name == "END")
            destino = texto.size();
        else if (tecla.name == "LEFT")
            destino = p.cursor > 0 ? p.cursor - 1 : 0;
        else if (tecla.name == "RIGHT")
            destino = std::min(p.cursor + 1, texto.size());
        else
            return;
        p.cursor = destino;
        // Without Shift the selection collapses to the caret. In "abc", HOME then Shift+END leaves
        // the anchor at 0 and the caret at 3; typing "x" then gives "x" with the caret at 1.
        if (!tecla.shift) p.ancora = destino;
        return;
    }
    if (tecla.control || tecla.alt || tecla.win) return;
    char32_t c = tecla.character;
    if (tecla.shift && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    // The caret may stand on either side of the anchor. Both must lie within the current text, or
    // replace throws.
    const auto de = std::min(p.cursor, p.ancora), ate = std::max(p.cursor, p.ancora);
    texto.replace(de, ate - de, 1, c);
    p.cursor = p.ancora = de + 1;
    campo.text = encodeUtf8(texto);
}

void gravaArquivo(FileSystem& arquivos, const std::string& caminho, const std::string& conteudo) {
    const auto arquivo = arquivos.native(caminho);
    std::filesystem::create_directories(arquivo.parent_path());
    std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
    saida << conteudo;
    // One test is enough for a file that did not open as well, since a stream that failed to open
    // stays failed.
    if (!saida) throw IoError("Não foi possível gravar '" + caminho + "'.");
}

}  // namespace trevalo::office
