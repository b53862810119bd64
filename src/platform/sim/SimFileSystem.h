// Simulated machine. Drive C: is a host folder; "\\host\share\..." reaches a share of this
// machine or a folder of a simulated LAN host. Windows is case-insensitive, so every component
// is matched without regard to letter case, as NTFS would.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Text.h"
#include "platform/FileSystem.h"

namespace trevalo::platform::sim {

class SimMachine;

class SimFileSystem final : public FileSystem {
public:
    SimFileSystem(SimMachine& machine, std::filesystem::path driveC);

    std::filesystem::path native(const std::string& windowsPath) override;
    bool exists(const std::string& windowsPath) override;
    bool isDirectory(const std::string& windowsPath) override;
    std::vector<std::string> list(const std::string& windowsPath) override;
    void createDirectories(const std::string& windowsPath) override;
    // The host's figures for the folder that a path maps to (statvfs), unless drive C: is simulated.
    DiskSpace diskSpace(const std::string& windowsPath) override;
    void replaceFile(const std::string& from, const std::string& to) override;
    void writeFileDurably(const std::string& windowsPath, std::string_view bytes) override;
    void checkReadable(const std::string& windowsPath) override;
    std::unique_ptr<WritableFile> openForWriting(const std::string& windowsPath, bool append,
                                                 std::size_t buffer) override;

    const std::filesystem::path& driveC() const { return driveC_; }
    // Drive C: behaves from now on as a drive of `total` bytes with `available` of them free:
    // what is written to it afterwards takes from that, what is removed gives back.
    void simulateDriveC(std::uint64_t total, std::uint64_t available);
    // Listing this folder (a Windows path) fails with access denied from now on.
    void denyListing(const std::string& windowsPath);
    // Another program (an antivirus) holds the file for `seconds` of the machine's clock from
    // now: renaming, opening or running it meanwhile fails with `code`, a sharing violation (32)
    // or access denied (5), as scanners answer both.
    void holdFile(const std::string& windowsPath, double seconds, unsigned long code = 32);
    // The file, or everything under the folder, is refused with access denied (5) from now on
    // when renamed, opened or run: a folder that does not let this user write.
    void denyAccess(const std::string& windowsPath);
    // The next file opened for writing at this path takes `afterBytes` bytes, then its writes fail
    // with the C runtime's `error` (ENOSPC: the disk filled up; ENOENT: an antivirus removed it).
    void failWrites(const std::string& windowsPath, std::uint64_t afterBytes, int error);
    // Throws the refusal of `call` while the file is held or denied.
    void checkNotHeld(const std::string& windowsPath, const std::string& call);

private:
    // Throws access denied for a path that denyAccess covers.
    void checkNotDenied(const std::string& windowsPath, const std::string& call);

    SimMachine& machine_;
    std::filesystem::path driveC_;
    std::mutex mutex_;
    std::set<std::string> negadas_;  // lower-case Windows paths
    struct Retencao {
        double ate;  // held until this time
        unsigned long codigo;
    };
    std::map<std::string, Retencao> retidos_;  // lower-case Windows path
    std::vector<std::string> acessoNegado_;    // lower-case Windows paths
    struct FalhaDeGravacao {
        std::uint64_t depoisDe;
        int erro;
    };
    std::map<std::string, FalhaDeGravacao> falhasDeGravacao_;  // lower-case Windows path
    struct DriveSimulado {
        std::uint64_t total, livre, usoInicial;
    };
    std::optional<DriveSimulado> driveSimulado_;
};

// "C:\a\b" → {"C:", "a", "b"}; "\\host\share\x" → {"\\\\host", "share", "x"}. Separators are
// "\" and "/"; empty components are dropped.
std::vector<std::string> windowsComponents(const std::string& windowsPath);

}  // namespace trevalo::platform::sim
