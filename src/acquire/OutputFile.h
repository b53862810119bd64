// Portable. A local file written from the start (or after what it holds), block by block, for the
// downloads: created or truncated when opened. Every write and the close are checked; a file
// that goes without fechar() is closed without a word (its step is failing already). What was
// written stays if a failure stops it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/Errors.h"
#include "platform/FileInUse.h"
#include "platform/Machine.h"
#include "platform/WritableFile.h"

namespace trevalo {

class OutputFile {
public:
    // `buffer`: bytes gathered before each write to the system; 0 writes every block at once.
    // `continuar`: what is written goes after what the file holds (a download taken up again).
    // A file that an antivirus holds (the partial download it examines between two runs) is
    // opened once it lets go, within limites::ARQUIVO_EM_USO; IoError after that, with the cause.
    explicit OutputFile(const std::string& windowsPath, std::size_t buffer = 0, bool continuar = false)
        : f_(abrir(windowsPath, buffer, continuar)) {}

    void escrever(const char* dados, std::size_t n) { f_->write(dados, n); }
    void fechar() { f_->close(); }

private:
    static std::unique_ptr<platform::WritableFile> abrir(const std::string& windowsPath, std::size_t buffer,
                                                         bool continuar) {
        auto& maquina = platform::machine();
        try {
            return platform::aposArquivoEmUso(
                maquina.clock(), [&] { return maquina.files().openForWriting(windowsPath, continuar, buffer); });
        } catch (const WindowsCallError& e) {
            throw IoError(platform::comCausaDaRetencao(
                "Não foi possível criar o arquivo '" + windowsPath + "': " + e.what(), windowsPath, e.code()));
        }
    }

    std::unique_ptr<platform::WritableFile> f_;
};

}  // namespace trevalo
