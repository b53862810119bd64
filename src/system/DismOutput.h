// Portable. Reading DISM's output: bytes in the system's OEM code page as they arrive, cut into
// lines at CR, LF or CR LF, and the progress figure of a line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trevalo {

// Code page 850 bytes as UTF-8 text.
std::string cp850ParaUtf8(std::string_view bytes);

// Cuts a byte stream into UTF-8 lines without their ends. A CR ends its line at once (DISM
// rewrites its progress bar in place with a bare CR, and each rewrite is shown as it comes);
// an LF right after it, even in the next piece, only completes that same end.
class ConsoleLines {
public:
    // `decodificar` turns a line's bytes into UTF-8 (the machine's OEM code page); code page 850
    // when none is given.
    explicit ConsoleLines(std::function<void(const std::string&)> aoTerLinha,
                          std::function<std::string(std::string_view)> decodificar = {});
    void receber(std::string_view bytes);
    // The stream ended: a last line without an end is still a line.
    void terminar();

private:
    std::function<void(const std::string&)> aoTerLinha_;
    std::function<std::string(std::string_view)> decodificar_;
    std::string pendente_;  // undecoded bytes of the current line
    bool depoisDeCr_ = false;
};

// The progress that a line reports: the last whitespace-separated token that ends with "%",
// with every "%" removed, read as a decimal whole number. Nothing when no token ends with "%"
// or the last one is no whole number ("12.5%", "%").
std::optional<long long> progressoDaLinha(std::string_view linha);

}  // namespace trevalo
