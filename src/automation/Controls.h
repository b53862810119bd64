// Portable. What the scripts share to reach other programs: starting them detached, the
// WinForms control addressing and the window searches. Nothing here logs; the WinForms
// functions and the searches never fail (a control or window that is not there is "no result").
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Desktop.h"

namespace trevalo {

// The WinForms instance tags to try, in this order.
inline constexpr std::array<std::string_view, 22> WINFORMS_CLASSNN_VARIANTS = {
    "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "r7",  "r8",  "r9",  "r10", "r11",
    "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r20", "r27", "r38"};

using VariantesWinForms = std::span<const std::string_view>;

// Starts a program, or opens a file, through the shell's "open" action, with `argumentos` as its
// parameters, and does not wait for it. A start refused with a sharing violation (an antivirus
// examining a fresh file) is tried again up to limites::ARQUIVO_EM_USO; a start that Windows
// refuses throws AutomationError naming the program, the system's code and its cause, so that
// the step fails at once instead of waiting for a window that cannot come.
void launchDetached(const std::string& caminho, const std::string& argumentos = {});

// "[CLASSNN:WindowsForms10.{control_type}.app.0.{hash}_{tag}_{control_suffix}]".
std::string winformsControl(const std::string& control_type, std::string_view hash, std::string_view tag,
                            const std::string& control_suffix);

// WinForms clicks in the foreground window (empty window description): each tag of `variants`
// in order, first success ends; every failure is ignored, and when no tag works nothing happens.
// ("BUTTON", "ad17") is "[CLASSNN:WindowsForms10.BUTTON.app.0.34f5582_r1_ad17]", then "_r2_", …
void _click_geratu_control(const std::string& control_type, const std::string& control_suffix,
                           VariantesWinForms variants = WINFORMS_CLASSNN_VARIANTS);  // "34f5582"
void _click_141b42a_control(const std::string& control_type, const std::string& control_suffix,
                            VariantesWinForms variants = WINFORMS_CLASSNN_VARIANTS);  // "141b42a"
// Hash "30495d1" over every tag, then "13965fa" over every tag: at most 44 tries.
void _click_agvirtual_control(const std::string& control_type, const std::string& control_suffix,
                              VariantesWinForms variants = WINFORMS_CLASSNN_VARIANTS);

// While it lives, counts the WinForms clicks of this thread that found their control: a step
// none of whose clicks landed has configured nothing (the program's hash changed, say).
class CliquesWinForms {
public:
    CliquesWinForms();
    ~CliquesWinForms();
    CliquesWinForms(const CliquesWinForms&) = delete;
    CliquesWinForms& operator=(const CliquesWinForms&) = delete;
    std::size_t certos() const { return certos_; }

private:
    friend void contarCliqueCerto();
    std::size_t certos_ = 0;
    CliquesWinForms* anterior_;
};

// controlCommand(`command`) on the "141b42a" control: the answer of the first tag that does not
// fail, whatever it says ("0" as well as "1"); no result when every tag fails.
std::optional<std::string> _control_command_141b42a(const std::string& control_type, const std::string& control_suffix,
                                                    const std::string& command,
                                                    VariantesWinForms variants = WINFORMS_CLASSNN_VARIANTS);

struct FoundWindow {
    platform::WindowHandle handle = 0;
    std::string titulo;  // may be empty
    bool operator==(const FoundWindow&) const = default;
};

// The first visible top-level window, in the system's enumeration order, whose title contains
// `partial_title` (case-sensitive, exact characters). A window whose reads fail is passed over;
// a failing enumeration gives what was found before it.
std::optional<FoundWindow> _find_window_title_containing(const std::string& partial_title);
// The same on the window's visible text (winGetTextByHandle); the title is read once it matches.
std::optional<FoundWindow> _find_window_visible_text_containing(const std::string& partial_text);

}  // namespace trevalo
