// Portable. What a deployment may change, read once at start-up from Trevalo.ini beside the
// executable and then from TREVALO_* environment variables, which win. The code holds no account
// or password of its own; the passwords are never logged, shown or put into an error text.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace trevalo {

struct Settings {
    std::string FTP_HOST;
    std::string FTP_DEFAULT_USER;
    std::string FTP_DEFAULT_PASS;
    std::string DOWNLOAD_HOST;
    std::string PRODUCT_LOGIN_USER;
    std::string PRODUCT_LOGIN_PASS;
    // The folder that stands for drive C: on a simulated machine.
    std::string DRIVE_C;
    // An extra CA file trusted for HTTPS besides the system's (tests and rehearsals).
    std::string CA_FILE;
    // The unattended operator: "servidor:CODIGO" or "estacao"; empty for a person.
    std::string OPERADOR;
    // Unattended: a machine whose record says that the same profile, client and Trevalo version
    // already ended well is left as it is (an engine may run over an office twice).
    bool SOMENTE_SE_NECESSARIO = false;
    // A folder (a UNC path) that gets a copy of the log, the report and the result of each run,
    // in a subfolder named after the machine; empty for none.
    std::string PASTA_RESULTADOS;
    // A folder holding a Windows medium's "sources\sxs": DISM takes .NET Framework 3.5 from it
    // (/Source, /LimitAccess) instead of asking Windows Update; empty for Windows Update.
    std::string DOTNET_ORIGEM;
    // Every pause divided by this factor (simulated machine only).
    double ACELERACAO = 1.0;

    // Reads `ini` (a missing file leaves the defaults) and then the environment through
    // `getenv` (the process environment when empty). Unknown keys are ignored; a value that
    // cannot be read (ACELERACAO not a positive number) keeps the previous one.
    static Settings carregar(const std::filesystem::path& ini,
                             const std::function<std::optional<std::string>(const char*)>& getenv = {});
};

const Settings& settings();
void definirSettings(const Settings& s);

}  // namespace trevalo
