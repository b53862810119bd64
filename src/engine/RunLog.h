// Portable. The run log "Trevalo.LOG" beside the executable: append-only, UTF-8, CR LF, one
// timestamped entry per message, opened and closed for every entry, never failing its caller.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace trevalo {

inline constexpr const char* LOG_FILE_NAME = "Trevalo.LOG";

// The absolute, link-resolved folder of the running executable.
std::filesystem::path _get_base_dir();

// BASE_DIR and LOG_PATH, fixed once at start-up (fixarLocalDoLog) before anything is logged.
const std::filesystem::path& BASE_DIR();
const std::filesystem::path& LOG_PATH();
// The executable's folder when it can be written; else the user's local application data folder
// (%LOCALAPPDATA%\Trevalo, on the simulated machine the same folder on its drive C), so that a
// run from a protected stick or from under Program Files still leaves its log.
void fixarLocalDoLog();
void escolherLocalDoLog(const std::filesystem::path& baseDir);
// For tests and tools that keep their log elsewhere: exactly there.
void fixarLocalDoLog(const std::filesystem::path& baseDir);
// The folder that holds the run log (and the run's report).
std::filesystem::path PASTA_DO_LOG();
// Whether the log went to the fallback folder because BASE_DIR could not be written.
bool logNaPastaAlternativa();

// Appends one entry. Never fails: any failure to open or write is swallowed.
void _debug_log(std::string_view msg);

// "2026-01-31T09:05:07.000123" in local time; without the fraction at zero microseconds.
std::string formatarTimestamp(std::chrono::system_clock::time_point instante);

}  // namespace trevalo
