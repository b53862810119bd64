// Simulated machine.
#include "platform/sim/SimFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "base/Errors.h"
#include "platform/Utf8Path.h"
#include "platform/sim/SimMachine.h"

namespace trevalo::platform::sim {

namespace fs = std::filesystem;

namespace {

// The key under which holds, denials and write failures are stored and looked up, so that
// spellings of one path meet: "C:/Temp//A.txt" and "c:\temp\a.txt" give the same key. It works on
// the text alone, and the file need not exist.
std::string normalizada(const std::string& windowsPath) {
    std::string out;
    for (const auto& c : windowsComponents(windowsPath)) {
        if (!out.empty()) out += '\\';
        out += dobrarCaixa(c);
    }
    return out;
}

// Follows `partes` below `raiz`, taking for each part an existing entry that matches it without
// regard to case; parts that do not exist yet are kept as written.
fs::path resolver(const fs::path& raiz, const std::vector<std::string>& partes, std::size_t desde) {
    fs::path atual = raiz;
    // Turns false at the first part that does not exist; nothing can exist below it, so later
    // parts are appended without searching the disk.
    bool existe = true;
    for (std::size_t i = desde; i < partes.size(); ++i) {
        const std::string& parte = partes[i];
        if (parte == "." ) continue;
        // Refused rather than resolved, so that a path cannot climb above the root it was given.
        if (parte == "..") throw NotFoundError("Caminho inválido: '..' não é aceito: " + parte);
        fs::path proximo = atual / caminhoUtf8(parte);
        std::error_code ec;
        // The exact spelling wins when the host has it, and only otherwise is the folder searched.
        // With "Temp" on the host, "TEMP" finds nothing exact, the scan matches "Temp", and the
        // path goes on from the host's own spelling.
        if (existe && !fs::exists(proximo, ec) && fs::is_directory(atual, ec)) {
            const std::string alvo = dobrarCaixa(parte);
            for (const auto& entrada : fs::directory_iterator(atual, ec)) {
                if (dobrarCaixa(textoUtf8(entrada.path().filename())) == alvo) {
                    proximo = entrada.path();
                    break;
                }
            }
        }
        existe = existe && fs::exists(proximo, ec);
        atual = proximo;
    }
    return atual;
}

// Bytes in the files below `pasta`; links are not followed.
std::uint64_t ocupado(const fs::path& pasta) {
    std::uint64_t soma = 0;
    std::error_code ec;
    // The error code forms keep a missing or unreadable folder from throwing: the walk ends there
    // and what was added so far is returned, 0 for a folder that does not exist.
    for (fs::recursive_directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
        std::error_code e;
        if (it->symlink_status(e).type() == fs::file_type::regular) soma += it->file_size(e);
    }
    return soma;
}

}  // namespace

std::vector<std::string> windowsComponents(const std::string& windowsPath) {
    std::vector<std::string> partes;
    std::size_t i = 0;
    const bool unc = windowsPath.size() >= 2 && (windowsPath[0] == '\\' || windowsPath[0] == '/') &&
                     (windowsPath[1] == '\\' || windowsPath[1] == '/');
    if (unc) i = 2;
    std::string atual;
    for (; i <= windowsPath.size(); ++i) {
        // One separator is imagined past the end, so that the last component is stored by the same
        // branch as the others.
        const char c = i < windowsPath.size() ? windowsPath[i] : '\\';
        if (c == '\\' || c == '/') {
            // Doubled, leading and trailing separators leave nothing between them and add no
            // component: "C:\\a\" gives "C:" and "a".
            if (!atual.empty()) partes.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    // The two separators skipped at the start are put back on the host name; native tells a
    // network path from a drive by them.
    if (unc && !partes.empty()) partes[0] = "\\\\" + partes[0];
    return partes;
}

SimFileSystem::SimFileSystem(SimMachine& machine, fs::path driveC) : machine_(machine), driveC_(std::move(driveC)) {}

fs::path SimFileSystem::native(const std::string& windowsPath) {
    const auto partes = windowsComponents(windowsPath);
    // An empty path, or one made only of separators, has no components, and the code below reads
    // the first one.
    if (partes.empty()) throw NotFoundError("Caminho inválido: '" + windowsPath + "'");
    const std::string primeiro = minusculasAscii(partes[0]);
    if (primeiro == "c:") return resolver(driveC_, partes, 1);
    if (primeiro.rfind("\\\\", 0) == 0) {
        if (partes.size() < 2) throw NotFoundError("Caminho de rede inválido: '" + windowsPath + "'");
        // The host and the share are used up in finding the root, hence the resolution from
        // component 2; on drive C only "C:" is used up, hence 1.
        const std::string host = partes[0].substr(2);
        const auto raiz = machine_.shareFolder(host, partes[1]);
        if (!raiz) throw NotFoundError("O caminho de rede não foi encontrado: '" + windowsPath + "'");
        return resolver(*raiz, partes, 2);
    }
    // Reached by any other drive letter and by relative paths, as there is no current folder to
    // start from.
    throw NotFoundError("O sistema não pode encontrar o caminho especificado: '" + windowsPath + "'");
}

bool SimFileSystem::exists(const std::string& windowsPath) {
    // A path that native refuses, such as one with ".." or an unknown share, counts as not
    // existing instead of failing the caller.
    try {
        std::error_code ec;
        return fs::exists(native(windowsPath), ec);
    } catch (...) {
        return false;
    }
}

bool SimFileSystem::isDirectory(const std::string& windowsPath) {
    try {
        std::error_code ec;
        return fs::is_directory(native(windowsPath), ec);
    } catch (...) {
        return false;
    }
}

std::vector<std::string> SimFileSystem::list(const std::string& windowsPath) {
    {
        std::lock_guard lock(mutex_);
        // Tested before the folder itself, so a denied folder that does not exist answers 5, not
        // 3. The denial is for this exact folder; its subfolders can still be listed.
        if (negadas_.count(normalizada(windowsPath)))
            throw WindowsCallError(5, "FindFirstFileW", "Acesso negado.");
    }
    const fs::path pasta = native(windowsPath);
    std::error_code ec;
    if (!fs::is_directory(pasta, ec))
        throw WindowsCallError(3, "FindFirstFileW", "O sistema não pode encontrar o caminho especificado.");
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::directory_iterator(pasta, ec)) nomes.push_back(textoUtf8(entrada.path().filename()));
    // A folder that cannot be opened gives an empty iteration, which would pass for an empty
    // folder without this test.
    if (ec) throw WindowsCallError(5, "FindFirstFileW", "Acesso negado.");
    // NTFS lists a folder in the order of its case-insensitive index.
    std::sort(nomes.begin(), nomes.end(), [](const std::string& a, const std::string& b) {
        const auto la = dobrarCaixa(a), lb = dobrarCaixa(b);
        // The host may hold names that differ only in case; comparing them as written keeps their
        // order the same on each run.
        return la != lb ? la < lb : a < b;
    });
    return nomes;
}

void SimFileSystem::createDirectories(const std::string& windowsPath) {
    const fs::path pasta = native(windowsPath);
    std::error_code ec;
    // A folder that already exists is success, so callers need not look first.
    if (fs::is_directory(pasta, ec)) return;
    // A file in the way anywhere along the path makes the creation fail, as on Windows.
    fs::create_directories(pasta, ec);
    if (ec || !fs::is_directory(pasta))
        throw WindowsCallError(183, "CreateDirectoryW",
                               "Não é possível criar um arquivo já existente: '" + windowsPath + "'");
}

void SimFileSystem::holdFile(const std::string& windowsPath, double seconds, unsigned long code) {
    const double ate = machine_.clock().now() + seconds;
    std::lock_guard lock(mutex_);
    // A new hold replaces the earlier one on the same path, even when it ends sooner. The end is a
    // moment of the machine's clock, so the hold lapses as simulated time passes.
    retidos_[normalizada(windowsPath)] = {ate, code};
}

void SimFileSystem::denyAccess(const std::string& windowsPath) {
    std::lock_guard lock(mutex_);
    acessoNegado_.push_back(normalizada(windowsPath));
}

void SimFileSystem::checkNotDenied(const std::string& windowsPath, const std::string& call) {
    const std::string caminho = normalizada(windowsPath);
    std::lock_guard lock(mutex_);
    for (const auto& negado : acessoNegado_)
        if (caminho == negado || (caminho.size() > negado.size() && caminho.starts_with(negado) &&
                                  caminho[negado.size()] == '\\'))
            throw WindowsCallError(5, call, "Acesso negado.");
}

void SimFileSystem::checkNotHeld(const std::string& windowsPath, const std::string& call) {
    // Must come before this method takes the lock: checkNotDenied locks the same mutex, which is
    // not recursive. A denial therefore also wins over a hold.
    checkNotDenied(windowsPath, call);
    const double agora = machine_.clock().now();
    const std::string caminho = normalizada(windowsPath);
    std::lock_guard lock(mutex_);
    const auto it = retidos_.find(caminho);
    // At the exact end of the hold the file is free again. Lapsed entries stay in the map and have
    // no effect.
    if (it != retidos_.end() && agora < it->second.ate)
        throw WindowsCallError(it->second.codigo, call,
                               it->second.codigo == 5 ? "Acesso negado."
                                                      : "O arquivo já está sendo usado por outro processo.");
}

void SimFileSystem::replaceFile(const std::string& from, const std::string& to) {
    // Both ends are checked before anything moves, so a hold on either leaves both files as they
    // were. A file already at the destination is replaced.
    checkNotHeld(from, "MoveFileExW");
    checkNotHeld(to, "MoveFileExW");
    std::error_code ec;
    fs::rename(native(from), native(to), ec);
    if (ec) throw WindowsCallError(5, "MoveFileExW", "Acesso negado.");
}

void SimFileSystem::writeFileDurably(const std::string& windowsPath, std::string_view bytes) {
    checkNotHeld(windowsPath, "CreateFileW");
    const fs::path caminho = native(windowsPath);
    std::error_code ec;
    // A missing parent folder is an error and is not created; that is for createDirectories.
    if (!fs::is_directory(caminho.parent_path(), ec))
        throw WindowsCallError(3, "CreateFileW", "O sistema não pode encontrar o caminho especificado.");
    // The simulated disk is the host's: what reaches it on close is what a flush would keep.
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    if (!f) throw WindowsCallError(5, "CreateFileW", "Não foi possível criar o arquivo.");
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream buffers, so a failed write may show only when flushed; testing the stream before
    // that could report success for bytes that never left memory.
    f.flush();
    if (!f) throw WindowsCallError(112, "WriteFile", "Não há espaço suficiente no disco.");
}

namespace {

// A file whose writes fail once it has taken its share: what a full disk or an antivirus does.
class ArquivoQueFalha final : public WritableFile {
public:
    // Takes over the real file and passes on at most `restante` bytes over all writes together,
    // not per write.
    ArquivoQueFalha(std::unique_ptr<WritableFile> real, std::string nome, std::uint64_t restante, int erro)
        : real_(std::move(real)), nome_(std::move(nome)), restante_(restante), erro_(erro) {}

    void write(const char* data, std::size_t n) override {
        // With 10 bytes left, a write of 6 passes whole and leaves 4; a second write of 6 stores 4
        // and then fails. A write that exactly uses up the rest succeeds, and the next byte fails.
        // The minimum is taken in 64 bits, before the cast, so a large remainder is not cut short.
        const std::size_t cabe = static_cast<std::size_t>(std::min<std::uint64_t>(n, restante_));
        real_->write(data, cabe);
        restante_ -= cabe;
        if (cabe < n) {
            // Closed before the failure is thrown, so the bytes that fit are on disk by then, as a
            // partial file. If this close fails, its own error is the one the caller gets.
            real_->close();
            throw IoError("Não foi possível gravar o arquivo '" + nome_ + "': " + writeFailureCause(erro_) + ".");
        }
    }
    void close() override { real_->close(); }

private:
    std::unique_ptr<WritableFile> real_;
    std::string nome_;
    std::uint64_t restante_;
    int erro_;
};

}  // namespace

std::unique_ptr<WritableFile> SimFileSystem::openForWriting(const std::string& windowsPath, bool append,
                                                            std::size_t buffer) {
    // A hold is on a file that exists; a file still to be created is refused only by a denial.
    std::error_code ec;
    if (fs::exists(native(windowsPath), ec)) checkNotHeld(windowsPath, "CreateFileW");
    else checkNotDenied(windowsPath, "CreateFileW");
    // Opened before the injected failure is looked up: when opening throws, the failure stays in
    // place for the next attempt.
    auto real = openRuntimeFile(native(windowsPath), windowsPath, append, buffer);
    std::lock_guard lock(mutex_);
    const auto falha = falhasDeGravacao_.find(normalizada(windowsPath));
    if (falha == falhasDeGravacao_.end()) return real;
    // Copied because the erase below destroys the entry. Erasing makes the failure good for one
    // opening, so a second attempt at the same path writes normally.
    const FalhaDeGravacao f = falha->second;
    falhasDeGravacao_.erase(falha);
    return std::make_unique<ArquivoQueFalha>(std::move(real), windowsPath, f.depoisDe, f.erro);
}

void SimFileSystem::failWrites(const std::string& windowsPath, std::uint64_t afterBytes, int error) {
    std::lock_guard lock(mutex_);
    falhasDeGravacao_[normalizada(windowsPath)] = {afterBytes, error};
}

void SimFileSystem::checkReadable(const std::string& windowsPath) {
    // A hold or a denial is reported ahead of a missing file. What follows also refuses a folder,
    // as only a regular file can be read.
    checkNotHeld(windowsPath, "CreateFileW");
    std::error_code ec;
    if (!fs::is_regular_file(native(windowsPath), ec))
        throw WindowsCallError(2, "CreateFileW", "O sistema não pode encontrar o arquivo especificado.");
}

void SimFileSystem::denyListing(const std::string& windowsPath) {
    std::lock_guard lock(mutex_);
    negadas_.insert(normalizada(windowsPath));
}

DiskSpace SimFileSystem::diskSpace(const std::string& windowsPath) {
    fs::path pasta = native(windowsPath);
    // native has already thrown for a path without components, so at(0) finds one.
    const bool noDriveC = minusculasAscii(windowsComponents(windowsPath).at(0)) == "c:";
    {
        std::lock_guard lock(mutex_);
        if (noDriveC && driveSimulado_) {
            // The use is measured again on each call and compared with that at the start. With
            // 1000 free and 300 in use then, a use of 500 leaves 800 and a use of 100 leaves 1200.
            // The values are unsigned, so each subtraction is guarded, and writing more than was
            // free gives 0.
            const std::uint64_t uso = ocupado(driveC_);
            const std::uint64_t gasto = uso > driveSimulado_->usoInicial ? uso - driveSimulado_->usoInicial : 0;
            const std::uint64_t devolvido = uso < driveSimulado_->usoInicial ? driveSimulado_->usoInicial - uso : 0;
            const std::uint64_t livre = driveSimulado_->livre + devolvido;
            return {.available = gasto < livre ? livre - gasto : 0, .total = driveSimulado_->total};
        }
    }
    // The system can only be asked about a folder that exists, so a path still to be created is
    // answered by its nearest existing parent; the climb stops at the root.
    std::error_code ec;
    while (!fs::exists(pasta, ec) && pasta.has_relative_path()) pasta = pasta.parent_path();
    // The host's own query (statvfs here, GetDiskFreeSpaceExW in the Windows cross-build's tests).
    const auto espaco = fs::space(pasta, ec);
    if (ec) throw WindowsCallError(static_cast<unsigned long>(ec.value()), "GetDiskFreeSpaceExW", ec.message());
    return {.available = static_cast<std::uint64_t>(espaco.available), .total = static_cast<std::uint64_t>(espaco.capacity)};
}

void SimFileSystem::simulateDriveC(std::uint64_t total, std::uint64_t available) {
    std::lock_guard lock(mutex_);
    // What the folder holds now becomes the baseline: files already there do not reduce
    // `available`, and only later changes count.
    driveSimulado_ = DriveSimulado{total, available, ocupado(driveC_)};
}

}  // namespace trevalo::platform::sim
