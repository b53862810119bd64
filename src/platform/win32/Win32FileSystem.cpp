// Windows only.
#include "platform/win32/Win32FileSystem.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>

#include "platform/Utf8Path.h"
#include "platform/win32/WindowsSupport.h"

namespace trevalo::platform::win32 {

namespace {

// Win32 calls below take the path through here, because toUtf16 leaves "/" in place and the scans
// for L'\\' in inicioCriavel, createDirectories and diskSpace would miss it: "C:/a/b" becomes
// "C:\a\b".
std::wstring comBarrasInvertidas(const std::string& windowsPath) {
    std::wstring caminho = toUtf16(windowsPath);
    for (wchar_t& c : caminho)
        if (c == L'/') c = L'\\';
    return caminho;
}

// An empty path is answered without asking the system, so GetLastError tells nothing about it. For
// other paths, a refusal and a missing file give the same INVALID_FILE_ATTRIBUTES, which exists
// and isDirectory both turn into false.
DWORD atributos(const std::string& windowsPath) {
    if (windowsPath.empty()) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(comBarrasInvertidas(windowsPath).c_str());
}

// Where the folders that may be created begin: after "C:\" or after "\\host\share\".
std::size_t inicioCriavel(const std::wstring& caminho) {
    // For "\\host\share\x" the search from index 2 finds the backslash after the host, the next
    // one ends the share, and the result is the index of "x". A path with nothing after the host
    // or share answers its full length, leaving createDirectories a single candidate: the whole
    // path.
    if (caminho.rfind(L"\\\\", 0) == 0) {
        const auto host = caminho.find(L'\\', 2);
        if (host == std::wstring::npos) return caminho.size();
        const auto share = caminho.find(L'\\', host + 1);
        return share == std::wstring::npos ? caminho.size() : share + 1;
    }
    // "C:\a" gives 3, "C:a" and "C:" give 2, and a path with neither drive nor share gives 0, so
    // its first folder is a candidate too.
    if (caminho.size() >= 2 && caminho[1] == L':') return caminho.size() > 2 && caminho[2] == L'\\' ? 3 : 2;
    return 0;
}

}  // namespace

std::filesystem::path Win32FileSystem::native(const std::string& windowsPath) {
    if (windowsPath.empty()) throw NotFoundError("Caminho inválido: ''");
    return caminhoUtf8(windowsPath);
}

bool Win32FileSystem::exists(const std::string& windowsPath) {
    return atributos(windowsPath) != INVALID_FILE_ATTRIBUTES;
}

bool Win32FileSystem::isDirectory(const std::string& windowsPath) {
    const DWORD a = atributos(windowsPath);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Returns bare names, files and folders alike, in the order the file system gives them; a caller
// that needs them sorted must sort them.
std::vector<std::string> Win32FileSystem::list(const std::string& windowsPath) {
    std::wstring padrao = comBarrasInvertidas(windowsPath);
    // The separator is added just when missing: "C:\logs" becomes "C:\logs\*" and "C:\" becomes
    // "C:\*".
    if (!padrao.empty() && padrao.back() != L'\\') padrao += L'\\';
    padrao += L'*';
    WIN32_FIND_DATAW dados{};
    UniqueFind busca(FindFirstFileExW(padrao.c_str(), FindExInfoBasic, &dados, FindExSearchNameMatch, nullptr, 0));
    if (!busca) {
        // Saved before isDirectory runs, since its own system call can overwrite the last error
        // that the throw below reports.
        const DWORD erro = GetLastError();
        // The root of a drive or a share may hold nothing at all, not even "." and "..".
        if (erro == ERROR_FILE_NOT_FOUND && isDirectory(windowsPath)) return {};
        throw callFailure("FindFirstFileExW", erro);
    }
    std::vector<std::string> nomes;
    // FindFirstFileExW has already filled dados with the first entry, so the body must run before
    // the first FindNextFileW.
    do {
        const std::wstring_view nome = dados.cFileName;
        if (nome != L"." && nome != L"..") nomes.push_back(toUtf8(nome));
    } while (FindNextFileW(busca.get(), &dados));
    // FindNextFileW returns false both at the end and on a failure. The last error tells them
    // apart, so that a listing cut short is thrown and not returned as complete.
    if (const DWORD erro = GetLastError(); erro != ERROR_NO_MORE_FILES) throw callFailure("FindNextFileW", erro);
    return nomes;
}

void Win32FileSystem::createDirectories(const std::string& windowsPath) {
    const std::wstring caminho = comBarrasInvertidas(windowsPath);
    if (caminho.empty()) throw NotFoundError("Caminho inválido: ''");
    // Each missing folder along the path, from the top; a file in the way stops it.
    for (std::size_t fim = inicioCriavel(caminho); fim <= caminho.size(); ++fim) {
        // A candidate ends at a backslash or at the end of the path: "C:\a\b" starts at 3 and
        // tries "C:\a" (fim 4), then "C:\a\b" (fim 6).
        if (fim < caminho.size() && caminho[fim] != L'\\') continue;
        // Doubled or trailing backslashes would repeat a folder already handled, so they are
        // skipped.
        if (fim == 0 || caminho[fim - 1] == L'\\') continue;
        const std::wstring parte = caminho.substr(0, fim);
        if (CreateDirectoryW(parte.c_str(), nullptr)) continue;
        const DWORD erro = GetLastError();
        // Asked after erro is saved, because this call may replace the last error.
        const DWORD a = GetFileAttributesW(parte.c_str());
        // The attributes count as well as the code: creating a folder that exists can be refused
        // with another error, such as access denied, and the walk must still go on to the folders
        // below it. A file of that name is reported as ERROR_ALREADY_EXISTS whatever the first
        // code was.
        if (erro == ERROR_ALREADY_EXISTS || (a != INVALID_FILE_ATTRIBUTES)) {
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
            throw callFailure("CreateDirectoryW", ERROR_ALREADY_EXISTS);
        }
        throw callFailure("CreateDirectoryW", erro);
    }
}

DiskSpace Win32FileSystem::diskSpace(const std::string& windowsPath) {
    std::wstring pasta = comBarrasInvertidas(windowsPath);
    if (pasta.empty()) throw NotFoundError("Caminho inválido: ''");
    // The call wants a folder that exists; a path still to be created is measured at its parent.
    while (GetFileAttributesW(pasta.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const auto barra = pasta.find_last_of(L'\\');
        // A missing "C:\a\b" shrinks to "C:\a", then "C:". Stopping below index 2 keeps the two
        // leading backslashes of a UNC path, and GetDiskFreeSpaceExW then reports the failure.
        if (barra == std::wstring::npos || barra < 2) break;
        pasta.resize(barra);
    }
    // Turns "C:", which means the drive's current folder, into its root, and gives a share name
    // the trailing backslash the call requires.
    if (pasta.back() != L'\\') pasta += L'\\';
    ULARGE_INTEGER livre{}, total{};
    if (!GetDiskFreeSpaceExW(pasta.c_str(), &livre, &total, nullptr)) throw callFailure("GetDiskFreeSpaceExW");
    // The available figure is what the calling user may use, so under a disk quota it can be less
    // than the free space of the volume.
    return {.available = livre.QuadPart, .total = total.QuadPart};
}

// An existing target is replaced. Between volumes the move becomes a copy followed by a delete,
// and write-through holds the return until the move has reached the disk.
void Win32FileSystem::replaceFile(const std::string& from, const std::string& to) {
    if (!MoveFileExW(comBarrasInvertidas(from).c_str(), comBarrasInvertidas(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        throw callFailure("MoveFileExW");
}

void Win32FileSystem::writeFileDurably(const std::string& windowsPath, std::string_view bytes) {
    // Share mode 0 keeps other openers out until the handle closes. CREATE_ALWAYS empties an
    // existing file first, so a failure further on leaves it partial.
    UniqueHandle arquivo(CreateFileW(comBarrasInvertidas(windowsPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo) throw callFailure("CreateFileW");
    std::size_t escrito = 0;
    while (escrito < bytes.size()) {
        // Pieces of at most 1 MiB keep the size within a DWORD: 2.5 MiB goes in three writes. An
        // empty input skips the loop and leaves an empty file.
        const DWORD pedaco = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - escrito, 1u << 20));
        DWORD n = 0;
        if (!WriteFile(arquivo.get(), bytes.data() + escrito, pedaco, &n, nullptr)) throw callFailure("WriteFile");
        escrito += n;
    }
    // WriteFile may leave the bytes in the system's cache; success is reported after they are
    // flushed.
    if (!FlushFileBuffers(arquivo.get())) throw callFailure("FlushFileBuffers");
}

std::unique_ptr<WritableFile> Win32FileSystem::openForWriting(const std::string& windowsPath, bool append,
                                                              std::size_t buffer) {
    // Opened by the system itself, so that a refusal keeps its code: the C runtime folds access
    // denied (5) and a sharing violation (32), both of them an antivirus's hold as often as not,
    // into one EACCES. Shared for reading and writing, as the C runtime's own open shares it.
    UniqueHandle arquivo(CreateFileW(comBarrasInvertidas(windowsPath).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo) {
        const DWORD erro = GetLastError();
        if (erro == ERROR_PATH_NOT_FOUND)
            throw IoError("Não foi possível criar o arquivo '" + windowsPath + "': a pasta não existe.");
        throw callFailure("CreateFileW", erro);
    }
    const int descritor = _open_osfhandle(reinterpret_cast<intptr_t>(arquivo.get()), _O_BINARY | (append ? _O_APPEND : 0));
    // On failure the descriptor has not taken the handle, so arquivo still owns it as the
    // exception leaves.
    if (descritor == -1) throw IoError("Não foi possível criar o arquivo '" + windowsPath + "': " + writeFailureCause(errno) + ".");
    arquivo.release();  // the descriptor owns it now
    std::FILE* f = _fdopen(descritor, append ? "ab" : "wb");
    if (!f) {
        // Kept before _close, which may change errno. Closing the descriptor closes the system
        // handle under it too.
        const int erro = errno;
        _close(descritor);
        throw IoError("Não foi possível criar o arquivo '" + windowsPath + "': " + writeFailureCause(erro) + ".");
    }
    return adoptRuntimeFile(f, windowsPath, buffer);
}

// Opens and closes without reading. Sharing for reading alone makes the check fail while another
// process holds the file open for writing, and a folder fails as well, since opening one needs a
// flag not given here.
void Win32FileSystem::checkReadable(const std::string& windowsPath) {
    UniqueHandle arquivo(CreateFileW(comBarrasInvertidas(windowsPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!arquivo) throw callFailure("CreateFileW");
}

}  // namespace trevalo::platform::win32
