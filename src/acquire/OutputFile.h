// Portable. A local file written from the start (or after what it holds), block by block, for the
// downloads: created or truncated when opened, closed when it goes. What was written stays if a failure stops it.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "base/Errors.h"
#include "platform/Machine.h"

namespace trevalo {

class OutputFile {
public:
    // `buffer`: bytes gathered before each write to the system; 0 writes every block at once.
    // `continuar`: what is written goes after what the file holds (a download taken up again).
    explicit OutputFile(const std::string& windowsPath, std::size_t buffer = 0, bool continuar = false)
        : nome_(windowsPath) {
        const auto caminho = platform::machine().files().native(windowsPath);
#if defined(_WIN32)
        f_ = _wfopen(caminho.c_str(), continuar ? L"ab" : L"wb");
#else
        f_ = std::fopen(caminho.c_str(), continuar ? "ab" : "wb");
#endif
        if (!f_) throw IoError("Não foi possível criar o arquivo '" + nome_ + "': " + razao(errno));
        if (buffer == 0) std::setvbuf(f_, nullptr, _IONBF, 0);
        else std::setvbuf(f_, nullptr, _IOFBF, buffer);
    }
    ~OutputFile() {
        if (f_) std::fclose(f_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void escrever(const char* dados, std::size_t n) {
        if (n > 0 && std::fwrite(dados, 1, n, f_) != n)
            throw IoError("Não foi possível gravar o arquivo '" + nome_ + "': " + razao(errno));
    }

    void fechar() {
        std::FILE* f = f_;
        f_ = nullptr;
        if (f && std::fclose(f) != 0)
            throw IoError("Não foi possível gravar o arquivo '" + nome_ + "': " + razao(errno));
    }

private:
    static std::string razao(int erro) { return std::generic_category().message(erro); }

    std::string nome_;
    std::FILE* f_ = nullptr;
};

}  // namespace trevalo
