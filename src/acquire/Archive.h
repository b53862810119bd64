// Portable. Extraction of zip, rar and 7z archives into a folder, with libarchive.
#pragma once

#include <string>

namespace trevalo {

// Extracts the archive `arquivo` into the folder `destino` (Windows paths); the format is taken
// from the file's content. No entry may leave the folder: an absolute path, a drive, a ".."
// component, or a link whose target is absolute or holds a ".." fails the extraction, as does any
// unreadable entry. Entries extracted before a failure stay, except when the extraction would
// eat into the drive's reserve of free space (a tenth of the drive, at most 1 GiB): it then
// stops and removes what it wrote. Throws ArchiveError; IoError when a write to the disk fails.
void extrairArquivo(const std::string& arquivo, const std::string& destino);

}  // namespace trevalo
