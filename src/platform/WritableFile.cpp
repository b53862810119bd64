// Portable.
#include "platform/WritableFile.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "base/Errors.h"

namespace trevalo::platform {

namespace {

// Writes files through the C runtime and turns failures into IoError messages that name the file
// and a likely cause. openRuntimeFile opens the stream and hands it to adoptRuntimeFile, which
// sets the buffering and wraps it in this class, its owner from then on. Writes may stay in the
// buffer, so a caller learns whether all data was accepted only by calling close(); the destructor
// closes the stream but reports nothing.
class RuntimeFile final : public WritableFile {
public:
    RuntimeFile(std::FILE* f, std::string name) : f_(f), name_(std::move(name)) {}
    ~RuntimeFile() override {
        if (f_) std::fclose(f_);
    }
    RuntimeFile(const RuntimeFile&) = delete;
    RuntimeFile& operator=(const RuntimeFile&) = delete;

    void write(const char* data, std::size_t n) override {
        if (!f_) throw IoError("O arquivo '" + name_ + "' já foi fechado.");
        // Cleared so that a short write which sets no errno is reported as having no known cause,
        // not with a stale code.
        errno = 0;
        if (n > 0 && std::fwrite(data, 1, n, f_) != n) fail(errno);
    }

    void close() override {
        // The member is emptied before anything can throw, so the stream is closed once only: a
        // second close() does nothing, and neither does the destructor.
        std::FILE* f = std::exchange(f_, nullptr);
        if (!f) return;
        // A buffered write fails only here: the flush's error is the one that names the cause.
        errno = 0;
        const int flushed = std::fflush(f);
        const int flushError = errno;
        errno = 0;
        const int closed = std::fclose(f);
        // Thrown only after fclose, so a failed flush still releases the stream.
        if (flushed != 0) fail(flushError);
        if (closed != 0) fail(errno);
    }

private:
    [[noreturn]] void fail(int error) {
        throw IoError("Não foi possível gravar o arquivo '" + name_ + "': " + writeFailureCause(error) + ".");
    }

    std::FILE* f_;
    std::string name_;
};

}  // namespace

// Returns a phrase without a final period, as callers place it after a colon and end the sentence
// themselves.
std::string writeFailureCause(int error) {
    switch (error) {
        case ENOSPC:
            return "não há espaço suficiente no disco (libere espaço e execute de novo)";
        case EACCES:
        case EPERM:
            return "acesso negado (um antivírus pode ter bloqueado o arquivo: verifique a quarentena do antivírus)";
        case ENOENT:
        case EBADF:
            return "o arquivo deixou de existir enquanto era gravado (um antivírus pode tê-lo removido: verifique a "
                   "quarentena do antivírus)";
        case EROFS:
            return "o disco só permite leitura";
        case EIO:
            return "erro de leitura ou gravação no disco (verifique o disco)";
        case 0:
            return "falha de gravação sem causa informada pelo sistema";
        default:
            return std::generic_category().message(error);
    }
}

std::unique_ptr<WritableFile> openRuntimeFile(const std::filesystem::path& native, const std::string& name,
                                              bool append, std::size_t buffer) {
    errno = 0;
#if defined(_WIN32)
    std::FILE* f = _wfopen(native.c_str(), append ? L"ab" : L"wb");
#else
    std::FILE* f = std::fopen(native.c_str(), append ? "ab" : "wb");
#endif
    if (!f) {
        const int error = errno;
        // On opening, ENOENT means a missing folder, since both modes create the file;
        // writeFailureCause would instead say that the file vanished while being written.
        throw IoError("Não foi possível criar o arquivo '" + name + "': " +
                      (error == ENOENT ? std::string("a pasta não existe") : writeFailureCause(error)) + ".");
    }
    return adoptRuntimeFile(f, name, buffer);
}

std::unique_ptr<WritableFile> adoptRuntimeFile(std::FILE* f, const std::string& name, std::size_t buffer) {
    // The buffering must be set before any other operation on the stream, so an adopted stream
    // must not have been used yet. Zero turns buffering off.
    if (buffer == 0) std::setvbuf(f, nullptr, _IONBF, 0);
    else std::setvbuf(f, nullptr, _IOFBF, buffer);
    return std::make_unique<RuntimeFile>(f, name);
}

}  // namespace trevalo::platform
