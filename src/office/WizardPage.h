// Simulated office. One page of a setup wizard of the product (the installer, the update), as
// the automation library sees it: a window titled with the wizard's name whose controls are, in
// creation order, the page's texts (TNewStaticText), its buttons (TNewButton1, 2, …), its radio
// buttons (TNewRadioButton1, …) and its check boxes (TNewCheckBox1, …).
//
// Each page lays out its own controls, so a button that a page lacks is a control the window
// does not have: a click that comes before its page has opened fails as it does on the real
// wizard. The wizard that owns the pages decides what a button does; a radio button is selected
// and a check box toggled by the page itself before the wizard hears of the click.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/SimWindow.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

struct WizardPageLayout {
    std::vector<std::string> textos;
    std::vector<std::string> botoes;                   // TNewButton1..n
    std::vector<std::pair<std::string, bool>> radios;  // text, selected
    std::vector<std::pair<std::string, bool>> caixas;  // text, checked
};

class WizardPage : public SimWindow {
public:
    enum class Kind { Botao, Radio, Caixa };
    // Told of every click on an enabled control of the page: its kind and its 1-based number.
    using AoClicar = std::function<void(WizardPage& pagina, Kind tipo, int numero)>;

    WizardPage(std::string titulo, const WizardPageLayout& layout, AoClicar aoClicar);

    SimControl& texto(int numero) { return *textos_.at(static_cast<std::size_t>(numero - 1)); }
    SimControl& botao(int numero) { return *botoes_.at(static_cast<std::size_t>(numero - 1)); }
    SimControl& radio(int numero) { return *radios_.at(static_cast<std::size_t>(numero - 1)); }
    SimControl& caixa(int numero) { return *caixas_.at(static_cast<std::size_t>(numero - 1)); }
    int botoes() const { return static_cast<int>(botoes_.size()); }
    // While the page works (a check, a copy) none of its controls takes a click.
    void ocupada(bool sim);

protected:
    void click(SimControl& control) override;

private:
    std::vector<SimControl*> textos_, botoes_, radios_, caixas_;
    AoClicar aoClicar_;
};

}  // namespace trevalo::office
