// Portable.
#include "system/DotNetFramework.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/TimeLimits.h"
#include "run/Channel.h"
#include "run/RunFacts.h"
#include "run/Settings.h"
#include "platform/Machine.h"
#include "system/DismCodes.h"
#include "system/DismOutput.h"

namespace trevalo {

namespace {
constexpr const char* CHAVE_NET35 = "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v3.5";
// DISM's exit code for a change made that needs a restart (ERROR_SUCCESS_REBOOT_REQUIRED).
constexpr std::uint32_t ERROR_SUCCESS_REBOOT_REQUIRED = 3010;

// The error output as one entry, its line ends made uniform.
std::string textoDoErro(const std::string& bytes) {
    // Decoded first, then each CR, LF or CR LF becomes one LF: "a\r\nb\rc" comes out as "a\nb\nc",
    // and a further LF after a CR LF still counts as an empty line.
    std::string texto;
    bool depoisDeCr = false;
    for (const char c : platform::machine().fromOemCodePage(bytes)) {
        if (c == '\n' && depoisDeCr) {
            depoisDeCr = false;
            continue;
        }
        depoisDeCr = c == '\r';
        texto += c == '\r' ? '\n' : c;
    }
    return texto;
}
}  // namespace

bool check_net_framework() {
    try {
        const auto valor = platform::machine().registry().readLocalMachine(CHAVE_NET35, "Install");
        // The type is tested before the value: a "1" stored as text does not count.
        return valor.type == platform::RegistryValue::Type::Dword && valor.dword == 1;
    } catch (...) {
        return false;
    }
}

void ativar_net_framework_dism() {
    _emit_log("Ativando o recurso do Windows .NET Framework 3.5. Esse processo pode levar alguns minutos...");
    _emit_status("Ativando .NET Framework 3.5...");
    _emit_progress(0, 100, "Ativando .NET Framework 3.5");

    // Each line cut from DISM's output goes to the log as it arrives; one that carries a whole
    // percentage is also reported as progress, so "40%" gives 40 of 100.
    ConsoleLines linhas(
        [](const std::string& linha) {
            _emit_log(linha);
            if (const auto valor = progressoDaLinha(linha))
                _emit_progress(static_cast<double>(*valor), 100, ".NET Framework: " + std::to_string(*valor) + "%");
        },
        [](std::string_view bytes) { return platform::machine().fromOemCodePage(bytes); });
    // /All also enables the parent features that NetFx3 depends on.
    std::vector<std::string> argumentos{"/Online", "/Enable-Feature", "/FeatureName:NetFx3", "/All"};
    // A Windows medium's files instead of Windows Update, which an office may not reach.
    const std::string origem = settings().DOTNET_ORIGEM;
    if (!origem.empty()) {
        _emit_log("O .NET Framework 3.5 será ativado a partir de " + origem +
                  " (DOTNET_ORIGEM), sem consultar o Windows Update.");
        argumentos.push_back("/Source:" + origem);
        // /LimitAccess keeps DISM from turning to Windows Update when the folder lacks a file, so
        // what the log line above says holds.
        argumentos.push_back("/LimitAccess");
    }
    // By its full path: a DISM.exe in the program's or the current folder would run elevated.
    auto& processos = platform::machine().processes();
    // run() feeds `linhas` through a reference, so `linhas` has to live until it returns. The
    // result is examined only afterwards, once the output is complete.
    const auto resultado =
        processos.run(processos.systemDirectory() + "\\Dism.exe", argumentos,
                      [&linhas](std::string_view bytes) { linhas.receber(bytes); }, limites::DISM_CONCLUIR);
    // Hands over a last line without an end, so that it is logged before the outcome below.
    linhas.terminar();

    // Tested before the exit code: a DISM that was ended is reported as such, whatever code it
    // left.
    if (resultado.endedAtLimit) {
        // The limit is in seconds; the division gives whole minutes, so 1800 would read as 30.
        const std::string parou = "o DISM não terminou em " +
                                  std::to_string(static_cast<int>(limites::DISM_CONCLUIR / 60)) +
                                  " minutos e foi encerrado.";
        const std::string fazer = oQueFazerQuandoODismParou(!origem.empty());
        _emit_log("Houve um erro ao ativar o .NET Framework 3.5: " + parou + " " + fazer);
        _registrar_fato(".NET Framework 3.5", "NÃO foi ativado: " + parou + " " + fazer);
        if (!resultado.errorOutput.empty()) _emit_log(textoDoErro(resultado.errorOutput));
        return;
    }

    // Two codes mean success, 0 and 3010; both take the progress to 100, while a failure leaves it
    // where DISM's last percentage put it.
    if (resultado.exitCode == 0) {
        _emit_log("O recurso do Windows .NET Framework 3.5 foi ativado com sucesso.");
        _registrar_fato(".NET Framework 3.5", "Ativado pelo DISM nesta execução.");
        _emit_progress(100, 100, ".NET Framework ativado");
    } else if (resultado.exitCode == ERROR_SUCCESS_REBOOT_REQUIRED) {
        // The feature is enabled; Windows finishes it at the next start. Not an error.
        _emit_log("O recurso do Windows .NET Framework 3.5 foi ativado com sucesso. O Windows precisa ser "
                  "reiniciado para concluir a ativação: reinicie esta máquina ao final da instalação.");
        _registrar_fato(".NET Framework 3.5",
                        "Ativado pelo DISM nesta execução. O Windows precisa ser reiniciado para concluir a ativação.",
                        {}, true);
        _emit_progress(100, 100, ".NET Framework ativado (reinício necessário)");
    } else {
        // The log has the code in decimal first and in hexadecimal below: 2148468767 is
        // 0x800F081F.
        _emit_log("Houve um erro ao ativar o .NET Framework 3.5. Código de erro: " + std::to_string(resultado.exitCode));
        _emit_log(textoDoErro(resultado.errorOutput));
        // The code as Microsoft's pages and DISM's log give it, what it means and what to do.
        const auto codigo = explicarCodigoDoDism(resultado.exitCode, !origem.empty());
        // With a known meaning this reads ": meaning. What to do"; with an unknown one the colon
        // goes too and the text starts at ". ".
        const std::string explicado =
            (codigo.significado.empty() ? "" : ": " + codigo.significado) + ". " + codigo.oQueFazer;
        _emit_log("Código do DISM " + codigo.hexa + explicado);
        _registrar_fato(".NET Framework 3.5", "NÃO foi ativado: o DISM terminou com o código " +
                                                  std::to_string(resultado.exitCode) + " (" + codigo.hexa + ")" +
                                                  explicado);
    }
}

}  // namespace trevalo
