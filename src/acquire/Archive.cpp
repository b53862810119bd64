// Portable.
#include "acquire/Archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <vector>

#include "base/Errors.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"

namespace trevalo {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BLOCO_LEITURA = 1 << 20;

using Leitor = std::unique_ptr<archive, int (*)(archive*)>;
using Gravador = std::unique_ptr<archive, int (*)(archive*)>;

std::string erroDe(archive* a, const std::string& padrao) {
    const char* e = archive_error_string(a);
    return e && *e ? std::string(e) : padrao;
}

// The components of an entry's path, "/" and "\" both separating (the archive may come from
// Windows). Empty and "." components are dropped.
std::vector<std::string> componentes(const std::string& caminho) {
    std::vector<std::string> r;
    std::string atual;
    for (char c : caminho + "/") {
        if (c == '/' || c == '\\') {
            if (!atual.empty() && atual != ".") r.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    return r;
}

// An entry's path that stays inside the folder: relative, no drive or stream (":"), no "..".
std::vector<std::string> caminhoSeguro(const std::string& caminho) {
    const auto partes = componentes(caminho);
    const bool absoluto = !caminho.empty() && (caminho[0] == '/' || caminho[0] == '\\');
    bool pai = false, doisPontos = caminho.find(':') != std::string::npos;
    for (const auto& p : partes) pai = pai || p == "..";
    if (absoluto || pai || doisPontos || partes.empty())
        throw ArchiveError("A entrada '" + caminho + "' do arquivo sairia da pasta de destino.");
    return partes;
}

fs::path juntar(const fs::path& base, const std::vector<std::string>& partes) {
    fs::path r = base;
    for (const auto& p : partes) r /= platform::caminhoUtf8(p);
    return r;
}

// A symbolic link must point inside the folder, seen from where the link is.
void conferirLink(const std::vector<std::string>& entrada, const std::string& alvo) {
    if (alvo.empty() || alvo[0] == '/' || alvo[0] == '\\' || alvo.find(':') != std::string::npos)
        throw ArchiveError("O link '" + alvo + "' do arquivo aponta para fora da pasta de destino.");
    long profundidade = static_cast<long>(entrada.size()) - 1;  // the link's folder
    for (const auto& p : componentes(alvo)) {
        profundidade += p == ".." ? -1 : 1;
        if (profundidade < 0)
            throw ArchiveError("O link '" + alvo + "' do arquivo aponta para fora da pasta de destino.");
    }
}

std::string texto(const char* utf8, const char* bruto) {
    if (utf8) return utf8;
    return bruto ? bruto : "";
}

}  // namespace

void extrairArquivo(const std::string& arquivo, const std::string& destino) {
    auto& arquivos = platform::machine().files();
    const fs::path origem = arquivos.native(arquivo);
    const fs::path pasta = arquivos.native(destino);

    Leitor leitor(archive_read_new(), archive_read_free);
    Gravador gravador(archive_write_disk_new(), archive_write_free);
    if (!leitor || !gravador) throw ArchiveError("Não foi possível iniciar o extrator.");
    archive_read_support_format_zip(leitor.get());
    archive_read_support_format_rar(leitor.get());
    archive_read_support_format_rar5(leitor.get());
    archive_read_support_format_7zip(leitor.get());
    // Paths are made absolute below, never by changing the working folder (the program has
    // threads); the library still refuses ".." and writing through a link.
    archive_write_disk_set_options(gravador.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                       ARCHIVE_EXTRACT_SECURE_SYMLINKS);

#if defined(_WIN32)
    const int aberto = archive_read_open_filename_w(leitor.get(), origem.c_str(), BLOCO_LEITURA);
#else
    const int aberto = archive_read_open_filename(leitor.get(), origem.c_str(), BLOCO_LEITURA);
#endif
    if (aberto != ARCHIVE_OK) throw ArchiveError(erroDe(leitor.get(), "Não foi possível abrir o arquivo."));

    for (;;) {
        archive_entry* entrada = nullptr;
        const int r = archive_read_next_header(leitor.get(), &entrada);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) throw ArchiveError(erroDe(leitor.get(), "Arquivo compactado inválido."));

        const std::string nome = texto(archive_entry_pathname_utf8(entrada), archive_entry_pathname(entrada));
        const auto partes = caminhoSeguro(nome);
        archive_entry_update_pathname_utf8(entrada, platform::textoUtf8(juntar(pasta, partes)).c_str());

        if (const char* h = archive_entry_hardlink(entrada)) {
            const std::string alvo = texto(archive_entry_hardlink_utf8(entrada), h);
            archive_entry_update_hardlink_utf8(entrada, platform::textoUtf8(juntar(pasta, caminhoSeguro(alvo))).c_str());
        }
        if (archive_entry_filetype(entrada) == AE_IFLNK)
            conferirLink(partes, texto(archive_entry_symlink_utf8(entrada), archive_entry_symlink(entrada)));

        if (archive_write_header(gravador.get(), entrada) < ARCHIVE_WARN)
            throw ArchiveError(erroDe(gravador.get(), "Não foi possível extrair '" + nome + "'."));
        if (archive_entry_size(entrada) > 0 || !archive_entry_size_is_set(entrada)) {
            const void* bloco = nullptr;
            size_t tamanho = 0;
            la_int64_t posicao = 0;
            for (;;) {
                const int lido = archive_read_data_block(leitor.get(), &bloco, &tamanho, &posicao);
                if (lido == ARCHIVE_EOF) break;
                if (lido < ARCHIVE_WARN) throw ArchiveError(erroDe(leitor.get(), "Arquivo compactado inválido."));
                if (archive_write_data_block(gravador.get(), bloco, tamanho, posicao) < ARCHIVE_WARN)
                    throw ArchiveError(erroDe(gravador.get(), "Não foi possível gravar '" + nome + "'."));
            }
        }
        if (archive_write_finish_entry(gravador.get()) < ARCHIVE_WARN)
            throw ArchiveError(erroDe(gravador.get(), "Não foi possível gravar '" + nome + "'."));
    }
    if (archive_write_close(gravador.get()) < ARCHIVE_WARN)
        throw ArchiveError(erroDe(gravador.get(), "Não foi possível concluir a extração."));
}

}  // namespace trevalo
