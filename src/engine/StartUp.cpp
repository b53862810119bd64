// Portable.
#include "engine/StartUp.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "base/BuildInfo.h"
#include "base/Errors.h"
#include "base/ExitCodes.h"
#include "run/Channel.h"
#include "run/RunLog.h"
#include "run/Settings.h"
#include "platform/Machine.h"
#include "platform/Utf8Path.h"

namespace trevalo {

namespace {

std::string citado(const std::string& argumento) {
    const bool entreAspas = argumento.empty() || argumento.find_first_of(" \t") != std::string::npos;
    std::string saida;
    if (entreAspas) saida += '"';
    std::size_t barras = 0;
    for (char c : argumento) {
        if (c == '\\') {
            ++barras;
            continue;
        }
        if (c == '"') {
            saida.append(barras * 2, '\\');
            saida += "\\\"";
        } else {
            saida.append(barras, '\\');
            saida += c;
        }
        barras = 0;
    }
    saida.append(entreAspas ? barras * 2 : barras, '\\');
    if (entreAspas) saida += '"';
    return saida;
}

// The folder of argv[0], else the program's own folder: a name that does not convert (bytes of
// another code page) must not end the start-up.
std::string pastaDeTrabalho(const std::vector<std::string>& argv) {
    try {
        std::error_code ec;
        if (!argv.empty() && !argv[0].empty()) {
            const auto absoluto = std::filesystem::absolute(platform::caminhoUtf8(argv[0]), ec);
            if (!ec && absoluto.has_parent_path()) return platform::textoUtf8(absoluto.parent_path());
        }
    } catch (const std::exception&) {
    }
    return platform::textoUtf8(platform::executablePath().parent_path());
}

}  // namespace

std::string juntarArgumentosWindows(const std::vector<std::string>& argumentos) {
    std::string linha;
    for (std::size_t i = 0; i < argumentos.size(); ++i) {
        if (i) linha += ' ';
        linha += citado(argumentos[i]);
    }
    return linha;
}

bool is_admin() {
    try {
        return platform::machine().shell().isUserAnAdmin().value_or(false);
    } catch (...) {
        return false;
    }
}

bool _garantir_privilegios_admin(const std::vector<std::string>& argv) {
    auto& shell = platform::machine().shell();
    if (!shell.isWindows()) return false;

    std::optional<bool> admin;
    try {
        admin = shell.isUserAnAdmin();
    } catch (const std::exception& e) {
        throw ElevationError(std::string("Não foi possível verificar privilégios administrativos: ") + e.what());
    }
    if (!admin || *admin) return false;

    std::vector<std::string> argumentos(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
    if (std::find(argumentos.begin(), argumentos.end(), MARCA_COPIA_ELEVADA) != argumentos.end())
        throw ElevationError(
            "o Trevalo foi reiniciado com o pedido de direitos de administrador e continua sem eles (o Controle de "
            "Conta de Usuário está desativado ou esta conta não é de administrador). Entre com uma conta de "
            "administrador ou use \"Executar como administrador\".");
    argumentos.push_back(MARCA_COPIA_ELEVADA);

    // The elevated copy runs in another logon session, which has no mapped drives: it must be
    // named by the share behind the drive.
    const std::string arquivo = shell.universalPath(platform::textoUtf8(platform::executablePath()));
    const auto resultado = shell.shellExecute("runas", arquivo, juntarArgumentosWindows(argumentos),
                                              shell.universalPath(pastaDeTrabalho(argv)), platform::SW_SHOWNORMAL_);
    if (resultado <= 32)
        throw ElevationError("Não foi possível solicitar elevação de privilégios (código " +
                             std::to_string(resultado) + ").");
    return true;
}

int executarInicializacao(const std::vector<std::string>& argv, const std::function<int()>& mainFn) {
    // The run log is kept open only while entries come: start-up lets it go on every way out.
    struct FechaORegistro {
        ~FechaORegistro() { fecharRunLog(); }
    } fechaORegistro;
    // 1. Console title; its outcome does not matter.
    try {
        platform::machine().shell().setConsoleTitle(TITULO_PROGRAMA);
    } catch (...) {
    }
    // 2. The run log's place (kept when already fixed, as a test or tool does).
    if (LOG_PATH().empty()) fixarLocalDoLog();
    // 3. No window yet: messages reach the file only.
    configure_ui_callbacks();
    // Unattended, nothing may wait on a person: no dialog of Windows' own, for this process or
    // its children.
    const bool desacompanhada = !settings().OPERADOR.empty();
    if (desacompanhada) {
        try {
            platform::machine().shell().suppressErrorDialogs();
        } catch (...) {
        }
    }
    // 4. Elevation.
    try {
        if (_garantir_privilegios_admin(argv)) return 0;
    } catch (const ElevationError& e) {
        const std::string linha = std::string("Falha ao elevar privilégios: ") + e.what();
        _ui_print(linha);
        if (desacompanhada) return SAIDA_INICIO;
        // No window exists yet: without this box a refused prompt would end the program unseen.
        try {
            platform::machine().shell().showError(
                TITULO_PROGRAMA, linha +
                                     "\n\nO Trevalo precisa de direitos de administrador para instalar e configurar o "
                                     "sistema. Abra-o novamente e responda \"Sim\" ao Controle de Conta de Usuário. "
                                     "O registro está em " +
                                     platform::textoUtf8(LOG_PATH()) + ".");
        } catch (...) {
        }
        return SAIDA_INICIO;
    }
    // 5. One run per machine, before the window shows: a second copy (a technician's double
    // click, an engine that retries too early) ends at once and harms nothing.
    std::unique_ptr<platform::MachineLock> trava;
    try {
        trava = platform::machine().shell().lockMachine();
    } catch (...) {
        _debug_log("OCUPADA: não foi possível verificar se outra execução do Trevalo está em andamento (" +
                   textoDaFalha(std::current_exception()) + "); a execução segue.");
        trava = std::make_unique<platform::MachineLock>();
    }
    if (!trava) {
        _debug_log("OCUPADA: outra execução do Trevalo está em andamento nesta máquina; esta termina sem fazer nada "
                   "(código " + std::to_string(SAIDA_OCUPADA) + ").");
        if (!desacompanhada) {
            try {
                platform::machine().shell().showError(TITULO_PROGRAMA, "O Trevalo já está em execução nesta máquina.");
            } catch (...) {
            }
        }
        return SAIDA_OCUPADA;
    }
    // A log away from the program says so first, with the version that wrote it (a relaunching
    // copy has ended above and writes nothing). Beside the program, each run's header says it.
    if (logNaPastaAlternativa())
        _debug_log(std::string("TREVALO: ") + TITULO_PROGRAMA + " | commit: " + commitDaCompilacao() + " | pasta do programa: " +
                   platform::textoUtf8(BASE_DIR()) + " (não permite gravação) | log: " + platform::textoUtf8(LOG_PATH()));
    // 6. And what the machine notes of its own set-up (an automation library it cannot use).
    if (is_admin()) _debug_log("started as admin");
    if (const auto nota = platform::machine().setupNote(); !nota.empty()) _debug_log(nota);
    // 7. The last-resort guard around the window, which may wait long before its first entry.
    fecharRunLog();
    try {
        return mainFn();
    } catch (...) {
        _debug_log(diagnostico(std::current_exception()));
        return SAIDA_INICIO;
    }
}

}  // namespace trevalo
