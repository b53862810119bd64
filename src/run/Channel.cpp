// Portable.
#include "run/Channel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "run/RunLog.h"

namespace trevalo {

namespace {
// Written only by the worker thread at the start and the end of a run.
LogCallback UI_LOG_CALLBACK;
ProgressCallback UI_PROGRESS_CALLBACK;
StatusCallback UI_STATUS_CALLBACK;

// Toward zero; a value beyond what a long long holds stays at its end of the range (converting
// it as it is would be undefined); what is no finite number is 0.
long long truncado(double v) {
    if (!std::isfinite(v)) return 0;
    // 2^63 is exact as a double; every double below it converts.
    constexpr double limite = 9223372036854775808.0;
    if (v >= limite) return std::numeric_limits<long long>::max();
    if (v <= -limite) return std::numeric_limits<long long>::min();
    return static_cast<long long>(std::trunc(v));
}
}  // namespace

void configure_ui_callbacks(LogCallback log_callback, ProgressCallback progress_callback,
                            StatusCallback status_callback) {
    UI_LOG_CALLBACK = std::move(log_callback);
    UI_PROGRESS_CALLBACK = std::move(progress_callback);
    UI_STATUS_CALLBACK = std::move(status_callback);
}

void _emit_log(std::string_view msg) {
    const std::string texto(msg);
    _debug_log(texto);
    if (UI_LOG_CALLBACK) UI_LOG_CALLBACK(texto);
}

void _emit_status(std::string_view msg) {
    const std::string texto(msg);
    _debug_log("STATUS: " + texto);
    if (UI_STATUS_CALLBACK) UI_STATUS_CALLBACK(texto);
}

void _emit_progress(double valor, double total, std::string_view status) {
    if (UI_PROGRESS_CALLBACK) UI_PROGRESS_CALLBACK(std::max(0LL, truncado(valor)), std::max(1LL, truncado(total)));
    if (!status.empty()) _emit_status(status);
}

}  // namespace trevalo
