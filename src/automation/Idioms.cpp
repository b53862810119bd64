// Portable.
#include "automation/Idioms.h"

#include "engine/RunLog.h"

#include "engine/Channel.h"

#include <cmath>
#include <exception>

#include "base/Errors.h"
#include "platform/Machine.h"

namespace trevalo {

namespace {

const std::string ATIVA = "[active]";

// Compared to the microsecond, so that a limit is not crossed by the rounding of sums of pauses.
bool passouDe(double decorrido, double limite) {
    return std::llround(decorrido * 1e6) > std::llround(limite * 1e6);
}

double agora() {
    return platform::machine().clock().now();
}

Leitura lePrimeiroPlano(ModoDeLeitura modo) {
    auto& desktop = platform::machine().desktop();
    Leitura l;
    l.titulo = desktop.winGetTitle(ATIVA);
    if (modo == ModoDeLeitura::TituloETexto) l.texto = desktop.winGetText(ATIVA);
    return l;
}

}  // namespace

void pausa(double segundos) {
    platform::machine().clock().pause(segundos);
}

void clique(const std::string& controle, const std::string& janela) {
    platform::machine().desktop().controlClick(janela, controle);
}

void teclas(const std::string& keys) {
    platform::machine().desktop().sendKeys(keys, platform::Keys::Notation);
}

void teclasLiterais(const std::string& texto) {
    platform::machine().desktop().sendKeys(texto, platform::Keys::Literal);
}

bool contem(std::string_view texto, std::string_view parte) {
    return texto.find(parte) != std::string_view::npos;
}

Condicao tituloContem(std::string titulo) {
    return [titulo = std::move(titulo)](const Leitura& l) { return contem(l.titulo, titulo); };
}

Condicao tituloETextoContem(std::string titulo, std::string texto) {
    return [titulo = std::move(titulo), texto = std::move(texto)](const Leitura& l) {
        return contem(l.titulo, titulo) && contem(l.texto, texto);
    };
}

Condicao textoContem(std::string texto) {
    return [texto = std::move(texto)](const Leitura& l) { return contem(l.texto, texto); };
}

LimiteDeTempo janelaNaoApareceu(const std::string& titulo, double segundos) {
    return {segundos, "Janela '" + titulo + "' não apareceu dentro do tempo limite."};
}

std::size_t esperaEmPrimeiroPlano(const EsperaEmPrimeiroPlano& espera) {
    const double inicio = agora();
    for (;;) {
        if (espera.limite && passouDe(agora() - inicio, espera.limite->segundos))
            throw TimeoutError(espera.limite->textoDaFalha);
        const auto leitura = lePrimeiroPlano(espera.leitura);
        bool continua = false;
        for (std::size_t i = 0; i < espera.ramos.size(); ++i) {
            const auto& ramo = espera.ramos[i];
            if (!ramo.condicao(leitura)) continue;
            if (ramo.linhas) ramo.linhas();
            if (ramo.depois == Depois::Sai) return i;
            continua = true;
            break;
        }
        if (!continua && espera.pausaNaFalta > 0) pausa(espera.pausaNaFalta);
    }
}

void esperaTitulo(const std::string& titulo, ModoDeLeitura leitura, double pausaNaFalta) {
    esperaEmPrimeiroPlano({
        .ramos = {{tituloContem(titulo), nullptr, Depois::Sai}},
        .pausaNaFalta = pausaNaFalta,
        .leitura = leitura,
        .limite = janelaNaoApareceu(titulo),
    });
}

std::vector<std::size_t> varreDialogos(const VarreduraDeDialogos& varredura) {
    const double inicio = agora();
    std::vector<bool> respondido(varredura.dialogos.size(), false);
    std::vector<std::size_t> ordem;
    for (;;) {
        if (ordem.size() == varredura.dialogos.size()) break;
        if (passouDe(agora() - inicio, varredura.limite)) break;
        try {
            auto leitura = lePrimeiroPlano(ModoDeLeitura::TituloETexto);
            for (const auto& extra : varredura.leiturasExtras) leitura.extras.push_back(extra());
            for (std::size_t i = 0; i < varredura.dialogos.size(); ++i) {
                if (respondido[i] || !varredura.dialogos[i].condicao(leitura)) continue;
                if (varredura.dialogos[i].linhas) varredura.dialogos[i].linhas();
                respondido[i] = true;
                ordem.push_back(i);
                break;
            }
        } catch (const std::exception&) {
            if (varredura.regraDeFalha == RegraDeFalha::Termina) break;
            continue;
        }
        if (varredura.pausaEntrePassadas > 0) pausa(varredura.pausaEntrePassadas);
    }
    return ordem;
}

bool falhaDaEtapa(const std::string& mensagem, const std::function<std::string(const std::string&)>& ocultar) {
    const auto falha = std::current_exception();
    const auto filtro = [&](const std::string& t) { return ocultar ? ocultar(t) : t; };
    _debug_log(filtro(diagnostico(falha)));
    _emit_log(mensagem + filtro(textoDaFalha(falha)));
    return false;
}

}  // namespace trevalo
