// Portable. Configures the update manager and the backup scheduler by driving its windows.
#pragma once

namespace trevalo {

bool configGerAtu();
bool configAgBackup();

}  // namespace trevalo
