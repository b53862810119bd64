// Portable.
#include "automation/Idioms.h"

#include "run/RunLog.h"

#include "run/Channel.h"

#include <cmath>
#include <exception>

#include "base/Errors.h"
#include "base/TimeLimits.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

// Runs the script rows and the two polls over the foreground window, taking clock, shell and
// desktop from platform::machine(). A poll takes one Reading per pass, offers it to the conditions
// in order and runs the rows of the first that holds. Readings, clicks and keystrokes go through
// the session check first, and its SessionLockedError leaves both polls instead of counting as a
// miss. Time bounds are tested only between passes, so rows that have begun may run past them.
const std::string ATIVA = "[active]";

double agora() {
    return platform::machine().clock().now();
}

void exigirASessaoDoUsuario() {
    if (!platform::machine().shell().inputDesktopIsUsers())
        throw SessionLockedError(
            "A sessão do Windows foi bloqueada (ou está desconectada, ou mostra o aviso do Controle de Conta de "
            "Usuário): os cliques e as teclas não chegam mais às janelas do sistema. Desbloqueie a sessão, deixe-a "
            "aberta até o fim e execute o Trevalo de novo escolhendo retomar a execução.");
}

Reading lePrimeiroPlano(ReadingMode modo) {
    exigirASessaoDoUsuario();
    auto& desktop = platform::machine().desktop();
    Reading l;
    l.titulo = desktop.winGetTitle(ATIVA);
    if (modo == ReadingMode::TituloETexto) l.texto = desktop.winGetText(ATIVA);
    return l;
}

}  // namespace

void pausa(double segundos) {
    platform::machine().clock().pause(segundos);
}

// Retries only ControlNotFoundError, so a control that is still being created gets time to appear;
// any other failure leaves at once. The session is checked again before each try, since it may
// lock during the pauses.
void clique(const std::string& controle, const std::string& janela) {
    auto& maquina = platform::machine();
    const double limite = maquina.clock().now() + limites::CONTROLE_AUSENTE;
    for (;;) {
        exigirASessaoDoUsuario();
        try {
            maquina.desktop().controlClick(janela, controle);
            return;
        } catch (const ControlNotFoundError&) {
            // Tested after the attempt, so the control is tried at least once, and the rethrow
            // keeps the original error for the step.
            if (maquina.clock().now() >= limite) throw;
        }
        maquina.clock().pause(limites::CONTROLE_AUSENTE_PASSO);
    }
}

void teclas(const std::string& keys) {
    exigirASessaoDoUsuario();
    platform::machine().desktop().sendKeys(keys, platform::Keys::Notation);
}

void teclasLiterais(const std::string& texto) {
    exigirASessaoDoUsuario();
    platform::machine().desktop().sendKeys(texto, platform::Keys::Literal);
}

// An empty `parte` is found at position 0, so a condition built on an empty text holds for every
// reading.
bool contem(std::string_view texto, std::string_view parte) {
    return texto.find(parte) != std::string_view::npos;
}

Condicao tituloContem(std::string titulo) {
    return [titulo = std::move(titulo)](const Reading& l) { return contem(l.titulo, titulo); };
}

Condicao tituloETextoContem(std::string titulo, std::string texto) {
    return [titulo = std::move(titulo), texto = std::move(texto)](const Reading& l) {
        return contem(l.titulo, titulo) && contem(l.texto, texto);
    };
}

Condicao textoContem(std::string texto) {
    // Needs a reading that includes the text: under ReadingMode::SoTitulo `texto` stays empty and
    // a non-empty search never matches.
    return [texto = std::move(texto)](const Reading& l) { return contem(l.texto, texto); };
}

// Rounding both sides to whole microseconds absorbs floating-point drift: with a bound of 3 s, an
// elapsed 3.0000000004 s becomes 3000000, equal to the limit, so passou() is false and alcancado()
// is true.
Deadline::Deadline(double segundos) : inicio_(agora()), limiteUs_(std::llround(segundos * 1e6)) {}

long long Deadline::decorridoUs() const {
    return std::llround((agora() - inicio_) * 1e6);
}

bool Deadline::passou() const {
    return decorridoUs() > limiteUs_;
}

bool Deadline::alcancado() const {
    return decorridoUs() >= limiteUs_;
}

TimeLimit janelaNaoApareceu(const std::string& titulo, double segundos) {
    return {segundos, "Janela '" + titulo + "' não apareceu dentro do tempo limite."};
}

std::size_t esperaEmPrimeiroPlano(const ForegroundWait& espera) {
    // Without a limit the 0 is a mere filler, because the check below consults the deadline only
    // when a limit was given.
    const Deadline prazo(espera.limite ? espera.limite->segundos : 0);
    for (;;) {
        if (espera.limite && prazo.passou())
            throw TimeoutError(espera.limite->textoDaFalha);
        const auto leitura = lePrimeiroPlano(espera.leitura);
        bool continua = false;
        for (std::size_t i = 0; i < espera.ramos.size(); ++i) {
            const auto& ramo = espera.ramos[i];
            if (!ramo.condicao(leitura)) continue;
            if (ramo.linhas) ramo.linhas();
            if (ramo.depois == After::Sai) return i;
            // Marks the pass as a hit so that the miss pause is skipped and the window is read
            // again immediately.
            continua = true;
            break;
        }
        if (!continua && espera.pausaNaFalta > 0) pausa(espera.pausaNaFalta);
    }
}

void esperaTitulo(const std::string& titulo, ReadingMode leitura, double pausaNaFalta) {
    esperaEmPrimeiroPlano({
        .ramos = {{tituloContem(titulo), nullptr, After::Sai}},
        .pausaNaFalta = pausaNaFalta,
        .leitura = leitura,
        .limite = janelaNaoApareceu(titulo),
    });
}

std::vector<std::size_t> varreDialogos(const DialogSweep& varredura) {
    const Deadline prazo(varredura.limite);
    std::vector<bool> respondido(varredura.dialogos.size(), false);
    std::vector<std::size_t> ordem;
    for (;;) {
        // Also ends a sweep with no dialogs before anything is read.
        if (ordem.size() == varredura.dialogos.size()) break;
        if (prazo.passou()) break;
        try {
            auto leitura = lePrimeiroPlano(ReadingMode::TituloETexto);
            for (const auto& extra : varredura.leiturasExtras) leitura.extras.push_back(extra());
            for (std::size_t i = 0; i < varredura.dialogos.size(); ++i) {
                if (respondido[i] || !varredura.dialogos[i].condicao(leitura)) continue;
                if (varredura.dialogos[i].linhas) varredura.dialogos[i].linhas();
                // Set only after the rows return; rows that throw leave the dialog unanswered and
                // open to a later pass.
                respondido[i] = true;
                ordem.push_back(i);
                break;
            }
        } catch (const SessionLockedError&) {
            // Must precede the std::exception handler, which would otherwise take a locked session
            // for an ordinary failed pass.
            throw;
        } catch (const std::exception&) {
            if (varredura.regraDeFalha == FailureRule::Termina) break;
            // Skips the pause below, so repeated failures retry back to back until the deadline
            // stops them.
            continue;
        }
        if (varredura.pausaEntrePassadas > 0) pausa(varredura.pausaEntrePassadas);
    }
    return ordem;
}

bool falhaDaEtapa(const std::string& mensagem, const std::function<std::string(const std::string&)>& ocultar) {
    // Has to run while the exception is being handled, as current_exception() is null elsewhere.
    const auto falha = std::current_exception();
    const auto filtro = [&](const std::string& t) { return ocultar ? ocultar(t) : t; };
    _debug_log(filtro(diagnostico(falha)));
    // Only the failure's text goes through the filter; `mensagem` is logged as the caller wrote
    // it.
    _emit_log(mensagem + filtro(textoDaFalha(falha)));
    return false;
}

}  // namespace trevalo
