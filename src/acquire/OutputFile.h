// Portable. A local file written from the start (or after what it holds), block by block, for the
// downloads: created or truncated when opened. Every write and the close are checked; a file
// that goes without fechar() is closed without a word (its step is failing already). What was
// written stays if a failure stops it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Machine.h"
#include "platform/WritableFile.h"

namespace trevalo {

class OutputFile {
public:
    // `buffer`: bytes gathered before each write to the system; 0 writes every block at once.
    // `continuar`: what is written goes after what the file holds (a download taken up again).
    explicit OutputFile(const std::string& windowsPath, std::size_t buffer = 0, bool continuar = false)
        : f_(platform::machine().files().openForWriting(windowsPath, continuar, buffer)) {}

    void escrever(const char* dados, std::size_t n) { f_->write(dados, n); }
    void fechar() { f_->close(); }

private:
    std::unique_ptr<platform::WritableFile> f_;
};

}  // namespace trevalo
