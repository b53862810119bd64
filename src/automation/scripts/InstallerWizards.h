// Portable. The installer and update wizards, driven page by page.
#pragma once

#include "automation/scripts/AcquisitionPhase.h"

namespace trevalo {

// "Instalar Servidor", "Instalar Estação": .NET Framework 3.5 enabled if missing, the installer
// obtained and started, its wizard driven to its last page.
bool autoInstalaServidor();
bool autoInstalaEstacao();
// "Atualizar Servidor", "Atualizar Estação": the newest update obtained and started, its wizard
// driven to its end.
bool autoAtualiza();

// The same steps with the download that the acquisition falls back on given by the caller
// (tests); an empty one is the vendor download.
bool autoInstalaServidorCom(const BaixarArquivos& baixar);
bool autoInstalaEstacaoCom(const BaixarArquivos& baixar);
bool autoAtualizaCom(const BaixarArquivos& baixar);

}  // namespace trevalo
