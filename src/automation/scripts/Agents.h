// Portable. Configure the communication agent (CommunicationAgent.cpp) and the virtual-assistant
// agent (VirtualAssistantAgent.cpp) by driving their windows. Each step returns true to go on,
// false to stop the run, and reports through the channel.
#pragma once

namespace trevalo {

bool configAgComunica();
bool configAgVirtual();

}  // namespace trevalo
