// Portable. The installer and update wizards, driven page by page.
#pragma once

namespace trevalo {

bool autoInstalaServidor();
bool autoInstalaEstacao();
bool autoAtualiza();

}  // namespace trevalo
