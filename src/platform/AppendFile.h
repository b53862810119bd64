// Portable interface; the host's own calls behind it (POSIX in AppendFile.cpp, Win32 in
// win32/Win32AppendFile.cpp). A file of the host kept open for appending, for the run log: every
// write lands whole at the end of the file with one call, so another writer (a second thread or
// process) never splits an entry, and nothing waits in a buffer of ours.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace trevalo::platform {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for appending, creating it when missing. On Windows it is shared for reading,
    // writing and deletion, so that another program may read, move or delete it meanwhile.
    // False when it cannot be opened; the file is then closed.
    bool open(const std::filesystem::path& path);
    bool isOpen() const { return handle_ != FECHADO; }
    void close();

    // All of `bytes` at the end of the file, in one call where the system takes it whole. False
    // on a failure.
    bool append(std::string_view bytes);

    // Whether the open file is still the one `path` names: false when it was moved, renamed or
    // deleted since it was opened (or is being deleted). One cheap question to the system, with
    // no open of the file.
    bool stillAt(const std::filesystem::path& path) const;

private:
    static constexpr std::intptr_t FECHADO = -1;
    std::intptr_t handle_ = FECHADO;  // a descriptor, or a Windows HANDLE
    // The file's identity as the system gives it, taken when it was opened (POSIX).
    std::uint64_t dispositivo_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace trevalo::platform
