// Portable. What the scripts share to reach other programs: starting them detached, the
// WinForms control addressing and the window searches.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace trevalo {

// The WinForms instance tags to try, in this order.
inline constexpr std::array<std::string_view, 22> WINFORMS_CLASSNN_VARIANTS = {
    "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "r7",  "r8",  "r9",  "r10", "r11",
    "r12", "r13", "r14", "r15", "r16", "r17", "r18", "r19", "r20", "r27", "r38"};

// Starts a program, or opens a file, through the shell's "open" action, with `argumentos` as its
// parameters, and does not wait for it. Never fails; a launch that the shell refuses is noted in
// the run log only.
void launchDetached(const std::string& caminho, const std::string& argumentos = {});

}  // namespace trevalo
