// Simulated machine. Programs behind files: when the shell opens a file that exists on the
// simulated drive C and that a program claims, the program's start runs on the desktop.
//
//     addProgram(machine, fileNamed("Instala.exe"), [](SimDesktop& desktop, const std::string&) {
//         desktop.after(2.0, [&desktop] { desktop.open<AssistenteDeInstalacao>(); });
//     });
//
// The start runs inside the shell's "open", on the caller's thread, at the launch's virtual time;
// a window that should take a while to show is opened through `after`. The file must exist
// (the shell answers "file not found" otherwise, and nothing starts).
#pragma once

#include <functional>
#include <string>

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMachine.h"

namespace trevalo::platform::sim {

// Whether a program claims the opened file (its Windows path, as the shell got it).
using FileMatch = std::function<bool(const std::string& windowsPath)>;
// Starts the program; `parameters` are the launch's arguments ("/folha").
using ProgramStart = std::function<void(SimDesktop& desktop, const std::string& parameters)>;

void addProgram(SimMachine& machine, FileMatch match, ProgramStart start);

// Matches a file whose name (the last path segment) equals `name` without regard to ASCII case.
FileMatch fileNamed(const std::string& name);
// Matches a file whose name begins with `prefix` and ends with `suffix`, without regard to case
// ("Atualizacao", ".exe").
FileMatch fileNameLike(const std::string& prefix, const std::string& suffix);

}  // namespace trevalo::platform::sim
