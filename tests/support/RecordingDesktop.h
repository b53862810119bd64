// A transcript of what a script does to the desktop, with the virtual time of each thing, to be
// compared with the script's table.
//
// RecordedMachineTest installs, over the fresh simulated machine of SimMachineTest, a machine
// whose desktop and clock record into `transcript`: each automation operation with its
// arguments and its answer, each pause, and each message logged through the channel. Times are
// seconds since the test began, with three decimals; the desktop's own cost of an operation is
// not a pause of the script and does not appear.
//
//     "0.000 winGetTitle('[active]') = 'Erro'"
//     "0.004 controlClick('', '[CLASSNN:Button1]')"
//     "0.006 controlClick('', '[CLASSNN:Button9]') falhou"
//     "1.006 pausa(0.1)"
//     "1.106 log 'Agente configurado com sucesso!'"
//
// A test picks what it compares: `lines()` all, `actions()` without the reads of the desktop
// (what the script did, and when), `only({...})` some operations, and `folded(...)` with
// polling loops folded: a block of lines repeated k times in a row shows once, each of its
// lines ending " ×k".
#pragma once

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "support/SimMachineTest.h"

namespace trevalo::test {

class Transcript {
public:
    struct Entry {
        double time;
        std::string operation;  // "controlClick", "pausa", "log"…
        std::string text;       // the line without its time
    };

    explicit Transcript(platform::Clock& clock) : clock_(clock), origin_(clock.now()) {}
    // Forgets what was recorded; times count from now.
    void restart();
    // Records at the current time, or at `time` (an operation's start, taken before it ran).
    void add(const std::string& operation, const std::string& text);
    void add(double time, const std::string& operation, const std::string& text);
    double time() { return clock_.now() - origin_; }

    std::vector<Entry> entries();
    std::vector<std::string> lines();
    std::vector<std::string> actions();  // without winGetTitle, winGetText, winGetTextByHandle,
                                         // controlGetText, controlCommand and the enumeration
    std::vector<std::string> only(std::initializer_list<std::string> operations);
    static std::vector<std::string> folded(const std::vector<std::string>& lines);

private:
    platform::Clock& clock_;
    double origin_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

class RecordingClock final : public platform::Clock {
public:
    RecordingClock(platform::Clock& inner, Transcript& transcript) : inner_(inner), transcript_(transcript) {}
    double now() override { return inner_.now(); }
    void pause(double seconds) override;
    std::chrono::system_clock::time_point wallNow() override { return inner_.wallNow(); }

private:
    platform::Clock& inner_;
    Transcript& transcript_;
};

// Passes every operation to `inner` and records it, its answer, or " falhou" when it throws (the
// failure goes on to the caller).
class RecordingDesktop final : public platform::Desktop {
public:
    RecordingDesktop(platform::Desktop& inner, Transcript& transcript) : inner_(inner), transcript_(transcript) {}
    std::string winGetTitle(const std::string& window) override;
    std::string winGetText(const std::string& window) override;
    std::string winGetTextByHandle(platform::WindowHandle handle) override;
    void controlClick(const std::string& window, const std::string& control) override;
    std::string controlCommand(const std::string& window, const std::string& control,
                               const std::string& command) override;
    std::string controlGetText(const std::string& window, const std::string& control) override;
    void sendKeys(const std::string& keys, platform::Keys mode) override;
    void winActivate(const std::string& title) override;
    void winActivateByHandle(platform::WindowHandle handle) override;
    void enumWindows(const std::function<bool(platform::WindowHandle)>& callback) override;
    bool isWindowVisible(platform::WindowHandle handle) override;
    std::string getWindowText(platform::WindowHandle handle) override;

private:
    platform::Desktop& inner_;
    Transcript& transcript_;
};

// The machine `inner` with a recording clock and desktop.
class RecordingMachine final : public platform::Machine {
public:
    RecordingMachine(platform::Machine& inner, Transcript& transcript)
        : inner_(inner), clock_(inner.clock(), transcript), desktop_(inner.desktop(), transcript) {}
    platform::Clock& clock() override { return clock_; }
    platform::Shell& shell() override { return inner_.shell(); }
    platform::FileSystem& files() override { return inner_.files(); }
    platform::Network& network() override { return inner_.network(); }
    platform::Shares& shares() override { return inner_.shares(); }
    platform::Registry& registry() override { return inner_.registry(); }
    platform::Processes& processes() override { return inner_.processes(); }
    platform::Desktop& desktop() override { return desktop_; }

private:
    platform::Machine& inner_;
    RecordingClock clock_;
    RecordingDesktop desktop_;
};

class RecordedMachineTest : public SimMachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<Transcript> transcript_;
    Transcript& transcript() { return *transcript_; }

private:
    std::unique_ptr<RecordingMachine> recording_;
};

}  // namespace trevalo::test
