// Portable. The newest installer and the newest update of the same release, from the vendor's
// HTTPS directory listings into "C:\Reruzire\Atualiza".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "acquire/HttpsClient.h"

namespace trevalo {

inline constexpr const char* diretorio_pasta_instalar = "C:\\Reruzire\\Atualiza";
// The stem of the names under which a download is written, in its folder, until it is complete.
inline constexpr const char* NOME_PARCIAL = "parcial";

// The partial file of the download into `destino`: "parcial.instalador" for the installer,
// "parcial.atualizacao" for the update, in the same folder.
std::string _arquivo_parcial(const std::string& destino);
// The whole size a "Content-Range: bytes N-M/T" gives for the rest asked for from `desde`: T, when
// the range runs from `desde` to the file's last byte; nothing for any other range.
std::optional<long long> _total_do_intervalo(const std::string& contentRange, long long desde);

// Downloads into the existing folder `diretorio_pasta_instalar`. True when the listings were read
// (also when a file was refused or the release has no update); false after a failure, logged.
bool baixaArquivos();

// Streams the body of `response` into `destino` (a Windows path), reporting progress inside the
// band [etapa_base, etapa_base + etapa_span]. Failures reach the caller; a partial file stays.
// `desde`: the bytes the partial file already holds, when `response` answered a range request
// with 206 from there on (the rest is appended). `origem`: the URL, noted in the run's record
// while the download goes, so that a resumed run can continue it.
void _download_stream_to_file(HttpResponse& response, const std::string& destino, int etapa_base = 0,
                              int etapa_span = 100, const std::string& status_prefix = "Baixando", long long desde = 0,
                              const std::string& origem = {});

// The `href` of every anchor of an HTML page, character references decoded, in document order.
// Throws NotFoundError for an anchor without `href`, NetworkError for a page with too many tags.
std::vector<std::string> _links_da_listagem(const std::string& html);

// The newest release folder ("8.1/": one plain name and a "/") among an installer listing's
// targets, and the newest update (one plain file name ending in ".exe") among a release's, by
// plain code-point order. Nothing when no target qualifies.
std::optional<std::string> _pasta_mais_recente(const std::vector<std::string>& alvos);
std::optional<std::string> _atualizacao_mais_recente(const std::vector<std::string>& alvos);

// A listing's name as one segment of a request's path: what a path segment may not hold (blanks,
// "#", "?", "/", letters beyond ASCII) is percent-escaped; an escape already there stays. A
// release folder keeps its closing "/".
std::string _segmento_da_url(const std::string& nome);

}  // namespace trevalo
