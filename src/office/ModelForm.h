// Simulated office. What the windows of the product's tools share, as their scripts drive them
// with the keyboard: controls in a tab order, some of them on the pages of one tab control; the
// focus, which Tab and Shift+Tab move and a click takes; arrows that turn the tab control's page
// or change a list's selection; and text fields.
//
// A text field entered with Tab has all its text selected; one clicked has the caret at its end
// and nothing selected. Home, End, Left and Right move the caret, with Shift they extend the
// selection, and a typed character replaces the selection. So "{HOME}" then "+{END}" selects an
// old value that the next text replaces, and a field clicked and typed into keeps its old value
// in front of the new text.
//
// Controls on a page that is not shown are hidden: a click on them does nothing and Tab passes
// them by, as on Windows. A model names its controls in the order its program creates them (the
// order gives their ClassNN ranks) and then its tab order, which may differ.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/sim/SimMachine.h"
#include "platform/sim/SimWindow.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

class ModelForm : public SimWindow {
public:
    static constexpr int SEM_PAGINA = -1;

    explicit ModelForm(std::string titulo) : SimWindow(std::move(titulo)) {}

    int paginaAtual() const { return pagina_; }

protected:
    // Push buttons, check boxes and radio buttons alike; what a click does is the model's.
    SimControl& botao(const std::string& classe, const std::string& texto, int pagina = SEM_PAGINA);
    SimControl& campo(const std::string& classe, const std::string& texto, int pagina = SEM_PAGINA);
    // A drop-down list with its first option selected; its text is the selected option.
    SimControl& lista(const std::string& classe, std::vector<std::string> opcoes, int pagina = SEM_PAGINA);
    // The tab control, showing its first page; its text is the page shown.
    SimControl& abas(const std::string& classe, std::vector<std::string> paginas);
    SimControl& rotulo(const std::string& texto, int pagina = SEM_PAGINA);
    // Hidden controls without text, added until the window has `ate` controls of `classe`: the
    // ranks that the program fills with controls that no script reaches.
    void ocultos(const std::string& classe, int ate);

    // The tab order; controls left out are never reached by Tab. The focus starts on the first.
    void ordemDeTab(std::vector<SimControl*> ordem);
    // Shows page `pagina` (clamped to the pages there are).
    void mostraPagina(int pagina);
    // Focuses `controle` as Tab does: a text field gets all its text selected.
    void focaComTab(SimControl& controle);

    int escolha(const SimControl& lista) const;
    void escolhe(SimControl& lista, int indice);

    void click(SimControl& controle) override;
    void key(const KeyStroke& tecla) override;

private:
    enum class Kind { Botao, Field, Lista, Abas, Rotulo };
    struct Role {
        Kind tipo = Kind::Botao;
        int pagina = SEM_PAGINA;
        std::vector<std::string> opcoes;  // a list's options, the tab control's pages
        int escolha = 0;
        std::size_t cursor = 0, ancora = 0;  // a text field's caret and selection, in characters
    };

    SimControl& novo(Kind tipo, const std::string& classe, const std::string& texto, int pagina);
    Role* papel(const SimControl* controle);
    void moveFoco(int passo);
    void editaCampo(SimControl& campo, Role& p, const KeyStroke& tecla);

    std::map<SimControl*, Role, std::less<>> papeis_;
    std::vector<SimControl*> ordem_;
    SimControl* abas_ = nullptr;
    int pagina_ = 0;
};

// Writes `conteudo` to the file at the Windows path `caminho` of `arquivos`, creating its folder:
// what a tool leaves behind when its settings are saved.
void gravaArquivo(FileSystem& arquivos, const std::string& caminho, const std::string& conteudo);

}  // namespace trevalo::office
