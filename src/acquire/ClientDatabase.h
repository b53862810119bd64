// Portable. The client's database from the vendor's FTP server into "C:\Reruzire\Dados".
#pragma once

#include <string>

namespace trevalo {

// The step "Baixar arquivo de Banco de Dados". An empty code falls back on the current one.
bool baixaBanco(const std::string& ftp_dir_code = {});

}  // namespace trevalo
