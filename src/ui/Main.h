// The program's entry into the window: the Qt application, the palette note in the run log, the
// window, and the unattended operator when the settings ask for one.
#pragma once

class QCoreApplication;

namespace trevalo {

// Installs Qt's Brazilian Portuguese translation, built into the executable, so that Qt's own
// texts (the buttons of a question: "Sim", "Não") read in Portuguese. False when it cannot.
bool instalarTraducaoDoQt(QCoreApplication& app);

// Sends Qt's own warnings and errors to the run log ("QT: aviso: ..."), where a technician looks.
void encaminharMensagensDoQtAoLog();

// Returns the event loop's exit code (0 when the window is closed in the ordinary way).
int main(int argc, char** argv);

}  // namespace trevalo
