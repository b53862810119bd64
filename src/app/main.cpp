// Trevalo's process entry: settings, the machine it runs on, then the start-up in its fixed order
// around the window.
#include <memory>
#include <string>
#include <vector>

#include "run/Settings.h"
#include "engine/StartUp.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"
#include "ui/Main.h"

#ifdef _WIN32
#include "platform/win32/Win32Machine.h"
#include "platform/win32/Win32Shell.h"
#else
#include "office/RehearsalMachine.h"
#endif

#ifdef _WIN32
// Before the static constructors of the libraries and before main: no DLL from the program's own
// folder (which may be Downloads or a stick that anyone can write) from here on.
__attribute__((constructor(101))) static void restringirBuscaDeDlls() {
    trevalo::platform::win32::restrictDllSearchToSystemFolder();
}
#endif

int main(int argc, char** argv) {
    const auto pasta = trevalo::platform::executablePath().parent_path();
    trevalo::definirSettings(trevalo::Settings::carregar(pasta / "Trevalo.ini"));

#ifdef _WIN32
    trevalo::platform::win32::Win32Machine maquina;
    trevalo::platform::installMachine(&maquina);
#else
    // Off Windows the program runs on the simulated machine (a rehearsal), in real time.
    auto maquina = std::make_unique<trevalo::office::RehearsalMachine>(trevalo::settings(), pasta);
    trevalo::platform::installMachine(&maquina->machine());
#endif

#ifdef _WIN32
    // argv came through the ANSI code page; the wide command line holds every name as it is.
    const std::vector<std::string> argumentos = trevalo::platform::win32::processArguments();
#else
    const std::vector<std::string> argumentos(argv, argv + argc);
#endif
    return trevalo::executarInicializacao(argumentos, [&] { return trevalo::main(argc, argv); });
}
