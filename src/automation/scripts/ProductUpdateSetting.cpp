// Portable.
#include "automation/scripts/ProductUpdateSetting.h"

#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "automation/Controls.h"
#include "automation/Idioms.h"
#include "base/Errors.h"
#include "run/Channel.h"
#include "run/Settings.h"
#include "platform/KeyNotation.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

const char* const PRODUTO = "C:\\Reruzire\\contabil.exe";

// The failure's text without the password: whatever an operation says when it fails, the
// password does not reach the log.
std::string semSenha(std::string texto) {
    const auto& senha = settings().PRODUCT_LOGIN_PASS;
    if (senha.empty()) return texto;
    for (auto p = texto.find(senha); p != std::string::npos; p = texto.find(senha, p + 4))
        texto.replace(p, senha.size(), "****");
    return texto;
}

// Brings a window found by a search to the foreground: by its handle, else by its title (whose
// failure fails the step).
void ativa(const FoundWindow& janela) {
    auto& desktop = platform::machine().desktop();
    try {
        desktop.winActivateByHandle(janela.handle);
    } catch (const std::exception&) {
        desktop.winActivate(janela.titulo);
    }
}

// Waits 16 and 20: looks for the window every 0.5 s for less than `limite` seconds; a window
// found with an empty title does not count. Found, it is activated and `pausaAoAchar` follows.
void esperaJanelaAtiva(const std::function<std::optional<FoundWindow>()>& procura, double limite,
                       double pausaAoAchar, const std::string& nome) {
    const Deadline prazo(limite);
    while (!prazo.alcancado()) {
        if (const auto janela = procura(); janela && !janela->titulo.empty()) {
            ativa(*janela);
            pausa(pausaAoAchar);
            return;
        }
        pausa(0.5);
    }
    throw TimeoutError("Janela '" + nome + "' não apareceu dentro do tempo limite.");
}

// Wait 17: the foreground window's visible text shows `texto` within `limite` seconds; a read
// that fails counts as a miss.
void esperaTextoVisivel(const std::string& texto, double limite) {
    const Deadline prazo(limite);
    while (!prazo.alcancado()) {
        try {
            if (contem(platform::machine().desktop().winGetText("[active]"), texto)) return;
        } catch (const std::exception&) {
        }
        pausa(0.5);
    }
    throw TimeoutError("Texto '" + texto + "' não apareceu no texto visível dentro do tempo limite.");
}

// The text of "Aviso"'s Static2, or "" when there is no such window or control.
std::string textoDoAviso() {
    try {
        return platform::machine().desktop().controlGetText("Aviso", "[CLASSNN:Static2]");
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// clang-format off
// Opens the product, logs in with the administrator account of the settings, points its updates
// at this machine's "Atualiza" share and leaves the product. Values from outside the script (the
// account, the host name) are typed literally; the password goes to the login field only. Row 1
// and the nested wait b1 wait at most limites::JANELA_APARECER.
bool configSolvenaAtualiza() {
    try {
        const std::string usuario = settings().PRODUCT_LOGIN_USER;
        const std::string usuarioEmMaiusculas = emMaiusculas(usuario);

        _emit_log("Abrindo o Solvena...");
        launchDetached(PRODUTO, "/folha");

        esperaTitulo("Conectando ...");                                       pausa(1);    // 1
        clique("[CLASSNN:Edit1]");                                            pausa(0.1);  // 2
        teclas("{HOME}");                                                     pausa(0.1);  // 3
        teclas("+{END}");                                                     pausa(0.1);  // 4
        teclasLiterais(usuario);                                              pausa(0.1);  // 5
        clique("[CLASSNN:Edit2]");                                            pausa(0.1);  // 6
        teclas("{HOME}");                                                     pausa(0.1);  // 7
        teclas("+{END}");                                                     pausa(0.1);  // 8
        teclasLiterais(settings().PRODUCT_LOGIN_PASS);                        pausa(0.1);  // 9
        clique("[CLASSNN:Edit3]");                                            pausa(0.1);  // 10
        teclas("{HOME}");                                                     pausa(0.1);  // 11
        teclas("+{END}");                                                     pausa(0.1);  // 12
        teclas("Reruzire");                                                   pausa(0.1);  // 13
        clique("[CLASSNN:Button4]");                                          pausa(1);    // 14

        varreDialogos({                                                                    // 15
            .limite = 10,
            .dialogos = {
                {[](const Reading& l) { return contem(l.titulo, "Aviso") && contem(l.extras.at(0), "Sua versão"); },
                 [] { pausa(1); clique("[CLASSNN:Button1]"); }},                                  // a
                {tituloContem("Cópia de segurança"),
                 [] {                                                                              // b
                     pausa(1);
                     clique("[CLASSNN:Button2]");
                     pausa(1);
                     clique("[CLASSNN:Button7]");
                     esperaTitulo("Aviso", ReadingMode::TituloETexto, 1);   pausa(1);    // b1
                     clique("[CLASSNN:Button1]");                                          // b2
                 }},
            },
            .regraDeFalha = FailureRule::TentaDeNovo,
            .pausaEntrePassadas = 0.5,
            .leiturasExtras = {textoDoAviso},
        });
        esperaJanelaAtiva([] { return _find_window_title_containing("Solvena Folha"); },         // 16
                          60, 0.5, "Solvena Folha");                                  pausa(0.5);
        esperaTextoVisivel(usuarioEmMaiusculas, 30);                          pausa(0.3);  // 17
        teclas("!u");                                                         pausa(0.1);  // 18
        teclas("t");                                                          pausa(0.5);  // 19
        esperaJanelaAtiva([] { return _find_window_visible_text_containing("Configurar Atualização"); },  // 20
                          15, 0.3, "Configurar Atualização");                 pausa(0.3);
        const std::string local =
            "\\\\" + platform::machine().network().localHostName() + "\\Atualiza";
        const std::string marcada =
            platform::machine().desktop().controlCommand("", "[CLASSNN:Button3]", "IsChecked");  // 21
        if (marcada != "1") {
            clique("[CLASSNN:Button3]");                                      pausa(0.2);  // 22
        }
        clique("[CLASSNN:Edit2]");                                            pausa(0.1);  // 23
        teclas("{HOME}");                                                     pausa(0.1);  // 24
        teclas("+{END}");                                                     pausa(0.1);  // 25
        teclasLiterais(local);                                                pausa(0.1);  // 26
        clique("[CLASSNN:Button7]");                                          pausa(3);    // 27
        clique("[CLASSNN:Button9]");                                          pausa(1);    // 28
        teclas("!c");                                                         pausa(0.1);  // 29
        teclas("s");                                                          pausa(0.1);  // 30
        teclas("s");                                                          pausa(0.1);  // 31
        teclas("{ENTER}");                                                    pausa(1);    // 32

        varreDialogos({                                                                    // 33
            .limite = 10,
            .dialogos = {
                {tituloETextoContem("Atenção", "O serviço Backup em Nuvem"),
                 [] { pausa(1); clique("[CLASSNN:Button2]", "[active]"); }},                      // a
                {tituloContem("Backup"),
                 [] { pausa(1); clique("[CLASSNN:Button2]", "[active]"); }},                      // b
                {tituloContem("Sair"),
                 [] {                                                                              // c
                     pausa(1); clique("[CLASSNN:Button1]", "[active]"); pausa(0.1);
                     _emit_log("Utilitário Configurar Atualização no Solvena configurado com sucesso!");
                 }},
            },
            .regraDeFalha = FailureRule::Termina,
        });
        return true;
    } catch (...) {
        return falhaDaEtapa("Não foi possível configurar o utilitário Configurar Atualização dentro do Solvena. ", semSenha);
    }
}
// clang-format on

}  // namespace trevalo
