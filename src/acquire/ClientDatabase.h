// Portable. The client's database from the vendor's FTP server into "C:\Reruzire\Dados".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Cancellation.h"

namespace trevalo {

// The database file extensions, in the order they are looked for.
inline const std::vector<std::string> EXTENSOES_BANCO = {".zip", ".rar", ".7z", ".vrb"};

// The step "Baixar arquivo de Banco de Dados". An empty code falls back on the current one.
bool baixaBanco(const std::string& ftp_dir_code = {});

// What the client's folder on the FTP server holds, as the checks before a run see it.
struct BancoNoFtp {
    std::string pasta;    // as asked: "clientes/temporario/{code}"
    std::string arquivo;  // the database file's name, as listed
    long long tamanho = 0;  // its size; 0 when the server did not say
};
// Logs in, finds the client's folder and its database file and asks its size, then quits;
// changes nothing. Each wait of the connection ends within `limite` seconds, and as soon as
// `parar` says so (InterruptedError). Throws as the step would (FtpReplyError, NotFoundError,
// NetworkError, HostNotFoundError).
BancoNoFtp _consultar_banco_no_ftp(const std::string& codigo, double limite, const DeveParar& parar = {});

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

// The name in a line of a LIST reply: at most nine fields split at runs of blanks, the ninth
// keeping the rest of the line (a name may hold blanks); with fewer, the last field. Nothing for
// a blank line.
std::optional<std::string> _nome_da_linha_list(const std::string& linha);
// The database file among a folder's names: the first ".zip", else the first name with one of
// EXTENSOES_BANCO, letter case aside. Nothing when none serves.
std::optional<std::string> _escolher_arquivo_banco(const std::vector<std::string>& nomes);
// Where the database file that the server names `nome` is written: its last component in
// "C:\Reruzire\Dados". Throws IoError for a component that cannot be a local file name.
std::string _arquivo_local_do_banco(const std::string& nome);
// The file's date on the server (MDTM, "YYYYMMDDHHMMSS"); empty when the server does not say.
std::string _data_no_ftp(FtpSession& ftp, const std::string& nome);
// Where a resumed run continues the database's download into `local_file`: the partial's length
// when the record says it came from `origem` and the server's size and date are still those it
// had then; 0 (from the start, said in the log) otherwise.
long long _ponto_de_continuacao(const std::string& local_file, const std::string& origem, const std::string& nome,
                                long long tamanho, const std::string& data);

}  // namespace trevalo
