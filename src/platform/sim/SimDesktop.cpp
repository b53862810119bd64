// Simulated machine.
#include "platform/sim/SimDesktop.h"

#include <algorithm>

#include "base/Errors.h"
#include "base/TimeLimits.h"

namespace trevalo::platform::sim {

namespace {

// How often a wait for the foreground looks again.
constexpr double PASSO_PRIMEIRO_PLANO = 0.01;

bool isForeground(const std::string& window) {
    return window.empty() || window == "[active]";
}

// "[CLASSNN:Button1]" or a bare "Button1"; other descriptions match no simulated control.
std::string classNNOf(const std::string& control) {
    // "[CLASSNN:Button1]" has 17 characters and the prefix 9, so 17 - 9 - 1 = 7 characters remain:
    // "Button1". "[CLASSNN:]" passes the test too and yields an empty name.
    const std::string prefixo = "[CLASSNN:";
    if (control.rfind(prefixo, 0) == 0 && control.size() > prefixo.size() && control.back() == ']')
        return control.substr(prefixo.size(), control.size() - prefixo.size() - 1);
    // The empty result tells controlOf that the description cannot name a control, so it reports
    // not found without asking the window.
    if (!control.empty() && control.front() == '[') return {};
    return control;
}

}  // namespace

SimDesktop::SimDesktop(Clock& clock) : clock_(clock), custo_(limites::OPERACAO_SIMULADA) {}

SimDesktop::~SimDesktop() {
    // Windows are shared, so one may outlive the desktop; clearing the back pointer keeps it from
    // reaching a desktop that is gone. Closed windows had theirs cleared in remove.
    for (auto& j : janelas_) j->desktop_ = nullptr;
}

// --- Models ---

void SimDesktop::adopt(std::shared_ptr<SimWindow> window) {
    std::lock_guard lock(mutex_);
    window->desktop_ = this;
    // Handles start at 0x10010 and go up by 0x10 (0x10020, 0x10030), and none is given out twice,
    // so an old handle cannot come to mean a newer window.
    window->handle_ = proximoHandle_;
    proximoHandle_ += 0x10;
    janelas_.insert(janelas_.begin(), std::move(window));
}

void SimDesktop::after(double seconds, std::function<void()> action) {
    // With no owner, the action survives the closing of any window; remove cancels only what the
    // closing window scheduled.
    schedule(seconds, nullptr, std::move(action));
}

void SimDesktop::schedule(double seconds, SimWindow* owner, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    // The order number settles ties: actions due at the same instant run in the order in which
    // they were scheduled.
    agenda_.push_back({clock_.now() + seconds, proximaOrdem_++, owner, std::move(action)});
}

void SimDesktop::remove(SimWindow& window) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(janelas_.begin(), janelas_.end(), [&](const auto& j) { return j.get() == &window; });
    if (it == janelas_.end()) return;
    // The closed window is kept, not destroyed: it may be closing from inside its own click, key
    // or advance, and references that open or resolve returned still point at it. The copy must
    // come before the erase, which would otherwise drop the desktop's own share.
    fechadas_.push_back(*it);
    janelas_.erase(it);
    window.desktop_ = nullptr;
    // Actions of a closed window must not run later against it. One that is running now has
    // already left the agenda, so it may close its own window.
    std::erase_if(agenda_, [&](const Scheduled& a) { return a.janela == &window; });
}

void SimDesktop::raise(SimWindow& window) {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(janelas_.begin(), janelas_.end(), [&](const auto& j) { return j.get() == &window; });
    // Only this window moves and the others keep their relative order: raising C in A, B, C gives
    // C, A, B.
    if (it != janelas_.end()) std::rotate(janelas_.begin(), it, it + 1);
}

std::vector<SimWindow*> SimDesktop::windows() {
    std::lock_guard lock(mutex_);
    std::vector<SimWindow*> r;
    for (auto& j : janelas_) r.push_back(j.get());
    return r;
}

SimWindow* SimDesktop::foreground() {
    std::lock_guard lock(mutex_);
    for (auto& j : janelas_)
        if (j->visible()) return j.get();
    return nullptr;
}

SimWindow* SimDesktop::find(const std::string& part) {
    std::lock_guard lock(mutex_);
    for (auto& j : janelas_)
        if (j->title().find(part) != std::string::npos) return j.get();
    return nullptr;
}

void SimDesktop::failNext(const std::string& operation, int count, const std::string& message) {
    std::lock_guard lock(mutex_);
    // A new call replaces what was left of an earlier one for the same operation; counts do not
    // add up. A count of zero or less injects nothing.
    falhas_[operation] = {count, message};
}

void SimDesktop::failEnumerationAfter(int windows) {
    std::lock_guard lock(mutex_);
    falhaEnumeracao_ = windows;
}

void SimDesktop::begin(const char* operation) {
    // The order matters: time passes and the models move even when the operation is about to fail,
    // so a script that tries again finds the desktop further on.
    clock_.pause(custo_);
    advanceModels();
    if (falhas_.empty()) return;
    const auto it = falhas_.find(operation);
    if (it != falhas_.end() && it->second.first > 0) {
        --it->second.first;
        throw AutomationError(it->second.second);
    }
}

void SimDesktop::advanceModels() {
    // Sums of pauses round; a tenth of a microsecond is far below any time a model or a script uses.
    const double agora = clock_.now() + 1e-7;
    // Due actions in time order; an action may schedule another that is already due.
    while (!agenda_.empty()) {
        // The search starts over after each action, because an action may add or cancel entries
        // and so invalidate any iterator. An action that keeps rescheduling itself with no delay
        // would hold this loop forever.
        auto proximo = agenda_.end();
        for (auto it = agenda_.begin(); it != agenda_.end(); ++it)
            if (it->quando <= agora && (proximo == agenda_.end() || it->quando < proximo->quando ||
                                        (it->quando == proximo->quando && it->ordem < proximo->ordem)))
                proximo = it;
        if (proximo == agenda_.end()) break;
        // Moved out and erased before it runs: the action may grow the agenda or close its window,
        // and either would disturb an entry still in the list.
        auto acao = std::move(proximo->acao);
        agenda_.erase(proximo);
        acao();
    }
    const auto abertas = janelas_;  // a model may open or close windows meanwhile
    // The copy also keeps each window alive during the loop. One closed by an earlier model is
    // skipped, and one opened here gets its first advance on the next pass.
    for (const auto& j : abertas)
        if (j->isOpen()) j->advance(clock_.now());
}

SimWindow& SimDesktop::resolve(const std::string& window) {
    // Only the foreground is waited for; a title that matches no visible window fails at once.
    if (isForeground(window)) return waitForForeground();
    for (auto& j : janelas_)
        if (j->visible() && j->title().rfind(window, 0) == 0) return *j;
    throw AutomationError("Janela '" + window + "' não encontrada.");
}

// As on Windows, an operation on the foreground window waits while there is none: the models
// close one window and open the next a moment later.
SimWindow& SimDesktop::waitForForeground() {
    for (double esperado = 0;; esperado += PASSO_PRIMEIRO_PLANO) {
        // Looking comes before the limit is tested, so a window that opens during the last step is
        // still found. The wait is in the clock's time, and the models must advance after each
        // step or no window could ever appear.
        if (auto* f = foreground()) return *f;
        if (esperado >= limites::PRIMEIRO_PLANO_VAGO)
            throw AutomationError(semPrimeiroPlano(limites::PRIMEIRO_PLANO_VAGO));
        clock_.pause(PASSO_PRIMEIRO_PLANO);
        advanceModels();
    }
}

SimWindow& SimDesktop::byHandle(WindowHandle handle) {
    // Hidden windows are found too, so callers that need a visible one check it themselves; a
    // closed window's handle fails.
    for (auto& j : janelas_)
        if (j->handle() == handle) return *j;
    throw AutomationError("Janela de identificador " + std::to_string(handle) + " não existe.");
}

SimControl& SimDesktop::controlOf(SimWindow& window, const std::string& control) {
    const auto nome = classNNOf(control);
    if (auto* c = nome.empty() ? nullptr : window.control(nome)) return *c;
    throw ControlNotFoundError("Controle '" + control + "' não encontrado na janela '" + window.title() + "'.");
}

// --- A host of real windows ---

void SimDesktop::tick() {
    std::lock_guard lock(mutex_);
    // Without begin, a tick costs no time and uses up no injected failure.
    advanceModels();
}

void SimDesktop::deliverClick(SimWindow& window, SimControl& control) {
    std::lock_guard lock(mutex_);
    advanceModels();
    // Tested after the models have advanced, since one of them may just have closed the window or
    // disabled the control.
    if (window.isOpen() && window.visible() && control.visible && control.enabled) window.click(control);
}

void SimDesktop::deliverKey(const KeyStroke& stroke) {
    std::lock_guard lock(mutex_);
    advanceModels();
    // Unlike sendKeys, this does not wait for a window: with none visible the key is dropped.
    if (auto* f = foreground()) f->key(stroke);
}

void SimDesktop::bringToTop(SimWindow& window) {
    std::lock_guard lock(mutex_);
    if (window.isOpen()) raise(window);
}

bool SimDesktop::idle() {
    std::lock_guard lock(mutex_);
    return janelas_.empty() && agenda_.empty();
}

// --- The automation operations ---

std::string SimDesktop::winGetTitle(const std::string& window) {
    std::lock_guard lock(mutex_);
    begin("winGetTitle");
    // Reading the empty desktop answers at once; without this line resolve would wait for a window
    // and then fail.
    if (isForeground(window) && !foreground()) return {};
    return resolve(window).title();
}

std::string SimDesktop::winGetText(const std::string& window) {
    std::lock_guard lock(mutex_);
    begin("winGetText");
    if (isForeground(window) && !foreground()) return {};
    return resolve(window).text();
}

std::string SimDesktop::winGetTextByHandle(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    begin("winGetTextByHandle");
    return byHandle(handle).text();
}

void SimDesktop::controlClick(const std::string& window, const std::string& control) {
    std::lock_guard lock(mutex_);
    begin("controlClick");
    auto& janela = resolve(window);
    auto& c = controlOf(janela, control);
    // A control that is hidden or disabled swallows the click and the operation still succeeds;
    // only a missing control or window is an error.
    if (c.visible && c.enabled) janela.click(c);
}

std::string SimDesktop::controlCommand(const std::string& window, const std::string& control,
                                       const std::string& command) {
    std::lock_guard lock(mutex_);
    begin("controlCommand");
    auto& janela = resolve(window);
    return janela.command(controlOf(janela, control), command);
}

std::string SimDesktop::controlGetText(const std::string& window, const std::string& control) {
    std::lock_guard lock(mutex_);
    begin("controlGetText");
    auto& janela = resolve(window);
    return controlOf(janela, control).text;
}

void SimDesktop::sendKeys(const std::string& keys, Keys mode) {
    std::lock_guard lock(mutex_);
    begin("sendKeys");
    // Parsed before the wait, so malformed keys fail at once and none of them is sent.
    const auto teclas = parseKeys(keys, mode);
    if (!teclas.empty()) waitForForeground();  // keys sent to no window would be lost
    for (const auto& tecla : teclas)
        if (auto* f = foreground()) f->key(tecla);  // a key may close the window or open another
}

void SimDesktop::winActivate(const std::string& title) {
    std::lock_guard lock(mutex_);
    begin("winActivate");
    raise(resolve(title));
}

void SimDesktop::winActivateByHandle(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    begin("winActivateByHandle");
    auto& janela = byHandle(handle);
    // byHandle accepts hidden windows, but activating one would not make it the foreground.
    if (!janela.visible()) throw AutomationError("Janela '" + janela.title() + "' não está visível.");
    raise(janela);
}

void SimDesktop::enumWindows(const std::function<bool(WindowHandle)>& callback) {
    std::vector<WindowHandle> handles;
    int falhaApos = -1;
    {
        std::lock_guard lock(mutex_);
        begin("enumWindows");
        for (auto& j : janelas_) handles.push_back(j->handle());
        // Read and reset under the lock, so an injected failure spends itself on one enumeration,
        // even one that ends before reaching it. The resting value -1 never equals the count of
        // reported windows.
        falhaApos = std::exchange(falhaEnumeracao_, -1);
    }
    // The callback runs unlocked, like EnumWindows' own; windows that close meanwhile stay listed.
    int reportadas = 0;
    for (const auto h : handles) {
        // With failEnumerationAfter(2) and three windows, two are reported and the third turn
        // throws. A callback that returns false ends the enumeration first, without failure.
        if (reportadas == falhaApos) throw AutomationError("EnumWindows falhou.");
        ++reportadas;
        if (!callback(h)) return;
    }
    // Covers a limit equal to the number of windows, which the loop ends without testing. A limit
    // above that number never fails.
    if (reportadas == falhaApos) throw AutomationError("EnumWindows falhou.");
}

bool SimDesktop::isWindowVisible(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    begin("isWindowVisible");
    for (auto& j : janelas_)
        if (j->handle() == handle) return j->visible();
    // A handle of no open window is simply not visible, where the other operations by handle
    // throw.
    return false;
}

std::string SimDesktop::getWindowText(WindowHandle handle) {
    std::lock_guard lock(mutex_);
    begin("getWindowText");
    return byHandle(handle).title();
}

}  // namespace trevalo::platform::sim
