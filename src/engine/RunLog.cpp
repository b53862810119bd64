// Portable.
#include "engine/RunLog.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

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

std::chrono::system_clock::time_point agora() {
    if (platform::hasMachine()) return platform::machine().clock().wallNow();
    return std::chrono::system_clock::now();
}

std::string comFimDeLinhaWindows(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size() + 8);
    for (char c : texto) {
        if (c == '\n') saida += '\r';
        saida += c;
    }
    return saida;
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
    baseDir = dir;
    logPath = *outra / LOG_FILE_NAME;
    alternativo = true;
}

void fixarLocalDoLog(const std::filesystem::path& dir) {
    std::lock_guard lock(escrita);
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
    const std::time_t t = std::chrono::system_clock::to_time_t(segundos);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    std::string texto = buf;
    if (micros != 0) {
        char frac[24];
        std::snprintf(frac, sizeof frac, ".%06lld", static_cast<long long>(micros));
        texto += frac;
    }
    return texto;
}

void _debug_log(std::string_view msg) {
    try {
        std::string entrada = formatarTimestamp(agora());
        entrada += ' ';
        entrada += msg;
        entrada += '\n';
        entrada = comFimDeLinhaWindows(entrada);

        std::lock_guard lock(escrita);
        if (logPath.empty()) return;
#ifdef _WIN32
        std::FILE* f = _wfopen(logPath.c_str(), L"ab");
        if (!f) return;
        std::setvbuf(f, nullptr, _IONBF, 0);  // one write call for the whole entry
        std::fwrite(entrada.data(), 1, entrada.size(), f);
        std::fclose(f);
#else
        // The plain calls: a status per downloaded block makes this a hot path.
        const int fd = ::open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        for (std::size_t feito = 0; feito < entrada.size();) {
            const ssize_t n = ::write(fd, entrada.data() + feito, entrada.size() - feito);
            if (n <= 0) break;
            feito += static_cast<std::size_t>(n);
        }
        ::close(fd);
#endif
    } catch (...) {
        // The run log is best-effort: nothing may reach the caller.
    }
}

}  // namespace trevalo
