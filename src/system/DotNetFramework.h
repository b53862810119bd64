// Portable. Whether .NET Framework 3.5 is enabled, and enabling it with DISM.
#pragma once

namespace trevalo {

// True only when "Install" under the framework's setup key is the DWORD 1; every registry
// failure gives false.
bool check_net_framework();

// Runs "DISM /Online /Enable-Feature /FeatureName:NetFx3 /All" (with "/Source:{DOTNET_ORIGEM}
// /LimitAccess" when that setting names a folder) to its end, logging every line of its output
// and reporting its percentages as progress; its outcome, with a failing code in hexadecimal,
// what it means and what to do, is reported through the channel and the run's facts only.
// Throws when DISM cannot be started. DISM is ended early only when it has not finished within
// limites::DISM_CONCLUIR, a bound generous enough for a slow Windows Update: ending it in the
// middle of a servicing operation may leave the component store needing a restart.
void ativar_net_framework_dism();

}  // namespace trevalo
