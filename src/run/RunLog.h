// Portable. The run log "Trevalo.LOG" beside the executable: append-only, UTF-8, CR LF, one
// timestamped entry per message, each written whole with one write as soon as it is logged,
// never failing its caller. The file is kept open while entries come and closed at the end of
// each step (fecharRunLog) and after a second without an entry; one moved or deleted meanwhile
// is opened again where the log belongs within a tenth of a second.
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

// How long the file stays open without an entry, and how often at most, while entries come, the
// system is asked whether the file is still where the log belongs; both by the entries' own
// timestamps (the machine's clock).
inline constexpr std::chrono::milliseconds RUN_LOG_ABERTO_SEM_ENTRADA{1000};
inline constexpr std::chrono::milliseconds RUN_LOG_VERIFICACAO{100};

// Appends one entry. Never fails: any failure to open or write is swallowed.
void _debug_log(std::string_view msg);

// Closes the file now (the end of a step, of a run); the next entry opens it again.
void fecharRunLog();
// Closes the file when a second has gone without an entry; for a caller that has time to spare
// while the worker waits (the window's timer).
void fecharRunLogSeOcioso();
// Whether the file is open now.
bool runLogAberto();

// "2026-01-31T09:05:07.000123" in local time; without the fraction at zero microseconds.
std::string formatarTimestamp(std::chrono::system_clock::time_point instante);

}  // namespace trevalo
