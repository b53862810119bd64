/*
 * Turns desktop calls and pauses into Transcript entries and renders them as lines a test can
 * compare. Except for enumWindows, each desktop method builds the text of its call and hands the
 * real call to recorded, which runs it on the wrapped desktop and stores start time, operation
 * name and answer. The readers take a snapshot of the entries, pick by operation name and put the
 * time in front. The fixture puts the recorder between the script and the simulation, and must
 * keep the transcript alive as long as anything can write to it.
 */
#include "support/RecordingDesktop.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "run/Channel.h"

namespace trevalo::test {

namespace {

// Line breaks become a visible \n or \r so that an entry stays on one line; quotes and backslashes
// pass through unchanged.
std::string q(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\n')
            r += "\\n";
        else if (c == '\r')
            r += "\\r";
        else
            r += c;
    }
    return r + "'";
}

// %g drops trailing zeros: 0.1 prints as 0.1, and 2.0 as 2.
std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

std::string withTime(double t, const std::string& text) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f ", t);
    return b + text;
}

// These names must equal the operation strings that the recording methods pass; a read missing
// here would show up in actions().
bool isRead(const std::string& op) {
    static const char* const leituras[] = {"winGetTitle",    "winGetText",  "winGetTextByHandle", "controlGetText",
                                           "controlCommand", "enumWindows", "isWindowVisible",    "getWindowText"};
    return std::any_of(std::begin(leituras), std::end(leituras), [&](const char* l) { return op == l; });
}

// Records `call` at its start, with its answer (`show`) or " falhou" when it throws.
template <class F, class Show>
auto recorded(Transcript& t, const std::string& op, const std::string& call, F&& f, Show&& show) {
    // Taken before f runs, since the call itself may move the clock. The entry is added only
    // afterwards, because it includes the answer.
    const double inicio = t.time();
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            t.add(inicio, op, call);
        } else {
            auto r = f();
            t.add(inicio, op, call + show(r));
            return r;
        }
    } catch (const std::exception&) {
        t.add(inicio, op, call + " falhou");
        throw;
    }
}

const auto nada = [](auto&&) { return std::string{}; };
const auto igual = [](const std::string& r) { return " = " + q(r); };

}  // namespace

void Transcript::restart() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    origin_ = clock_.now();
}

void Transcript::add(const std::string& operation, const std::string& text) {
    // No lock is held here: the overload locks mutex_, which one thread cannot lock twice.
    add(time(), operation, text);
}

void Transcript::add(double time, const std::string& operation, const std::string& text) {
    std::lock_guard lock(mutex_);
    entries_.push_back({time, operation, text});
}

// Returns a copy, so that the readers below loop over it without holding the lock.
std::vector<Transcript::Entry> Transcript::entries() {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> Transcript::lines() {
    std::vector<std::string> r;
    for (const auto& e : entries()) r.push_back(withTime(e.time, e.text));
    return r;
}

std::vector<std::string> Transcript::actions() {
    std::vector<std::string> r;
    for (const auto& e : entries())
        if (!isRead(e.operation)) r.push_back(withTime(e.time, e.text));
    return r;
}

std::vector<std::string> Transcript::only(std::initializer_list<std::string> operations) {
    std::vector<std::string> r;
    for (const auto& e : entries())
        if (std::find(operations.begin(), operations.end(), e.operation) != operations.end())
            r.push_back(withTime(e.time, e.text));
    return r;
}

std::vector<std::string> Transcript::folded(const std::vector<std::string>& lines) {
    // Cuts at the first space, the one withTime puts after the time. In a line without a space,
    // npos + 1 wraps to 0 and the whole line is compared.
    const auto semTempo = [&](std::size_t i) { return lines[i].substr(lines[i].find(' ') + 1); };
    std::vector<std::string> r;
    std::size_t i = 0;
    // Greedy from left to right. For the texts A B A B A B C, a block of 1 does not repeat at the
    // start, while a block of 2 fits 3 times and covers 6 lines; A ×3 and B ×3 are written with
    // the times of their first round, i moves to 6, and C follows unmarked.
    while (i < lines.size()) {
        // The block length (1 to 4 lines) whose repetitions from here cover the most lines.
        std::size_t melhorBloco = 1, melhorVezes = 1;
        for (std::size_t bloco = 1; bloco <= 4 && i + bloco <= lines.size(); ++bloco) {
            std::size_t vezes = 1;
            while (i + (vezes + 1) * bloco <= lines.size()) {
                bool mesmo = true;
                for (std::size_t k = 0; k < bloco && mesmo; ++k)
                    mesmo = semTempo(i + k) == semTempo(i + vezes * bloco + k);
                if (!mesmo) break;
                ++vezes;
            }
            // A tie keeps the shorter block: four equal lines fold as one line ×4, not as a pair
            // ×2.
            if (vezes > 1 && vezes * bloco > melhorVezes * melhorBloco) {
                melhorBloco = bloco;
                melhorVezes = vezes;
            }
        }
        for (std::size_t k = 0; k < melhorBloco; ++k)
            r.push_back(melhorVezes > 1 ? lines[i + k] + " ×" + std::to_string(melhorVezes) : lines[i + k]);
        i += melhorBloco * melhorVezes;
    }
    return r;
}

void RecordingClock::pause(double seconds) {
    // Recorded before the wait, so the entry carries the time at which the pause began.
    transcript_.add("pausa", "pausa(" + number(seconds) + ")");
    inner_.pause(seconds);
}

std::string RecordingDesktop::winGetTitle(const std::string& window) {
    return recorded(
        transcript_, "winGetTitle", "winGetTitle(" + q(window) + ")", [&] { return inner_.winGetTitle(window); },
        igual);
}

std::string RecordingDesktop::winGetText(const std::string& window) {
    return recorded(
        transcript_, "winGetText", "winGetText(" + q(window) + ")", [&] { return inner_.winGetText(window); }, igual);
}

std::string RecordingDesktop::winGetTextByHandle(platform::WindowHandle handle) {
    return recorded(
        transcript_, "winGetTextByHandle", "winGetTextByHandle(" + std::to_string(handle) + ")",
        [&] { return inner_.winGetTextByHandle(handle); }, igual);
}

void RecordingDesktop::controlClick(const std::string& window, const std::string& control) {
    recorded(
        transcript_, "controlClick", "controlClick(" + q(window) + ", " + q(control) + ")",
        [&] { inner_.controlClick(window, control); }, nada);
}

std::string RecordingDesktop::controlCommand(const std::string& window, const std::string& control,
                                             const std::string& command) {
    return recorded(
        transcript_, "controlCommand", "controlCommand(" + q(window) + ", " + q(control) + ", " + q(command) + ")",
        [&] { return inner_.controlCommand(window, control, command); }, igual);
}

std::string RecordingDesktop::controlGetText(const std::string& window, const std::string& control) {
    return recorded(
        transcript_, "controlGetText", "controlGetText(" + q(window) + ", " + q(control) + ")",
        [&] { return inner_.controlGetText(window, control); }, igual);
}

void RecordingDesktop::sendKeys(const std::string& keys, platform::Keys mode) {
    recorded(
        transcript_, "sendKeys", "sendKeys(" + q(keys) + (mode == platform::Keys::Literal ? ", literal" : "") + ")",
        [&] { inner_.sendKeys(keys, mode); }, nada);
}

void RecordingDesktop::winActivate(const std::string& title) {
    recorded(
        transcript_, "winActivate", "winActivate(" + q(title) + ")", [&] { inner_.winActivate(title); }, nada);
}

void RecordingDesktop::winActivateByHandle(platform::WindowHandle handle) {
    recorded(
        transcript_, "winActivateByHandle", "winActivateByHandle(" + std::to_string(handle) + ")",
        [&] { inner_.winActivateByHandle(handle); }, nada);
}

void RecordingDesktop::enumWindows(const std::function<bool(platform::WindowHandle)>& callback) {
    // Recorded at its start: the callback's own operations come after it.
    transcript_.add("enumWindows", "enumWindows()");
    try {
        inner_.enumWindows(callback);
    } catch (const std::exception&) {
        // A failure adds a second line, at the time of the failure, after whatever the callback
        // recorded. An exception from the callback counts too if the inner desktop lets it
        // through.
        transcript_.add("enumWindows", "enumWindows() falhou");
        throw;
    }
}

bool RecordingDesktop::isWindowVisible(platform::WindowHandle handle) {
    return recorded(
        transcript_, "isWindowVisible", "isWindowVisible(" + std::to_string(handle) + ")",
        [&] { return inner_.isWindowVisible(handle); }, [](bool v) { return std::string(v ? " = 1" : " = 0"); });
}

std::string RecordingDesktop::getWindowText(platform::WindowHandle handle) {
    return recorded(
        transcript_, "getWindowText", "getWindowText(" + std::to_string(handle) + ")",
        [&] { return inner_.getWindowText(handle); }, igual);
}

void RecordedMachineTest::SetUp() {
    // The base comes first, because clock() and sim() refer to the machine it builds. The
    // transcript reads the simulated clock directly, so taking a time records nothing.
    SimMachineTest::SetUp();
    transcript_ = std::make_unique<Transcript>(clock());
    recording_ = std::make_unique<RecordingMachine>(sim(), *transcript_);
    platform::installMachine(recording_.get());
    // Replaces the callbacks the base has just set, so events must be filled here again; only log
    // messages go to the transcript as well.
    configure_ui_callbacks(
        [this](const std::string& t) {
            events.push_back("log: " + t);
            transcript_->add("log", "log " + q(t));
        },
        [this](long long v, long long t) {
            events.push_back("progress: " + std::to_string(v) + "/" + std::to_string(t));
        },
        [this](const std::string& t) { events.push_back("status: " + t); });
}

void RecordedMachineTest::TearDown() {
    // The base goes first: it replaces the callbacks that use transcript_ and uninstalls the
    // recording machine. Only then can both be destroyed, the recorder before the transcript it
    // refers to.
    SimMachineTest::TearDown();
    recording_.reset();
    transcript_.reset();
}

}  // namespace trevalo::test
