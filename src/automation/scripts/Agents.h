// Portable. Configures the communication agent and the virtual-assistant agent by driving its windows.
#pragma once

namespace trevalo {

bool configAgComunica();
bool configAgVirtual();

}  // namespace trevalo
