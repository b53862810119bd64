// Portable. Configures the product's database server utility by driving its windows.
#pragma once

namespace trevalo {

bool configGerServidor();

}  // namespace trevalo
