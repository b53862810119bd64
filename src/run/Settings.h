// Portable. What a deployment may change, read once at start-up from Trevalo.ini beside the
// executable and then from TREVALO_* environment variables, which win (rehearsals and tests set
// them; on a client's machine a variable left over changes a run without a word, so every one
// taken is named: AMBIENTE in the log, and an AVISO of the checks before a run). The code holds no
// account or password of its own; the passwords are never logged, shown or put into an error text.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

    // The TREVALO_* variables that gave a setting, in the order read.
    std::vector<std::string> doAmbiente;
    // The TREVALO_* variables that were set and not taken (CA_FILE where only Trevalo.ini may give it).
    std::vector<std::string> recusadasDoAmbiente;

    // Reads `ini` (a missing file leaves the defaults) and then the environment through
    // `getenv` (the process environment when empty). Unknown keys are ignored; a value that
    // cannot be read (ACELERACAO not a positive number) keeps the previous one.
    // `caFileDoAmbiente`: whether TREVALO_CA_FILE may add a trusted CA. Not on Windows: there the
    // elevated copy inherits the user's persistent environment, and a CA file named by a variable
    // a rehearsal left on the technician's laptop would be trusted at every client's office.
    static Settings carregar(const std::filesystem::path& ini,
                             const std::function<std::optional<std::string>(const char*)>& getenv = {},
                             bool caFileDoAmbiente = CA_FILE_DO_AMBIENTE);
#ifdef _WIN32
    static constexpr bool CA_FILE_DO_AMBIENTE = false;
#else
    static constexpr bool CA_FILE_DO_AMBIENTE = true;
#endif

    // "TREVALO_OPERADOR, TREVALO_FTP_HOST vêm de variáveis de ambiente …" with what to do; empty
    // when every setting came from Trevalo.ini.
    std::string avisoDoAmbiente() const;
};

const Settings& settings();
void definirSettings(const Settings& s);

}  // namespace trevalo
