// Portable. The channel through which every step reports: messages and statuses go to the run
// log and, while a run has installed its callbacks, to the window.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace trevalo {

using LogCallback = std::function<void(const std::string&)>;
using ProgressCallback = std::function<void(long long valor, long long total)>;
using StatusCallback = std::function<void(const std::string&)>;

// Replaces the three slots at once; with no arguments, empties them.
void configure_ui_callbacks(LogCallback log_callback = {}, ProgressCallback progress_callback = {},
                            StatusCallback status_callback = {});

void _emit_log(std::string_view msg);
void _emit_status(std::string_view msg);
void _emit_progress(double valor, double total = 100, std::string_view status = {});

namespace detail {
template <typename T>
std::string paraTexto(const T& valor) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(valor));
    } else if constexpr (std::is_same_v<T, bool>) {
        return valor ? "True" : "False";
    } else {
        std::ostringstream out;
        out << valor;
        return out.str();
    }
}
}  // namespace detail

// The program's print: the arguments as text joined by `sep`, one log entry per call.
template <typename... Args>
void _ui_print_sep([[maybe_unused]] std::string_view sep, const Args&... args) {
    std::string texto;
    bool primeiro = true;
    ((texto += (primeiro ? "" : std::string(sep)), texto += detail::paraTexto(args), primeiro = false), ...);
    _emit_log(texto);
}

template <typename... Args>
void _ui_print(const Args&... args) {
    _ui_print_sep(" ", args...);
}

}  // namespace trevalo
