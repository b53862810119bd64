// Portable. What happens when the program starts, before and around the window's `main`: the
// console title, the run log's place, the elevated relaunch and the last-resort guard.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Version.h"

namespace trevalo {

// The last argument of the elevated copy's command line: a copy that carries it and is still
// without rights (UAC off, a standard user) must not ask again, or each copy would start another.
inline constexpr const char* MARCA_COPIA_ELEVADA = "--trevalo-copia-elevada";

// The arguments joined again by the rule with which the Microsoft C run-time splits a command
// line, so that the elevated copy receives exactly the same arguments.
std::string juntarArgumentosWindows(const std::vector<std::string>& argumentos);

// Whether the process runs with administrator rights; any failure gives false.
bool is_admin();

// Returns false when no relaunch is needed; true when the elevated copy was requested (the
// caller then ends with exit code 0). Throws ElevationError when rights cannot be checked, the
// shell refuses the relaunch, or this process is already the copy and still has no rights.
// `argv` holds the program name first. A program on a mapped network drive is relaunched by
// its UNC path.
bool _garantir_privilegios_admin(const std::vector<std::string>& argv);

// The start-up in its fixed order; returns the process's exit code: 0 after a relaunch request,
// 1 on the elevation failure (logged, and shown in a message box to a person: there is no window
// yet) or a failure that escapes `mainFn`, 1618 when another run of Trevalo holds the machine
// (logged; a person also gets "O Trevalo já está em execução nesta máquina."), else what `mainFn`
// returns. Unattended (OPERADOR set), no dialog of Windows' own stops the process or its children.
int executarInicializacao(const std::vector<std::string>& argv, const std::function<int()>& mainFn);

}  // namespace trevalo
