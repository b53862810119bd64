// Windows only: the host file behind platform::AppendFile.
#include "platform/AppendFile.h"
#include "platform/win32/WindowsSupport.h"

#include <algorithm>

namespace trevalo::platform {

namespace {
HANDLE h(std::intptr_t valor) { return reinterpret_cast<HANDLE>(valor); }
}  // namespace

bool AppendFile::open(const std::filesystem::path& path) {
    close();
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the end of the
    // file, whoever else appends. Shared for deletion too, so that a technician can move or
    // delete the log while a run goes; stillAt then sends the next entry to a new file.
    const HANDLE arquivo = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (arquivo == INVALID_HANDLE_VALUE) return false;
    handle_ = reinterpret_cast<std::intptr_t>(arquivo);
    return true;
}

void AppendFile::close() {
    if (handle_ == FECHADO) return;
    CloseHandle(h(handle_));
    handle_ = FECHADO;
}

bool AppendFile::append(std::string_view bytes) {
    if (handle_ == FECHADO) return false;
    for (std::size_t feito = 0; feito < bytes.size();) {
        const DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - feito, 1u << 30));
        DWORD escrito = 0;
        if (!WriteFile(h(handle_), bytes.data() + feito, pedido, &escrito, nullptr) || escrito == 0) return false;
        feito += escrito;
    }
    return true;
}

bool AppendFile::stillAt(const std::filesystem::path& path) const {
    if (handle_ == FECHADO) return false;
    // Windows has no cheap question for a path's file identity (that takes an open), so the
    // file behind the handle is compared with the one the path names by what each answers
    // without one: a file being deleted, or one whose last name went, is no longer ours; a path
    // that names nothing or a file of another size names another file.
    FILE_STANDARD_INFO nosso{};
    if (!GetFileInformationByHandleEx(h(handle_), FileStandardInfo, &nosso, sizeof nosso)) return false;
    if (nosso.DeletePending || nosso.NumberOfLinks == 0) return false;
    WIN32_FILE_ATTRIBUTE_DATA noCaminho{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &noCaminho)) return false;
    const auto tamanho = (static_cast<std::uint64_t>(noCaminho.nFileSizeHigh) << 32) | noCaminho.nFileSizeLow;
    return tamanho == static_cast<std::uint64_t>(nosso.EndOfFile.QuadPart);
}

}  // namespace trevalo::platform
