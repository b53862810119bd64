// Simulated office.
#include "office/WizardPage.h"

namespace trevalo::office {

using namespace platform;
using namespace platform::sim;

// Creates the controls group by group and keeps pointers to them in layout order, which gives the
// numbers that click() reports. The initial marks are taken as given: nothing here makes sure that
// only one radio is marked.
WizardPage::WizardPage(std::string titulo, const WizardPageLayout& layout, AoClicar aoClicar)
    : SimWindow(std::move(titulo)), aoClicar_(std::move(aoClicar)) {
    for (const auto& t : layout.textos) textos_.push_back(&add("TNewStaticText", t));
    for (const auto& b : layout.botoes) botoes_.push_back(&add("TNewButton", b));
    for (const auto& [t, marcado] : layout.radios) {
        radios_.push_back(&add("TNewRadioButton", t));
        radios_.back()->checked = marcado;
    }
    for (const auto& [t, marcado] : layout.caixas) {
        caixas_.push_back(&add("TNewCheckBox", t));
        caixas_.back()->checked = marcado;
    }
}

// Texts are left out, since only the groups that answer clicks are switched.
void WizardPage::ocupada(bool sim) {
    for (auto* grupo : {&botoes_, &radios_, &caixas_})
        for (auto* c : *grupo) c->enabled = !sim;
}

// Finds the control's group and its position counted from 1, so that 0 can mean "not in this
// group"; a click on a text therefore does nothing. Marks change before the callback, which thus
// sees the new state: clicking the second of three radios leaves only that one checked, then
// reports Kind::Radio with 2.
void WizardPage::click(SimControl& control) {
    const auto numero = [&](const std::vector<SimControl*>& grupo) {
        for (std::size_t i = 0; i < grupo.size(); ++i)
            if (grupo[i] == &control) return static_cast<int>(i + 1);
        return 0;
    };
    if (const int n = numero(botoes_)) {
        if (aoClicar_) aoClicar_(*this, Kind::Botao, n);
    } else if (const int r = numero(radios_)) {
        for (auto* outro : radios_) outro->checked = outro == &control;
        if (aoClicar_) aoClicar_(*this, Kind::Radio, r);
    } else if (const int c = numero(caixas_)) {
        control.checked = !control.checked;
        if (aoClicar_) aoClicar_(*this, Kind::Caixa, c);
    }
}

}  // namespace trevalo::office
