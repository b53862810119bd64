// Portable. A file the program writes block by block (a download), from its start or after what it
// holds. Every write, the flush and the close are checked: a failure names the file and its cause
// in Portuguese (a full disk, a file an antivirus took away), so that a step never goes on with a
// file that was not written whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace trevalo::platform {

class WritableFile {
public:
    virtual ~WritableFile() = default;
    // All of `n` bytes, or IoError.
    virtual void write(const char* data, std::size_t n) = 0;
    // Hands what is buffered to the system and closes the file; IoError when either fails. A file
    // that goes without close() is closed without a word: its writer is failing already.
    virtual void close() = 0;
};

// The C runtime's file at `native`, created or truncated (`append`: opened at its end); `name`
// names it in failures; `buffer` bytes are gathered before each write to the system, 0 none.
// Throws IoError.
std::unique_ptr<WritableFile> openRuntimeFile(const std::filesystem::path& native, const std::string& name,
                                              bool append, std::size_t buffer);

// The same over a file that the caller opened itself (`f`, now owned by the result).
std::unique_ptr<WritableFile> adoptRuntimeFile(std::FILE* f, const std::string& name, std::size_t buffer);

// "não há espaço suficiente no disco…": what a C runtime error means to a technician.
std::string writeFailureCause(int error);

}  // namespace trevalo::platform
