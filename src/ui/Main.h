// The program's entry into the window: the Qt application, the palette note in the run log, the
// window, and the unattended operator when the settings ask for one.
#pragma once

namespace trevalo {

// Returns the event loop's exit code (0 when the window is closed in the ordinary way).
int main(int argc, char** argv);

}  // namespace trevalo
