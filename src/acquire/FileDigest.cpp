// Portable.
#include "acquire/FileDigest.h"

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "run/RunRecord.h"
#include "platform/Machine.h"

namespace trevalo {

// Judges a downloaded file by reading it back from the disk. Its size and SHA-256 together decide
// whether the path is recorded as downloaded or only as left, and a separate check compares the
// size on disk with the bytes received. A file that cannot be read yields no digest rather than an
// exception.
std::optional<std::string> sha256DoArquivo(const std::string& caminho) {
    try {
        std::ifstream in(platform::machine().files().native(caminho), std::ios::binary);
        if (!in) return std::nullopt;
        Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
        std::vector<char> bloco(1 << 20);
        while (in) {
            in.read(bloco.data(), static_cast<std::streamsize>(bloco.size()));
            // The last read usually falls short and fails the stream, yet gcount still holds the
            // tail: 2.5 MiB arrives as 1, 1 and 0.5 MiB.
            if (in.gcount() > 0) sha.update(bloco.data(), static_cast<unsigned>(in.gcount()));
        }
        if (in.bad()) return std::nullopt;
        return Poco::DigestEngine::digestToHex(sha.digest());
    } catch (...) {
        return std::nullopt;
    }
}

void _registrar_download_concluido(const std::string& caminho) {
    const auto tamanho = tamanhoDoArquivo(caminho);
    const auto sha = sha256DoArquivo(caminho);
    if (tamanho && sha) _registrar_baixado(caminho, *tamanho, *sha);
    else _registrar_deixado(caminho);
}

void _conferir_gravado(const std::string& caminho, long long recebido) {
    // A file without a size becomes -1, so it differs even from a transfer of 0 bytes.
    const long long noDisco = tamanhoDoArquivo(caminho).value_or(-1);
    if (noDisco != recebido)
        throw IoError("O arquivo " + caminho + " tem " + std::to_string(std::max(noDisco, 0LL)) + " bytes no disco, mas " +
                      std::to_string(recebido) +
                      " foram recebidos: ele foi alterado ou removido enquanto era gravado (verifique a quarentena do "
                      "antivírus).");
}

}  // namespace trevalo
