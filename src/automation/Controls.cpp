// Portable.
#include "automation/Controls.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "automation/StartRefusal.h"
#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "platform/FileInUse.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

// The folder part of a Windows path, for the launched program's working folder.
std::string pastaDe(const std::string& caminho) {
    const auto barra = caminho.find_last_of("\\/");
    return barra == std::string::npos ? std::string{} : caminho.substr(0, barra);
}

thread_local CliquesWinForms* contagemAtual = nullptr;

}  // namespace

void contarCliqueCerto() {
    if (contagemAtual) ++contagemAtual->certos_;
}

CliquesWinForms::CliquesWinForms() : anterior_(contagemAtual) {
    contagemAtual = this;
}
CliquesWinForms::~CliquesWinForms() {
    contagemAtual = anterior_;
}

namespace {

// Clicks the first description that works, over the hashes in order and the tags of each.
void cliqueWinForms(std::initializer_list<std::string_view> hashes, const std::string& tipo, const std::string& sufixo,
                    VariantesWinForms tags) {
    auto& desktop = platform::machine().desktop();
    for (const auto hash : hashes)
        for (const auto tag : tags) {
            try {
                desktop.controlClick("", winformsControl(tipo, hash, tag, sufixo));
                contarCliqueCerto();
                return;
            } catch (const std::exception&) {
                // Another tag, or another hash, may name the control.
            }
        }
}

// The enumeration with its failure ignored: what was kept before it stands.
void enumera(const std::function<bool(platform::WindowHandle)>& callback) {
    try {
        platform::machine().desktop().enumWindows(callback);
    } catch (const std::exception&) {
    }
}

}  // namespace

void launchDetached(const std::string& caminho, const std::string& argumentos) {
    auto& maquina = platform::machine();
    unsigned long codigo = 0;
    const auto abrir = [&] {
        codigo = 0;
        try {
            return maquina.shell().shellExecute("open", caminho, argumentos, pastaDe(caminho),
                                                platform::SW_SHOWNORMAL_, &codigo);
        } catch (const std::exception& e) {
            throw AutomationError("Não foi possível iniciar '" + caminho + "': " + e.what());
        }
    };
    // A program just downloaded or copied is held by the antivirus for a while: its start is
    // refused with a sharing violation until it lets go.
    const double inicio = maquina.clock().now();
    double pausa = 0.1;
    auto resultado = abrir();
    while (platform::ehArquivoEmUsoAoAbrir(resultado) && maquina.clock().now() - inicio < limites::ARQUIVO_EM_USO) {
        maquina.clock().pause(pausa);
        pausa = std::min(pausa * 2, 2.0);
        resultado = abrir();
    }
    if (resultado > 32) return;
    // Refused: no window of it can come, so the step fails now rather than wait for one.
    if (codigo == 0) codigo = platform::ehArquivoEmUsoAoAbrir(resultado) ? 32 : static_cast<unsigned long>(resultado);
    throw AutomationError(textoDaRecusaDeInicio(caminho, codigo));
}

std::string winformsControl(const std::string& control_type, std::string_view hash, std::string_view tag,
                            const std::string& control_suffix) {
    std::string d = "[CLASSNN:WindowsForms10." + control_type + ".app.0.";
    d += hash;
    d += "_";
    d += tag;
    d += "_" + control_suffix + "]";
    return d;
}

void _click_geratu_control(const std::string& control_type, const std::string& control_suffix,
                           VariantesWinForms variants) {
    cliqueWinForms({"34f5582"}, control_type, control_suffix, variants);
}

void _click_141b42a_control(const std::string& control_type, const std::string& control_suffix,
                            VariantesWinForms variants) {
    cliqueWinForms({"141b42a"}, control_type, control_suffix, variants);
}

void _click_agvirtual_control(const std::string& control_type, const std::string& control_suffix,
                              VariantesWinForms variants) {
    cliqueWinForms({"30495d1", "13965fa"}, control_type, control_suffix, variants);
}

std::optional<std::string> _control_command_141b42a(const std::string& control_type, const std::string& control_suffix,
                                                    const std::string& command, VariantesWinForms variants) {
    auto& desktop = platform::machine().desktop();
    for (const auto tag : variants) {
        try {
            return desktop.controlCommand("", winformsControl(control_type, "141b42a", tag, control_suffix), command);
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

std::optional<FoundWindow> _find_window_title_containing(const std::string& partial_title) {
    auto& desktop = platform::machine().desktop();
    std::optional<FoundWindow> achada;
    enumera([&](platform::WindowHandle h) {
        try {
            if (!desktop.isWindowVisible(h)) return true;
            auto titulo = desktop.getWindowText(h);
            if (titulo.find(partial_title) == std::string::npos) return true;
            achada = FoundWindow{h, std::move(titulo)};
            return false;
        } catch (const std::exception&) {
            return true;  // a window that went away meanwhile
        }
    });
    return achada;
}

std::optional<FoundWindow> _find_window_visible_text_containing(const std::string& partial_text) {
    auto& desktop = platform::machine().desktop();
    std::optional<FoundWindow> achada;
    enumera([&](platform::WindowHandle h) {
        try {
            if (!desktop.isWindowVisible(h)) return true;
            if (desktop.winGetTextByHandle(h).find(partial_text) == std::string::npos) return true;
            achada = FoundWindow{h, desktop.getWindowText(h)};
            return false;
        } catch (const std::exception&) {
            return true;  // its text or title cannot be read: the next window
        }
    });
    return achada;
}

}  // namespace trevalo
