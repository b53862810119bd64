// Portable. Whether .NET Framework 3.5 is enabled, and enabling it with DISM.
#pragma once

namespace trevalo {

// True only when "Install" under the framework's setup key is the DWORD 1; every registry
// failure gives false.
bool check_net_framework();

// Runs "DISM /Online /Enable-Feature /FeatureName:NetFx3 /All" to its end, logging every line
// of its output and reporting its percentages as progress; its outcome is reported through the
// channel only. Throws when DISM cannot be started. DISM is never stopped early: ending it in
// the middle of a servicing operation can leave the system's component store damaged.
void ativar_net_framework_dism();

}  // namespace trevalo
