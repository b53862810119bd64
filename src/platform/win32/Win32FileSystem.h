// Windows only (no Windows header here). Local and UNC paths, as the system sees them.
#pragma once

#include "platform/FileSystem.h"

namespace trevalo::platform::win32 {

class Win32FileSystem final : public FileSystem {
public:
    std::filesystem::path native(const std::string& windowsPath) override;
    bool exists(const std::string& windowsPath) override;
    bool isDirectory(const std::string& windowsPath) override;
    std::vector<std::string> list(const std::string& windowsPath) override;
    void createDirectories(const std::string& windowsPath) override;
    DiskSpace diskSpace(const std::string& windowsPath) override;
    void replaceFile(const std::string& from, const std::string& to) override;
    void writeFileDurably(const std::string& windowsPath, std::string_view bytes) override;
    void checkReadable(const std::string& windowsPath) override;
    // CreateFileW's refusal as WindowsCallError (5, 32...); a missing folder as IoError.
    std::unique_ptr<WritableFile> openForWriting(const std::string& windowsPath, bool append,
                                                 std::size_t buffer) override;
};

}  // namespace trevalo::platform::win32
