// Portable. Configure the product's update manager (UpdateManager.cpp) and its backup scheduler
// (BackupScheduler.cpp) by driving their windows. Each step returns true to go on, false to stop
// the run, and reports through the channel.
#pragma once

namespace trevalo {

bool configGerAtu();
bool configAgBackup();

}  // namespace trevalo
