// Portable. Windows paths ("C:\Reruzire\Atualiza", "\\host\Atualiza\Instala.exe") as the
// program names them, UTF-8. The machine maps them onto its own storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WritableFile.h"

namespace trevalo::platform {

struct DiskSpace {
    std::uint64_t available = 0;  // bytes this user may still write
    std::uint64_t total = 0;      // the drive's size in bytes
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Where a Windows path lives on this machine, for the libraries that open files
    // themselves (downloads, extraction). Throws Error for a path it cannot map.
    virtual std::filesystem::path native(const std::string& windowsPath) = 0;
    // Existence tests never fail: an unreachable host or share counts as not existing.
    virtual bool exists(const std::string& windowsPath) = 0;
    virtual bool isDirectory(const std::string& windowsPath) = 0;
    // Names of the entries of a folder, files and folders alike, in the system's listing
    // order. Throws Error (access denied, not a folder, unreachable).
    virtual std::vector<std::string> list(const std::string& windowsPath) = 0;
    // Creates the folder and every missing parent; an existing folder is fine. Throws Error.
    virtual void createDirectories(const std::string& windowsPath) = 0;
    // Renames `from` to `to`, replacing a file of that name (MoveFileExW with
    // MOVEFILE_REPLACE_EXISTING). Throws WindowsCallError.
    virtual void replaceFile(const std::string& from, const std::string& to) = 0;
    // Writes `bytes` as the whole file (created or truncated) and has the system put them on the
    // disk before it returns (FlushFileBuffers), so that a rename after it never publishes a file
    // that a power cut would leave empty. Throws Error.
    virtual void writeFileDurably(const std::string& windowsPath, std::string_view bytes) = 0;
    // Whether the file can be opened for reading now, as a reader that lets others read it too;
    // throws WindowsCallError when not (32: another program holds it).
    virtual void checkReadable(const std::string& windowsPath) = 0;
    // Free and total space of the drive or share that holds the path; a path that does not exist
    // yet counts as its nearest existing parent. Throws Error.
    virtual DiskSpace diskSpace(const std::string& windowsPath) = 0;
    // Opens a file for writing block by block, created or truncated (`append`: at its end);
    // `buffer` bytes gathered before each write to the system. Throws IoError, or
    // WindowsCallError when the system refuses the open with its code (5, 32: another program
    // may hold the file).
    virtual std::unique_ptr<WritableFile> openForWriting(const std::string& windowsPath, bool append,
                                                         std::size_t buffer) {
        return openRuntimeFile(native(windowsPath), windowsPath, append, buffer);
    }
};

}  // namespace trevalo::platform
