// Portable.
#include "acquire/Archive.h"

#include <archive.h>
#include <archive_entry.h>
#if !defined(_WIN32)
#include <locale.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/CodePages.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "platform/FileInUse.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"
#include "platform/WritableFile.h"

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

// A write to the disk that failed (a full disk, a file an antivirus took away): not the archive's
// fault, and not to be taken for one.
[[noreturn]] void falhaDeGravacao(archive* gravador, const std::string& nome) {
    throw IoError("Não foi possível gravar '" + nome + "' ao descompactar: " +
                  platform::writeFailureCause(archive_errno(gravador)) + ".");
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

// Whether Windows can hold `nome` as a file or folder name: not a device name (CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9, with or without an extension, in any case; opening one opens
// the device), not ending in a dot or a blank (Windows drops them, and two entries would meet in
// one file).
bool nomeAceitoPeloWindows(const std::string& nome) {
    if (nome.back() == '.' || nome.back() == ' ') return false;
    std::string base = nome.substr(0, nome.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    base = minusculasAscii(base);
    static const std::array<std::string_view, 4> dispositivos = {"con", "prn", "aux", "nul"};
    if (std::find(dispositivos.begin(), dispositivos.end(), base) != dispositivos.end()) return false;
    if (base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9')
        return false;
    return true;
}

// An entry's path that stays inside the folder: relative, no drive or stream (":"), no "..";
// and one that Windows can write.
std::vector<std::string> caminhoSeguro(const std::string& caminho) {
    const auto partes = componentes(caminho);
    const bool absoluto = !caminho.empty() && (caminho[0] == '/' || caminho[0] == '\\');
    bool pai = false, doisPontos = caminho.find(':') != std::string::npos;
    for (const auto& p : partes) pai = pai || p == "..";
    if (absoluto || pai || doisPontos || partes.empty())
        throw ArchiveError("A entrada '" + caminho + "' do arquivo sairia da pasta de destino.");
    for (const auto& p : partes)
        if (!nomeAceitoPeloWindows(p))
            throw ArchiveError("A entrada '" + caminho + "' do arquivo tem um nome que o Windows não aceita ('" + p +
                               "'): nomes reservados (CON, PRN, AUX, NUL, COM1 a COM9, LPT1 a LPT9) e nomes "
                               "terminados em ponto ou espaço não podem ser gravados. Peça ao fornecedor o arquivo "
                               "do banco com nomes válidos.");
    return partes;
}

fs::path juntar(const fs::path& base, const std::vector<std::string>& partes) {
    fs::path r = base;
    for (const auto& p : partes) r /= platform::caminhoUtf8(p);
    return r;
}

// A symbolic link may only point down from where it is: no absolute target, no drive, no "..".
// Counting ".." against the link's depth is not enough, since a link may run through another
// ("sub/l1" -> "..", then "l2" -> "sub/l1/..") and each step looks harmless on its own.
void conferirLink(const std::string& alvo) {
    const auto partes = componentes(alvo);
    if (alvo.empty() || alvo[0] == '/' || alvo[0] == '\\' || alvo.find(':') != std::string::npos ||
        std::find(partes.begin(), partes.end(), "..") != partes.end())
        throw ArchiveError("O link '" + alvo + "' do arquivo aponta para fora da pasta de destino.");
}

// What extraction always leaves free on the target's drive: a tenth of the drive, at most 1 GiB,
// so that a small drive keeps room too.
std::uint64_t reservaDoDrive(std::uint64_t total) {
    return std::min<std::uint64_t>(std::uint64_t{1} << 30, total / 10);
}

// The drive is asked again after this much has been written; in between, what was written since
// is taken from its last answer.
constexpr std::uint64_t NOVA_CONSULTA = 8u << 20;

class EspacoInsuficiente : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// Keeps the target's drive above its reserve, block by block. A zip of a few megabytes may
// expand to gigabytes: it must not fill the drive the database and Windows live on.
class LimiteDoDrive {
public:
    LimiteDoDrive(platform::FileSystem& arquivos, std::string destino, std::string arquivo)
        : arquivos_(arquivos), destino_(std::move(destino)), arquivo_(std::move(arquivo)) {
        consultar();
    }

    // A regular file counts at its declared size before any of its data is written: the
    // extractor ends the file there when it is closed, whether its data stopped short of that size
    // or broke off with an error.
    void novaEntrada(archive_entry* e) {
        const bool arquivoComum = archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e);
        inicioDaEntrada_ = escrito_;
        fimDaEntrada_ = 0;
        tamanhoDaEntrada_ = arquivoComum && archive_entry_size_is_set(e)
                                ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(e)))
                                : 0;
        antesDoBloco(0, tamanhoDaEntrada_);
    }

    // Before a block of `n` bytes is written at `posicao` of the entry: what counts is how far
    // the file grows past its declared size and the blocks before, since a block past the end
    // leaves a gap that a Windows drive fills.
    void antesDoBloco(la_int64_t posicao, std::uint64_t n) {
        const std::uint64_t fim = static_cast<std::uint64_t>(std::max<la_int64_t>(0, posicao)) + n;
        antesDe(fim > fimDaEntrada_ ? fim - fimDaEntrada_ : 0);
        fimDaEntrada_ = std::max(fimDaEntrada_, fim);
    }

    // Before `n` bytes are written.
    void antesDe(std::uint64_t n) {
        if (desdeAConsulta_ + n > NOVA_CONSULTA) consultar();
        if (livre_ < reserva_ || livre_ - reserva_ < desdeAConsulta_ + n) {
            const std::uint64_t preciso = std::max(escrito_ + n, inicioDaEntrada_ + tamanhoDaEntrada_);
            const std::uint64_t usavel = livre_ > reserva_ ? livre_ - reserva_ : 0;
            throw EspacoInsuficiente("Espaço insuficiente no disco de " + destino_ + " para descompactar " + arquivo_ +
                                     ": são necessários pelo menos " + megabytes(preciso) + ", e só " +
                                     megabytes(escrito_ - desdeAConsulta_ + usavel) +
                                     " podiam ser usados sem ocupar os " + megabytes(reserva_) +
                                     " que ficam sempre livres. O que foi extraído foi removido.");
        }
        desdeAConsulta_ += n;
        escrito_ += n;
    }

private:
    void consultar() {
        const auto d = arquivos_.diskSpace(destino_);
        livre_ = d.available;
        reserva_ = reservaDoDrive(d.total);
        desdeAConsulta_ = 0;
    }

    platform::FileSystem& arquivos_;
    std::string destino_, arquivo_;
    std::uint64_t livre_ = 0, reserva_ = 0, desdeAConsulta_ = 0, escrito_ = 0;
    std::uint64_t inicioDaEntrada_ = 0, tamanhoDaEntrada_ = 0, fimDaEntrada_ = 0;
};

// What this extraction created, parents before children, so that it can be taken back.
class Criados {
public:
    explicit Criados(fs::path pasta) : pasta_(std::move(pasta)) {}
    // Notes `caminho` and each of its folders below the target that do not exist yet.
    void antesDeCriar(const fs::path& caminho) {
        std::vector<fs::path> novos;
        std::error_code ec;
        for (fs::path p = caminho; p != pasta_ && p.has_relative_path(); p = p.parent_path()) {
            if (fs::symlink_status(p, ec).type() != fs::file_type::not_found) break;
            novos.push_back(p);
        }
        caminhos_.insert(caminhos_.end(), novos.rbegin(), novos.rend());
    }
    void remover() {
        std::error_code ec;
        for (auto it = caminhos_.rbegin(); it != caminhos_.rend(); ++it) fs::remove_all(*it, ec);
    }

private:
    fs::path pasta_;
    std::vector<fs::path> caminhos_;
};

std::string texto(const char* utf8, const char* bruto) {
    if (utf8) return utf8;
    return bruto ? bruto : "";
}

// An entry's name in UTF-8. A zip entry without the UTF-8 flag is named in the OEM code page of
// the Windows that made it (its own zip tools and older archivers do so; 850 on a Brazilian
// Windows), and is read in this machine's.
std::string nomeDaEntrada(archive_entry* e) {
#if defined(_WIN32)
    // Names without the flag are converted from the OEM page by the library (hdrcharset, set
    // where the archive is opened); flagged ones come as UTF-8.
    return texto(archive_entry_pathname_utf8(e), archive_entry_pathname(e));
#else
    // The library hands over the bytes of a name without the flag as they are, and a flagged name
    // in the thread's UTF-8 character set (ComLocaleUtf8): bytes that are no UTF-8 are the OEM
    // page's. A page-850 name that is also valid UTF-8 needs letters in a rare order ("Ã‚").
    if (const char* bruto = archive_entry_pathname(e))
        return ehUtf8Valido(bruto) ? std::string(bruto) : platform::machine().fromOemCodePage(bruto);
    const char* utf8 = archive_entry_pathname_utf8(e);
    return utf8 ? utf8 : "";
#endif
}

#if !defined(_WIN32)
// This thread's character set is UTF-8 while it lives: the library converts a flagged UTF-8 name
// to the current one, and the C locale (the program's until Qt sets another, and the tests')
// holds no letter beyond ASCII.
class ComLocaleUtf8 {
public:
    ComLocaleUtf8() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (locale_) anterior_ = uselocale(locale_);
    }
    ~ComLocaleUtf8() {
        if (!locale_) return;
        uselocale(anterior_);
        freelocale(locale_);
    }
    ComLocaleUtf8(const ComLocaleUtf8&) = delete;
    ComLocaleUtf8& operator=(const ComLocaleUtf8&) = delete;

private:
    locale_t locale_;
    locale_t anterior_ = static_cast<locale_t>(nullptr);
};
#endif

}  // namespace

void extrairArquivo(const std::string& arquivo, const std::string& destino) {
#if !defined(_WIN32)
    const ComLocaleUtf8 utf8;
#endif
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
#if defined(_WIN32)
    // In the C runtime's "C" locale (this program never sets another) the library takes a zip
    // name without the UTF-8 flag as it stands and reads it as the ANSI page: "Contábil.db" from
    // a Brazilian Windows' zip tool (page 850) would come out as "Cont bil.db". Told the page, it
    // converts such names itself.
    const std::string paginaOem = "CP" + std::to_string(platform::machine().oemCodePage());
    archive_read_set_format_option(leitor.get(), "zip", "hdrcharset", paginaOem.c_str());
#endif
    // Paths are made absolute below, never by changing the working folder (the program has
    // threads); the library still refuses ".." and writing through a link.
    archive_write_disk_set_options(gravador.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                       ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    // The antivirus examines the database file just downloaded: wait until it lets go.
    try {
        platform::aposArquivoEmUso(platform::machine().clock(), [&] { arquivos.checkReadable(arquivo); });
    } catch (const WindowsCallError& e) {
        throw ArchiveError(platform::comCausaDaRetencao(
            "Não foi possível abrir '" + arquivo + "' para descompactar: " + e.what(), arquivo, e.code()));
    }
#if defined(_WIN32)
    const int aberto = archive_read_open_filename_w(leitor.get(), origem.c_str(), BLOCO_LEITURA);
#else
    const int aberto = archive_read_open_filename(leitor.get(), origem.c_str(), BLOCO_LEITURA);
#endif
    if (aberto != ARCHIVE_OK) throw ArchiveError(erroDe(leitor.get(), "Não foi possível abrir o arquivo."));

    LimiteDoDrive limite(arquivos, destino, arquivo);
    Criados criados(pasta);
    try {
        for (;;) {
            archive_entry* entrada = nullptr;
            const int r = archive_read_next_header(leitor.get(), &entrada);
            if (r == ARCHIVE_EOF) break;
            if (r < ARCHIVE_WARN) throw ArchiveError(erroDe(leitor.get(), "Arquivo compactado inválido."));

            const std::string nome = nomeDaEntrada(entrada);
            const auto partes = caminhoSeguro(nome);
            archive_entry_update_pathname_utf8(entrada, platform::textoUtf8(juntar(pasta, partes)).c_str());

            if (const char* h = archive_entry_hardlink(entrada)) {
                const std::string alvo = texto(archive_entry_hardlink_utf8(entrada), h);
                archive_entry_update_hardlink_utf8(entrada,
                                                   platform::textoUtf8(juntar(pasta, caminhoSeguro(alvo))).c_str());
            }
            const auto tipo = archive_entry_filetype(entrada);
            if (tipo == AE_IFLNK)
                conferirLink(texto(archive_entry_symlink_utf8(entrada), archive_entry_symlink(entrada)));

            // The permissions the archive carries are not kept: a folder closed on a Unix (mode
            // 000) would leave data that neither this program nor the accounting product can list
            // or remove, and a file without write permission (the zip's read-only attribute) a
            // read-only database wherever the library applies a file's mode.
            if (tipo == AE_IFDIR)
                archive_entry_set_perm(entrada, 0755);
            else if (tipo == AE_IFREG)
                archive_entry_set_perm(entrada, 0644);

            criados.antesDeCriar(juntar(pasta, partes));
            limite.novaEntrada(entrada);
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
                    limite.antesDoBloco(posicao, tamanho);
                    if (archive_write_data_block(gravador.get(), bloco, tamanho, posicao) < ARCHIVE_WARN)
                        falhaDeGravacao(gravador.get(), nome);
                }
            }
            if (archive_write_finish_entry(gravador.get()) < ARCHIVE_WARN) falhaDeGravacao(gravador.get(), nome);
        }
    } catch (const EspacoInsuficiente&) {
        gravador.reset();  // closes the file being written, which Windows would not remove
        criados.remover();
        throw;
    }
    if (archive_write_close(gravador.get()) < ARCHIVE_WARN) falhaDeGravacao(gravador.get(), arquivo);
}

}  // namespace trevalo
