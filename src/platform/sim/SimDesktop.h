// Simulated machine. The desktop: top-level windows (SimWindow, see SimWindow.h) in z-order, the
// automation operations on them, and simulated time for the models behind them.
//
// Every operation (the automation library's and the window enumeration's) costs `operationCost()`
// of virtual time (limites::OPERACAO_SIMULADA) before it acts; after that pause the desktop runs
// what is due at the new time (`after` actions in time order, then each open window's
// `advance`), so the operation sees the desktop as it is at that moment.
//
// Window descriptions: "[active]" or "" name the foreground window (the topmost visible one);
// any other text names the topmost visible window whose title begins with it. With no visible
// window the foreground reads as the empty desktop: empty title and text, and an operation on the
// foreground (a click, a control's state, keys) waits for a window up to
// limites::PRIMEIRO_PLANO_VAGO. A window or control that is not there fails the operation with
// AutomationError.
//
// Programs: SimPrograms.h starts models when the shell opens a file on drive C.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/KeyNotation.h"
#include "platform/sim/SimWindow.h"

namespace trevalo::platform::sim {

class SimDesktop final : public Desktop {
public:
    explicit SimDesktop(Clock& clock);
    ~SimDesktop() override;

    // --- The automation operations ---
    std::string winGetTitle(const std::string& window) override;
    std::string winGetText(const std::string& window) override;
    std::string winGetTextByHandle(WindowHandle handle) override;
    void controlClick(const std::string& window, const std::string& control) override;
    std::string controlCommand(const std::string& window, const std::string& control,
                               const std::string& command) override;
    std::string controlGetText(const std::string& window, const std::string& control) override;
    // Parsed with the key notation (a malformed one fails); the strokes go to the foreground
    // window, and are lost when there is none.
    void sendKeys(const std::string& keys, Keys mode) override;
    void winActivate(const std::string& title) override;
    void winActivateByHandle(WindowHandle handle) override;
    // Top to bottom of the z-order, hidden windows included.
    void enumWindows(const std::function<bool(WindowHandle)>& callback) override;
    bool isWindowVisible(WindowHandle handle) override;
    std::string getWindowText(WindowHandle handle) override;

    // --- For models and tests ---
    // Opens a window at the top of the z-order: `open<Model>(args…)` or `open<SimWindow>("Title")`.
    template <class W, class... Args>
    W& open(Args&&... args) {
        auto window = std::make_shared<W>(std::forward<Args>(args)...);
        W& ref = *window;
        adopt(std::move(window));
        return ref;
    }
    // Runs `action` when the virtual time reaches now + `seconds`.
    void after(double seconds, std::function<void()> action);
    // The open windows, top of the z-order first.
    std::vector<SimWindow*> windows();
    // The foreground window, or nullptr.
    SimWindow* foreground();
    // The topmost open window whose title contains `part`, visible or not, or nullptr.
    SimWindow* find(const std::string& part);
    Clock& clock() { return clock_; }

    // The next `count` calls of `operation` ("winGetTitle", "controlClick", ...) fail with
    // AutomationError(`message`) after their cost, without acting.
    void failNext(const std::string& operation, int count = 1,
                  const std::string& message = "Falha simulada da automação.");
    // The enumeration fails after reporting the first `windows` windows to its callback.
    void failEnumerationAfter(int windows);
    double operationCost() const { return custo_; }
    void setOperationCost(double seconds) { custo_ = seconds; }

    // --- For a host that shows the models as real windows (real clicks and keys, no cost) ---
    // Runs what is due at the clock's time.
    void tick();
    // A click on `control` of `window`, when both are still there, visible and enabled.
    void deliverClick(SimWindow& window, SimControl& control);
    // One keystroke to the foreground window.
    void deliverKey(const KeyStroke& stroke);
    // `window`, still open, comes to the top of the z-order (the user or a script activated it).
    void bringToTop(SimWindow& window);
    // No window is open and nothing is scheduled: the program has ended.
    bool idle();

private:
    friend class SimWindow;
    struct Scheduled {
        double quando;
        long long ordem;
        SimWindow* janela;  // cancelled when it closes; nullptr for the desktop's own
        std::function<void()> acao;
    };

    void adopt(std::shared_ptr<SimWindow> window);
    void schedule(double seconds, SimWindow* owner, std::function<void()> action);
    void remove(SimWindow& window);
    void raise(SimWindow& window);
    // The cost, the models' time, and an injected failure of `operation`.
    void begin(const char* operation);
    void advanceModels();
    SimWindow& resolve(const std::string& window);
    SimWindow& waitForForeground();
    SimWindow& byHandle(WindowHandle handle);
    SimControl& controlOf(SimWindow& window, const std::string& control);

    Clock& clock_;
    std::recursive_mutex mutex_;
    double custo_;
    std::vector<std::shared_ptr<SimWindow>> janelas_;  // z-order, top first
    std::vector<std::shared_ptr<SimWindow>> fechadas_;
    std::vector<Scheduled> agenda_;
    long long proximaOrdem_ = 0;
    WindowHandle proximoHandle_ = 0x10010;
    std::map<std::string, std::pair<int, std::string>> falhas_;
    int falhaEnumeracao_ = -1;
};

}  // namespace trevalo::platform::sim
