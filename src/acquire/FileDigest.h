// Portable. The SHA-256 of a file a run downloaded, so that a resumed run skips a download only
// while the file is the very one it finished.
#pragma once

#include <optional>
#include <string>

namespace trevalo {

// Lower-case hex; nothing when the file (a Windows path) cannot be read whole.
std::optional<std::string> sha256DoArquivo(const std::string& caminho);

// Notes a finished download as left by the current step, with its size and SHA-256 read from
// the disk now.
void _registrar_download_concluido(const std::string& caminho);

// The file (a Windows path) holds on the disk the `recebido` bytes written to it; throws IoError
// otherwise (changed or removed while it was written: an antivirus).
void _conferir_gravado(const std::string& caminho, long long recebido);

}  // namespace trevalo
