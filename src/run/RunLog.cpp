// Portable.
#include "run/RunLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

#include "base/LocalTime.h"
#include "platform/AppendFile.h"
#include "platform/Machine.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace trevalo {

namespace {

std::filesystem::path baseDir;
std::filesystem::path logPath;
bool alternativo = false;
std::mutex escrita;  // one whole entry at a time, whatever thread writes
// Kept open while entries come (one open and close per entry cost 155-180 us under Wine, more
// on a Windows whose antivirus scans the file at each close); closed at the end of each step and
// after a second without an entry.
platform::AppendFile arquivo;
// Times of the entries' own timestamps (the machine's clock when one is installed).
std::chrono::system_clock::time_point ultimaEntrada{};
std::chrono::system_clock::time_point ultimaVerificacao{};

// At least `intervalo` from `desde`; a clock behind `desde` (another machine's, or the wall
// clock set back) counts too.
bool passou(std::chrono::system_clock::time_point instante, std::chrono::system_clock::time_point desde,
            std::chrono::system_clock::duration intervalo) {
    return instante - desde >= intervalo || instante < desde;
}

std::chrono::system_clock::time_point agora() {
    if (platform::hasMachine()) return platform::machine().clock().wallNow();
    return std::chrono::system_clock::now();
}

// Whether a file can be created or appended to in `pasta`: the log itself when it is there, else a
// probe that is removed at once (a folder's permission bits say nothing of a read-only medium).
bool pastaGravavel(const std::filesystem::path& pasta) {
    std::error_code ec;
    const auto log = pasta / LOG_FILE_NAME;
    const bool existe = std::filesystem::exists(log, ec);
    const auto alvo = existe ? log : pasta / ".Trevalo-teste-de-escrita.tmp";
#ifdef _WIN32
    std::FILE* f = _wfopen(alvo.c_str(), existe ? L"ab" : L"wb");
    if (!f) return false;
    std::fclose(f);
#else
    const int fd = ::open(alvo.c_str(), existe ? (O_WRONLY | O_APPEND | O_CLOEXEC) : (O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC), 0644);
    if (fd < 0) return false;
    ::close(fd);
#endif
    if (!existe) std::filesystem::remove(alvo, ec);
    return true;
}

std::optional<std::filesystem::path> pastaAlternativa() {
    try {
        if (!platform::hasMachine()) return std::nullopt;
        const auto local = platform::machine().facts().localAppData;
        if (local.empty()) return std::nullopt;
        const auto pasta = platform::machine().files().native(local + "\\Trevalo");
        std::error_code ec;
        std::filesystem::create_directories(pasta, ec);
        if (pastaGravavel(pasta)) return pasta;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path _get_base_dir() { return platform::executablePath().parent_path(); }

const std::filesystem::path& BASE_DIR() { return baseDir; }
const std::filesystem::path& LOG_PATH() { return logPath; }

void fixarLocalDoLog() { escolherLocalDoLog(_get_base_dir()); }

void escolherLocalDoLog(const std::filesystem::path& dir) {
    if (pastaGravavel(dir)) return fixarLocalDoLog(dir);
    const auto outra = pastaAlternativa();
    // With no fallback either, the log stays where it belongs and is lost as before.
    if (!outra) return fixarLocalDoLog(dir);
    std::lock_guard lock(escrita);
    arquivo.close();
    baseDir = dir;
    logPath = *outra / LOG_FILE_NAME;
    alternativo = true;
}

void fixarLocalDoLog(const std::filesystem::path& dir) {
    std::lock_guard lock(escrita);
    arquivo.close();
    baseDir = dir;
    logPath = dir / LOG_FILE_NAME;
    alternativo = false;
}

std::filesystem::path PASTA_DO_LOG() {
    std::lock_guard lock(escrita);
    return logPath.parent_path();
}

bool logNaPastaAlternativa() {
    std::lock_guard lock(escrita);
    return alternativo;
}

std::string formatarTimestamp(std::chrono::system_clock::time_point instante) {
    const auto segundos = std::chrono::floor<std::chrono::seconds>(instante);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(instante - segundos).count();
    // The local date and time change once a second, entries may come every few microseconds (a
    // status per downloaded block): the text of the last second is kept, per thread.
    thread_local std::chrono::sys_seconds segundoFormatado{std::chrono::seconds{-1}};
    thread_local std::string textoDoSegundo;
    if (segundos != segundoFormatado || textoDoSegundo.empty()) {
        textoDoSegundo = horaLocal(segundos, "%Y-%m-%dT%H:%M:%S");
        segundoFormatado = segundos;
    }
    std::string texto;
    texto.reserve(textoDoSegundo.size() + 7);
    texto = textoDoSegundo;
    if (micros != 0) {
        char frac[24];
        std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(micros));
        texto += frac;
    }
    return texto;
}

void _debug_log(std::string_view msg) {
    try {
        const auto instante = agora();
        std::string entrada = formatarTimestamp(instante);
        entrada.reserve(entrada.size() + msg.size() + 8);
        entrada += ' ';
        // Windows line ends, inside the message too.
        for (char c : msg) {
            if (c == '\n') entrada += '\r';
            entrada += c;
        }
        entrada += "\r\n";

        std::lock_guard lock(escrita);
        if (logPath.empty()) return;
        if (arquivo.isOpen()) {
            // After a quiet second the file is taken anew. While entries come close together,
            // a tenth of a second at most passes before the system is asked whether the file
            // was moved or deleted meanwhile (a question that costs about what a write does
            // under Wine, so not one per entry): later entries then go where the log belongs.
            if (passou(instante, ultimaEntrada, RUN_LOG_ABERTO_SEM_ENTRADA)) {
                arquivo.close();
            } else if (passou(instante, ultimaVerificacao, RUN_LOG_VERIFICACAO)) {
                ultimaVerificacao = instante;
                if (!arquivo.stillAt(logPath)) arquivo.close();
            }
        }
        if (!arquivo.isOpen()) {
            if (!arquivo.open(logPath)) return;
            ultimaVerificacao = instante;
        }
        // One write per entry, at once: a crash loses nothing that was logged.
        if (!arquivo.append(entrada)) arquivo.close();
        ultimaEntrada = instante;
    } catch (...) {
        // The run log is best-effort: nothing may reach the caller.
    }
}

void fecharRunLog() {
    std::lock_guard lock(escrita);
    arquivo.close();
}

void fecharRunLogSeOcioso() {
    try {
        const auto instante = agora();
        std::lock_guard lock(escrita);
        if (arquivo.isOpen() && passou(instante, ultimaEntrada, RUN_LOG_ABERTO_SEM_ENTRADA)) arquivo.close();
    } catch (...) {
    }
}

bool runLogAberto() {
    std::lock_guard lock(escrita);
    return arquivo.isOpen();
}

}  // namespace trevalo
