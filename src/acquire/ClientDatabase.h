// Portable. The client's database from the vendor's FTP server into "C:\Reruzire\Dados".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trevalo {

// The database file extensions, in the order they are looked for.
inline const std::vector<std::string> EXTENSOES_BANCO = {".zip", ".rar", ".7z", ".vrb"};

// The step "Baixar arquivo de Banco de Dados". An empty code falls back on the current one.
bool baixaBanco(const std::string& ftp_dir_code = {});

// One open, logged-in FTP control connection (acquire/FtpSession.h).
class FtpSession;

// The names of a folder (the current one without `caminho`), in the server's order, without "."
// and "..": NLST, and LIST when the server refuses it.
std::vector<std::string> _ftp_listdir(FtpSession& ftp, const std::optional<std::string>& caminho = std::nullopt);
// Makes `caminho` the current folder: as written, from the root, then segment by segment
// matching names without regard to case. Throws NotFoundError saying why.
void _mudar_diretorio_ftp(FtpSession& ftp, const std::string& caminho);
// The database file of the current folder: the first ".zip", else the first name with one of
// EXTENSOES_BANCO. Throws NotFoundError.
std::string _selecionar_arquivo_banco(FtpSession& ftp);

}  // namespace trevalo
