// Simulated machine.
#include "platform/sim/SimDesktop.h"

#include "engine/Errors.h"
#include "engine/TimeLimits.h"

namespace trevalo::platform::sim {

namespace {
[[noreturn]] void semJanela() { throw AutomationError("Nenhuma janela corresponde à descrição."); }
}  // namespace

SimDesktop::SimDesktop(Clock& clock) : clock_(clock) {}

std::string SimDesktop::winGetTitle(const std::string&) { clock_.pause(limites::OPERACAO_SIMULADA); semJanela(); }
std::string SimDesktop::winGetText(const std::string&) { clock_.pause(limites::OPERACAO_SIMULADA); semJanela(); }
std::string SimDesktop::winGetTextByHandle(WindowHandle) { clock_.pause(limites::OPERACAO_SIMULADA); semJanela(); }
void SimDesktop::controlClick(const std::string&, const std::string&) { clock_.pause(limites::OPERACAO_SIMULADA); semJanela(); }
std::string SimDesktop::controlCommand(const std::string&, const std::string&, const std::string&) {
    clock_.pause(limites::OPERACAO_SIMULADA);
    semJanela();
}
std::string SimDesktop::controlGetText(const std::string&, const std::string&) {
    clock_.pause(limites::OPERACAO_SIMULADA);
    semJanela();
}
void SimDesktop::sendKeys(const std::string&, Keys) { clock_.pause(limites::OPERACAO_SIMULADA); semJanela(); }
void SimDesktop::winActivate(const std::string&) { clock_.pause(limites::OPERACAO_SIMULADA); semJanela(); }
void SimDesktop::winActivateByHandle(WindowHandle) { clock_.pause(limites::OPERACAO_SIMULADA); semJanela(); }
void SimDesktop::enumWindows(const std::function<bool(WindowHandle)>&) { clock_.pause(limites::OPERACAO_SIMULADA); }
bool SimDesktop::isWindowVisible(WindowHandle) { return false; }
std::string SimDesktop::getWindowText(WindowHandle) { semJanela(); }

}  // namespace trevalo::platform::sim
