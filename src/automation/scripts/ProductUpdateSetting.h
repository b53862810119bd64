// Portable. Configures the product's own update setting by driving its windows.
#pragma once

namespace trevalo {

bool configSolvenaAtualiza();

}  // namespace trevalo
